#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Sync {

// Items keyed by their local path (byte-wise order), at most one per path. Owns its items.
template<class T>
class SyncItemList
{
public:
    using Map = std::map<std::string, std::unique_ptr<T>>;
    using const_iterator = typename Map::const_iterator;

    SyncItemList() = default;
    SyncItemList(SyncItemList &&) noexcept = default;
    SyncItemList &operator=(SyncItemList &&) noexcept = default;
    SyncItemList(const SyncItemList &) = delete;
    SyncItemList &operator=(const SyncItemList &) = delete;

    // Keyed by the item's current path; replaces (and destroys) an item stored under it.
    void addItem(std::unique_ptr<T> item)
    {
        if (!item)
            return;
        std::string key = item->getPath();
        m_items[std::move(key)] = std::move(item);
    }

    // Moves every entry of the other list in under the key it had there; equal keys replace.
    void addItemList(SyncItemList &&other)
    {
        if (m_items.empty()) {
            m_items.swap(other.m_items);
            return;
        }
        for (auto &entry : other.m_items)
            m_items[entry.first] = std::move(entry.second);
        other.m_items.clear();
    }

    std::vector<T *> getItems() const
    {
        std::vector<T *> items;
        items.reserve(m_items.size());
        for (const auto &entry : m_items)
            items.push_back(entry.second.get());
        return items;
    }

    std::vector<T *> getNotVisitedItems() const
    {
        std::vector<T *> items;
        for (const auto &entry : m_items) {
            if (entry.second && !entry.second->isVisited())
                items.push_back(entry.second.get());
        }
        return items;
    }

    bool contains(const std::string &path) const { return m_items.count(path) != 0; }
    // The item stored under exactly that path, or null.
    T *getItem(const std::string &path) const
    {
        const auto it = m_items.find(path);
        return it == m_items.end() ? nullptr : it->second.get();
    }

    std::size_t size() const { return m_items.size(); }
    bool empty() const { return m_items.empty(); }
    const_iterator begin() const { return m_items.begin(); }
    const_iterator end() const { return m_items.end(); }

private:
    Map m_items;
};

} // namespace Sync
