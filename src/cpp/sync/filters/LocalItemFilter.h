#pragma once

#include "sync/LocalSyncItem.h"

namespace Sync {

// A filter that needs what only a local item knows, such as the hidden flag.
class LocalItemFilter
{
public:
    virtual ~LocalItemFilter() = default;
    // True: the item is left out.
    virtual bool filterItem(const LocalSyncItem &item) const = 0;
};

} // namespace Sync
