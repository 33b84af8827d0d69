#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Sync {

// Items keyed by their local path (byte-wise order); items under one path keep the order in
// which they came. Owns its items. Keys do not follow later path changes until update() runs.
template<class T>
class SyncItemMultiList
{
public:
    using Map = std::multimap<std::string, std::unique_ptr<T>>;
    using const_iterator = typename Map::const_iterator;

    SyncItemMultiList() = default;
    SyncItemMultiList(SyncItemMultiList &&) noexcept = default;
    SyncItemMultiList &operator=(SyncItemMultiList &&) noexcept = default;
    SyncItemMultiList(const SyncItemMultiList &) = delete;
    SyncItemMultiList &operator=(const SyncItemMultiList &) = delete;

    // Goes after the items already stored under its current path.
    void addItem(std::unique_ptr<T> item)
    {
        if (!item)
            return;
        std::string key = item->getPath();
        m_items.emplace(std::move(key), std::move(item));
    }

    // Moves every entry of the other list in, under the key it had there.
    void addItemList(SyncItemMultiList &&other)
    {
        if (m_items.empty()) {
            m_items.swap(other.m_items);
            return;
        }
        for (auto &entry : other.m_items)
            m_items.emplace(entry.first, std::move(entry.second));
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

    // The items stored under exactly that key, in the order they came.
    std::vector<T *> getItemsByPath(const std::string &path) const
    {
        std::vector<T *> items;
        const auto range = m_items.equal_range(path);
        for (auto it = range.first; it != range.second; ++it)
            items.push_back(it->second.get());
        return items;
    }

    // Re-keys every item by its current path and clears its visited flag; null entries go.
    void update()
    {
        std::vector<std::unique_ptr<T>> items;
        items.reserve(m_items.size());
        for (auto &entry : m_items) {
            if (entry.second)
                items.push_back(std::move(entry.second));
        }
        m_items.clear();
        for (auto &item : items) {
            item->setVisited(false);
            std::string key = item->getPath();
            m_items.emplace(std::move(key), std::move(item));
        }
    }

    bool contains(const std::string &path) const { return m_items.count(path) != 0; }
    std::size_t size() const { return m_items.size(); }
    bool empty() const { return m_items.empty(); }
    const_iterator begin() const { return m_items.begin(); }
    const_iterator end() const { return m_items.end(); }

private:
    Map m_items;
};

} // namespace Sync
