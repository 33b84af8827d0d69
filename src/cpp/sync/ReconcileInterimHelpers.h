#pragma once

// INTERIM, TO BE REPLACED: stand-ins for collaborators that are being written alongside the
// reconcile (the selective-sync and conflict-name helpers of SyncUtils, the cache record builders
// of StoreItemsUtils, the upload-validation predicates). They carry the names and signatures the
// real ones will have. Once those are in the tree, delete this header and its source, include the
// real headers in the reconcile sources and drop the "Interim::" qualifiers there.

#include "sync/SyncItemLists.h"

#include <memory>
#include <string>
#include <vector>

namespace Corvane {
class OVFolderItemInfo;
class OVSyncItemInfo;
} // namespace Corvane

namespace Sync {
namespace Interim {

struct SyncUtils
{
    // Only the folders the cache holds as disabled (status 13); the real one also leaves out
    // unselected new folders and everything below a disabled folder.
    static std::vector<std::string> getSelectiveSyncFoldersGuid(const ChangeItemList &changes,
                                                                const CacheItemList &cacheItems,
                                                                const std::vector<std::string> &selectedFolders);
    // The conflict copy's path: a time stamp of the local modification time before the extension,
    // a number added while the path is taken. Empty without a local item.
    static std::string generateNameForConflictItem(const ChangeSyncItem &change);
};

struct StoreItemsUtils
{
    static std::unique_ptr<Corvane::OVFolderItemInfo> createFolderCacheItem(const LocalSyncItem &local,
                                                                            const RemoteSyncItem &remote);
    static std::unique_ptr<Corvane::OVSyncItemInfo> createFileCacheItemWithoutChecksum(const LocalSyncItem &local,
                                                                                       const RemoteSyncItem &remote);
    static void updateFileCacheItemAfterUpload(Corvane::OVSyncItemInfo &cacheRecord,
                                               const Corvane::OVSyncItemInfo &serverRecord);
};

namespace Validation {
bool isUploadStatusUpdateOnly(const ChangeSyncItem &change);
bool isFileUnderValidation(const ChangeSyncItem &change);
} // namespace Validation

} // namespace Interim
} // namespace Sync
