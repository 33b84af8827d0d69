#pragma once

#include "sync/SyncItemMap.h"

#include <string>

namespace Sync {

// Items keyed by their local path (byte-wise order), at most one per path: an item added under
// a path replaces (and destroys) the one stored there, also when lists are merged.
template<class T>
class SyncItemList : public SyncItemMap<T, false>
{
public:
    // The item stored under exactly that path, or null.
    T *getItem(const std::string &path) const
    {
        const auto it = this->m_items.find(path);
        return it == this->m_items.end() ? nullptr : it->second.get();
    }
};

} // namespace Sync
