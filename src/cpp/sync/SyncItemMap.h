#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace Sync {

// Items keyed by their local path (byte-wise order). Owns its items. With ManyPerPath the items
// under one path keep the order in which they came, each under a copy of the path it had when
// added; without, an item replaces the one stored under its path, and the key is a view of the
// item's own path (T::pathView()): a list of a large tree then holds each path once. An item's
// path must therefore not change while it is in such a list.
template<class T, bool ManyPerPath>
class SyncItemMap
{
public:
    using Key = std::conditional_t<ManyPerPath, std::string, std::string_view>;
    using Map = std::conditional_t<ManyPerPath, std::multimap<std::string, std::unique_ptr<T>, std::less<>>,
                                   std::map<std::string_view, std::unique_ptr<T>, std::less<>>>;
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
        if constexpr (ManyPerPath) {
            std::string key = item->getPath();
            m_items.emplace(std::move(key), std::move(item));
        } else {
            store(std::move(item));
        }
    }

    // Moves every entry of the other list in under the key it had there; on a path held by both,
    // the other list's item stays (for ManyPerPath: comes after). The entries move as they are,
    // the smaller list's into the larger: a list of a large tree is never held twice meanwhile.
    void addItemList(SyncItemMap &&other)
    {
        if (m_items.empty()) {
            m_items.swap(other.m_items);
            return;
        }
        if (other.m_items.size() <= m_items.size()) {
            while (!other.m_items.empty()) {
                auto node = other.m_items.extract(other.m_items.begin());
                if constexpr (ManyPerPath) {
                    m_items.insert(std::move(node));
                } else {
                    auto at = m_items.lower_bound(node.key());
                    if (at != m_items.end() && at->first == node.key())
                        at = m_items.erase(at);
                    m_items.insert(at, std::move(node));
                }
            }
            return;
        }
        // This list's entries go into the other's, before the other's under the same path.
        m_items.swap(other.m_items);
        while (!other.m_items.empty()) {
            auto node = other.m_items.extract(std::prev(other.m_items.end()));
            const auto at = m_items.lower_bound(node.key());
            if constexpr (!ManyPerPath) {
                if (at != m_items.end() && at->first == node.key())
                    continue;
            }
            m_items.insert(at, std::move(node));
        }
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

    bool contains(std::string_view path) const { return m_items.find(path) != m_items.end(); }
    std::size_t size() const { return m_items.size(); }
    bool empty() const { return m_items.empty(); }
    const_iterator begin() const { return m_items.begin(); }
    const_iterator end() const { return m_items.end(); }
    // The first entry whose key is not below the key: where the keys with a prefix start.
    const_iterator lowerBound(std::string_view key) const { return m_items.lower_bound(key); }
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
    // One item per path: the entry of an item already there goes with it, since its key views
    // that item's path. Items come mostly in path order (a scan, a sorted read), hence the hint.
    void store(std::unique_ptr<T> item)
    {
        const std::string_view key = item->pathView();
        auto at = m_items.empty() ? m_items.end() : std::prev(m_items.end());
        if (at == m_items.end() || !(at->first < key))
            at = m_items.lower_bound(key);
        else
            ++at;
        if (at != m_items.end() && at->first == key)
            at = m_items.erase(at);
        m_items.emplace_hint(at, key, std::move(item));
    }

    Map m_items;
};

} // namespace Sync
