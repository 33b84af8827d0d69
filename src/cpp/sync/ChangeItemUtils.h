#pragma once

#include "sync/ChangeSyncItem.h"

#include <memory>

namespace Sync {

// Makes local-side changes from the items they concern. The arguments stay the caller's: the
// change holds copies.
class ChangeItemUtils
{
public:
    // A change of that type at location Local, of the cache item's type (else the local item's),
    // with the cache item's parent guid. Null, with an error line, when both items are null.
    static std::unique_ptr<ChangeSyncItem> createItem(ChangeType type, const LocalSyncItem *local,
                                                      const CacheSyncItem *cache);
    // A ReDownload change whose remote item is a copy of the cached record.
    static std::unique_ptr<ChangeSyncItem> createRedownloadItem(const CacheSyncItem &cache);
    // `made`, built from the items of `from`, takes the path `from` was given by this refresh's
    // folder moves.
    static void followPath(ChangeSyncItem &made, const ChangeSyncItem &from);
};

} // namespace Sync
