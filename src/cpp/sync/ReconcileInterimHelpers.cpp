// INTERIM, TO BE REPLACED: see ReconcileInterimHelpers.h.
#include "sync/ReconcileInterimHelpers.h"

#include "common/orvium/codec/OVContentType.h"
#include "common/orvium/store/OVFolderItemInfo.h"
#include "common/orvium/store/OVSyncItemInfo.h"
#include "common/utils/FileSystem.h"
#include "common/utils/PathUtils.h"

#include <easylogging++.h>

namespace Sync {
namespace Interim {

// Works out cache records, names and yes/no answers for the reconcile from items handed in. New
// records start as a clone of the server's store item, over which the local item's id and times
// are laid. Once a file is uploaded, the server's answer is copied into its existing cache record,
// upload status and ETag included. The validation predicates later read those same fields to tell
// a mere status change from a real edit. No state is kept between calls.
std::vector<std::string> SyncUtils::getSelectiveSyncFoldersGuid(const ChangeItemList &, const CacheItemList &cacheItems,
                                                                const std::vector<std::string> &)
{
    std::vector<std::string> guids;
    for (const CacheSyncItem *item : cacheItems.getItems()) {
        if (item->isFolder() && item->getStatus() == 13)
            guids.push_back(item->getGuid());
    }
    return guids;
}

// Returns an empty string when the change has no local item, since the time in the name comes from
// that item. Callers must check for it.
std::string SyncUtils::generateNameForConflictItem(const ChangeSyncItem &change)
{
    const LocalSyncItem *local = change.getLocalSyncItem();
    if (!local)
        return std::string();
    const std::string name = change.getName();
    std::string parent = PathUtils::getParentPath(change.getPath());
    // The empty test comes first because back() on an empty string is undefined. A parent that
    // already ends in a slash does not get a second one.
    if (parent.empty() || parent.back() != '/')
        parent += '/';
    const std::string prefix = PathUtils::generateConflictTimePrefix(local->getModificationTime());
    auto candidateFor = [&](const std::string &usedPrefix) {
        // The last dot splits the name, so with prefix P "a.tar.gz" becomes "a.tarP.gz", ".conf"
        // becomes "P.conf" and "notes" becomes "notesP".
        const size_t dot = name.rfind('.');
        if (dot == std::string::npos)
            return parent + name + usedPrefix;
        return parent + name.substr(0, dot) + usedPrefix + name.substr(dot);
    };
    std::string candidate = candidateFor(prefix);
    // Tries P, then P_1, P_2 and so on until no such path exists on disk. Nothing is created here.
    for (int n = 1; Corvane::FileSystem::exists(candidate); ++n)
        candidate = candidateFor(prefix + "_" + std::to_string(n));
    return candidate;
}

// The caller owns the returned record. Null means that one side is not a folder or that the remote
// item carries no folder record.
std::unique_ptr<Corvane::OVFolderItemInfo> StoreItemsUtils::createFolderCacheItem(const LocalSyncItem &local,
                                                                                  const RemoteSyncItem &remote)
{
    const Corvane::OVFolderItemInfo *source = remote.getFolderStoreItem();
    if (!local.isFolder() || !remote.isFolder() || !source)
        return nullptr;
    std::unique_ptr<Corvane::OVFolderItemInfo> record(source->clone());
    record->setLocalItemPath(local.getPath());
    record->setLuid(local.getLuid());
    record->setCreationDateSecs(local.getCreationTime());
    record->setModificationDateSecs(local.getModificationTime());
    record->setStatus(Corvane::EItemInfoStatus(1));
    return record;
}

std::unique_ptr<Corvane::OVSyncItemInfo> StoreItemsUtils::createFileCacheItemWithoutChecksum(const LocalSyncItem &local,
                                                                                             const RemoteSyncItem &remote)
{
    const Corvane::OVSyncItemInfo *source = remote.getFileStoreItem();
    if (!local.isFile() || !remote.isFile() || !source)
        return nullptr;
    std::unique_ptr<Corvane::OVSyncItemInfo> record(source->clone());
    record->setLuid(local.getLuid());
    record->setCreationDateSecs(local.getCreationTime());
    record->setModificationDateSecs(local.getModificationTime());
    record->setStatus(Corvane::EItemInfoStatus(1));
    // Equal ETags on both sides record that the local content matches the server's version.
    record->setLocalItemETag(record->getRemoteItemETag());
    record->setContentType(Corvane::OVContentType::getContentType(record->getName()));
    return record;
}

// Both ETags take the server's new value, so the uploaded content counts as the current version on
// both sides. Fields not set here, such as the luid, keep their cached values.
void StoreItemsUtils::updateFileCacheItemAfterUpload(Corvane::OVSyncItemInfo &cacheRecord,
                                                     const Corvane::OVSyncItemInfo &serverRecord)
{
    cacheRecord.setServerLastUpdate(serverRecord.getServerLastUpdate());
    cacheRecord.setStatus(Corvane::EItemInfoStatus(1));
    cacheRecord.setUploadStatus(serverRecord.getUploadStatus());
    cacheRecord.setRemoteItemETag(serverRecord.getRemoteItemETag());
    cacheRecord.setRemoteItemUrl(serverRecord.getRemoteItemUrl());
    cacheRecord.setLocalItemETag(serverRecord.getRemoteItemETag());
    cacheRecord.setServerUrl(serverRecord.getServerUrl());
    cacheRecord.setServerModificationDate(serverRecord.getServerModificationDate());
}

namespace Validation {

namespace {

bool awaitsValidation(int32_t uploadStatus)
{
    return uploadStatus == 0 || uploadStatus == 5;
}

} // namespace

// True only if the ETag is unchanged while the cached upload status was still open. Cached 5,
// remote 1 and equal ETags give true; cached 1 gives false whatever the remote holds.
bool isUploadStatusUpdateOnly(const ChangeSyncItem &change)
{
    if (change.getChangeDesc() != ChangeDescription{Modified, Remote} || !change.isFile())
        return false;
    const Corvane::OVSyncItemInfo *cached = change.getCacheFileStoreItem();
    const Corvane::OVSyncItemInfo *remote = change.getRemoteFileStoreItem();
    if (!cached || !remote || !awaitsValidation(cached->getUploadStatus()))
        return false;
    const int32_t remoteStatus = remote->getUploadStatus();
    if (remoteStatus != 0 && remoteStatus != 1)
        return false;
    const std::string etag = remote->getRemoteItemETag();
    // Two empty ETags would compare equal without proving the content is the same, so empty counts
    // as no match.
    return !etag.empty() && etag == cached->getRemoteItemETag();
}

bool isFileUnderValidation(const ChangeSyncItem &change)
{
    if (!change.isFile())
        return false;
    const ChangeDescription description = change.getChangeDesc();
    if (description != ChangeDescription{Modified, Local} && description != ChangeDescription{Deleted, Local})
        return false;
    const Corvane::OVSyncItemInfo *cached = change.getCacheFileStoreItem();
    // The null test must stay first, as a change may have no cached file record. Status 1 is the
    // value the record functions above write.
    return cached && awaitsValidation(cached->getUploadStatus()) && cached->getStatus() == 1;
}

} // namespace Validation

} // namespace Interim
} // namespace Sync
