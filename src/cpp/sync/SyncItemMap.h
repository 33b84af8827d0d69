#pragma once

#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace Sync {

// Items keyed by their local path (byte-wise order). Owns its items. With ManyPerPath the items
// under one path keep the order in which they came; without, an item replaces the one stored
// under its path.
template<class T, bool ManyPerPath>
class SyncItemMap
{
public:
    using Map = std::conditional_t<ManyPerPath, std::multimap<std::string, std::unique_ptr<T>>,
                                   std::map<std::string, std::unique_ptr<T>>>;
    using const_iterator = typename Map::const_iterator;

    SyncItemMap() = default;
    SyncItemMap(SyncItemMap &&) noexcept = default;
    SyncItemMap &operator=(SyncItemMap &&) noexcept = default;
    SyncItemMap(const SyncItemMap &) = delete;
    SyncItemMap &operator=(const SyncItemMap &) = delete;

    // Keyed by the item's current path.
    void addItem(std::unique_ptr<T> item)
    {
        if (!item)
            return;
        std::string key = item->getPath();
        store(std::move(key), std::move(item));
    }

    // Moves every entry of the other list in under the key it had there.
    void addItemList(SyncItemMap &&other)
    {
        if (m_items.empty()) {
            m_items.swap(other.m_items);
            return;
        }
        for (auto &entry : other.m_items)
            store(entry.first, std::move(entry.second));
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
    std::size_t size() const { return m_items.size(); }
    bool empty() const { return m_items.empty(); }
    const_iterator begin() const { return m_items.begin(); }
    const_iterator end() const { return m_items.end(); }
    // The first entry whose key is not below the key: where the keys with a prefix start.
    const_iterator lowerBound(const std::string &key) const { return m_items.lower_bound(key); }
    // Removes the items the predicate picks; returns how many.
    template<class Predicate>
    std::size_t removeIf(Predicate picked)
    {
        std::size_t removed = 0;
        for (auto it = m_items.begin(); it != m_items.end();) {
            if (it->second && picked(*it->second)) {
                it = m_items.erase(it);
                ++removed;
            } else {
                ++it;
            }
        }
        return removed;
    }

protected:
    void store(std::string key, std::unique_ptr<T> item)
    {
        if constexpr (ManyPerPath)
            m_items.emplace(std::move(key), std::move(item));
        else
            m_items[std::move(key)] = std::move(item);
    }

    Map m_items;
};

} // namespace Sync
