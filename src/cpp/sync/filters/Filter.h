#pragma once

#include "sync/SyncItem.h"

namespace Sync {

// Decides whether an item is left out of the sync.
class Filter
{
public:
    virtual ~Filter() = default;
    // True: the item is left out.
    virtual bool filterItem(const SyncItem &item) const = 0;
};

} // namespace Sync
