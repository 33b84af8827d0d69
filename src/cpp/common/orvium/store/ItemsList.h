#pragma once

#include "common/orvium/store/OVStoreEntryTmpl.h"

#include <cstddef>
#include <utility>
#include <vector>

namespace Corvane {

// An owning list of records, in the order added. A user that takes the records over (for
// instance to move them into a list of its own) sets the not-owned flag, and the list then
// leaves them alone.
template<class T>
class ItemsList
{
public:
    using iterator = typename std::vector<T *>::iterator;
    using const_iterator = typename std::vector<T *>::const_iterator;

    ItemsList() = default;
    ItemsList(const ItemsList &) = delete;
    ItemsList &operator=(const ItemsList &) = delete;
    ItemsList(ItemsList &&other) noexcept
        : m_items(std::move(other.m_items))
        , m_notOwned(other.m_notOwned)
    {
        other.m_items.clear();
    }
    ItemsList &operator=(ItemsList &&other) noexcept
    {
        if (this != &other) {
            release();
            m_items = std::move(other.m_items);
            m_notOwned = other.m_notOwned;
            other.m_items.clear();
        }
        return *this;
    }
    virtual ~ItemsList() { release(); }

    // Takes ownership of the record.
    void addItem(T *item) { m_items.push_back(item); }
    void reserve(std::size_t count) { m_items.reserve(count); }

    const std::vector<T *> &items() const { return m_items; }
    std::size_t size() const { return m_items.size(); }
    bool empty() const { return m_items.empty(); }
    T *at(std::size_t index) const { return m_items.at(index); }
    const_iterator begin() const { return m_items.begin(); }
    const_iterator end() const { return m_items.end(); }

    // Drops the items whose positions are flagged (one flag per item), keeping the order;
    // an owning list deletes them.
    void removeFlagged(const std::vector<bool> &flagged)
    {
        std::size_t kept = 0;
        for (std::size_t i = 0; i < m_items.size(); ++i) {
            if (i < flagged.size() && flagged[i]) {
                if (!m_notOwned)
                    delete m_items[i];
            } else {
                m_items[kept++] = m_items[i];
            }
        }
        m_items.resize(kept);
    }

    bool isNotOwned() const { return m_notOwned; }
    void setNotOwned(bool notOwned) { m_notOwned = notOwned; }

private:
    void release()
    {
        if (!m_notOwned) {
            for (T *item : m_items)
                delete item;
        }
        m_items.clear();
    }

    std::vector<T *> m_items;
    bool m_notOwned = false;
};

using CacheItemsList = ItemsList<OVStoreEntry>;

} // namespace Corvane
