#pragma once

#include "sync/filters/LocalItemFilter.h"

namespace Sync {

// Leaves out items the file system marks hidden.
class HiddenItemsFilter : public LocalItemFilter
{
public:
    bool filterItem(const LocalSyncItem &item) const override { return item.isHidden(); }
};

} // namespace Sync
