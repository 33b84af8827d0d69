#pragma once

#include "sync/CacheSyncItem.h"
#include "sync/ChangeSyncItem.h"
#include "sync/LocalSyncItem.h"
#include "sync/RemoteSyncItem.h"
#include "sync/SyncItemList.h"
#include "sync/SyncItemMultiList.h"

namespace Sync {

// The local scan.
using LocalItemList = SyncItemList<LocalSyncItem>;
// The cache contents, one item per path.
using CacheItemList = SyncItemList<CacheSyncItem>;
// The remote changes.
using RemoteItemList = SyncItemMultiList<RemoteSyncItem>;
// Changes, from the change builders on.
using ChangeItemList = SyncItemMultiList<ChangeSyncItem>;

} // namespace Sync
