#pragma once

#include "sync/SyncItemMap.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Sync {

// Items keyed by their local path (byte-wise order); items under one path keep the order in
// which they came. Keys do not follow later path changes until update() runs.
template<class T>
class SyncItemMultiList : public SyncItemMap<T, true>
{
public:
    // The items stored under exactly that key, in the order they came.
    std::vector<T *> getItemsByPath(const std::string &path) const
    {
        std::vector<T *> items;
        const auto range = this->m_items.equal_range(path);
        for (auto it = range.first; it != range.second; ++it)
            items.push_back(it->second.get());
        return items;
    }

    // Re-keys every item by its current path and clears its visited flag; null entries go.
    void update()
    {
        std::vector<std::unique_ptr<T>> items;
        items.reserve(this->m_items.size());
        for (auto &entry : this->m_items) {
            if (entry.second)
                items.push_back(std::move(entry.second));
        }
        this->m_items.clear();
        for (auto &item : items) {
            item->setVisited(false);
            std::string key = item->getPath();
            this->m_items.emplace(std::move(key), std::move(item));
        }
    }
};

} // namespace Sync
