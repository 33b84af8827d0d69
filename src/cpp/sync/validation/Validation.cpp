#include "sync/validation/Validation.h"

#include "common/orvium/store/OVSyncItemInfo.h"
#include "sync/ChangeSyncItem.h"

#include <string>

namespace Sync {
namespace Validation {

namespace {

// Scanning (0) or not yet validated (5).
bool awaitsValidation(int32_t uploadStatus)
{
    return uploadStatus == 0 || uploadStatus == 5;
}

} // namespace

bool isUploadStatusUpdateOnly(const ChangeSyncItem &change)
{
    if (change.getChangeDesc() != ChangeDescription{Modified, Remote} || !change.isFile())
        return false;
    const Corvane::OVSyncItemInfo *cached = change.getCacheFileStoreItem();
    const Corvane::OVSyncItemInfo *remote = change.getRemoteFileStoreItem();
    if (!cached || !remote)
        return false;
    if (!awaitsValidation(cached->getUploadStatus()))
        return false;
    const int32_t remoteStatus = remote->getUploadStatus();
    if (remoteStatus != 0 && remoteStatus != 1)
        return false;
    // Two missing ETags say nothing about the content; taking them as equal would skip the
    // download of a changed file and leave the old content in place for good.
    const std::string etag = remote->getRemoteItemETag();
    if (etag.empty() || etag != cached->getRemoteItemETag())
        return false;
    // A new name or folder on the server is a move to make here: taken for a status alone, the
    // file stayed at its old place, whose record the next file there took over.
    return remote->getName() == cached->getName() && remote->getParentFolderGuid() == cached->getParentFolderGuid();
}

bool isFileUnderValidation(const ChangeSyncItem &change)
{
    if (!change.isFile())
        return false;
    const ChangeDescription description = change.getChangeDesc();
    if (description != ChangeDescription{Modified, Local} && description != ChangeDescription{Deleted, Local})
        return false;
    const Corvane::OVSyncItemInfo *cached = change.getCacheFileStoreItem();
    return cached && awaitsValidation(cached->getUploadStatus()) && cached->getStatus() == Corvane::ItemInSync;
}

} // namespace Validation
} // namespace Sync
