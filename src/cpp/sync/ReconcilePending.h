#pragma once

// Stand-ins for collaborators of the reconcile passes that are written on other branches. Each
// keeps the name and arguments of the operation it stands for; once that operation is in the
// tree, the call sites take its class or namespace and this file goes.

#include "sync/SyncItemLists.h"

#include <memory>
#include <string>
#include <vector>

namespace Corvane {
class OVFolderItemInfo;
}

namespace Sync {
namespace Pending {

// SyncUtils: the free path for a conflict copy of the change's local item; empty without one.
std::string generateNameForConflictItem(const ChangeSyncItem &change);

// SyncItemUtils: name, path or parent differ between cache and disk, or cache and server.
bool isLocallyMoved(const ChangeSyncItem &change);
bool isRemotelyMoved(const ChangeSyncItem &change);

// StoreItemsUtils: the server's folder record with the local path, identity and times.
std::unique_ptr<Corvane::OVFolderItemInfo> createFolderCacheItem(const LocalSyncItem &local,
                                                                 const RemoteSyncItem &remote);

// PathReconstruction: whether applying the moves makes the folder its own ancestor, and the
// paths of every change once the moves are applied.
bool hasCircularMove(const ChangeSyncItem &folder, const std::vector<ChangeSyncItem *> &movedFolders,
                     const ChangeItemList &changes, const CacheItemList &cacheItems);
void rebuildPathesForChangeItems(const std::vector<ChangeSyncItem *> &localMovedFolders,
                                 const std::vector<ChangeSyncItem *> &remoteMovedFolders, ChangeItemList &localChanges,
                                 ChangeItemList &remoteChanges, const CacheItemList &cacheItems);

} // namespace Pending
} // namespace Sync
