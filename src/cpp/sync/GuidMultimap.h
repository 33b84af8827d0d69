#pragma once

#include "sync/SyncItemMap.h"

#include <map>
#include <string>

namespace Sync {

template<class T>
using GuidMultimap = std::multimap<std::string, T *>;

// Every item of a path-keyed list under its guid, in path order; items without a guid go under
// the empty key. The items stay the list's.
template<class T, bool ManyPerPath>
GuidMultimap<T> toGuidMultimap(const SyncItemMap<T, ManyPerPath> &items)
{
    GuidMultimap<T> result;
    for (const auto &entry : items) {
        if (entry.second)
            result.emplace(entry.second->getGuid(), entry.second.get());
    }
    return result;
}

} // namespace Sync
