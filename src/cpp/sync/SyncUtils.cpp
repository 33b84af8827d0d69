#include "sync/SyncUtils.h"

#include "common/orvium/store/OVFolderItemInfo.h"

#include <easylogging++.h>

namespace Sync {

FolderShareInfo SyncUtils::getFolderShareInfo(const Corvane::OVFolderItemInfo &folder)
{
    FolderShareInfo info;
    info.path = folder.getLocalItemPath();
    info.guid = folder.getGuid();
    info.shareType = folder.getShareType();
    info.access = folder.getAccess();
    info.shareAllowed = folder.isShareAllowed();
    info.linkAllowed = folder.isLinkAllowed();
    info.hasLink = folder.getLinkId() != -1;
    return info;
}

void SyncUtils::logInvalidStoreItem()
{
    LOG(ERROR) << "Store item has invalid type";
}

} // namespace Sync
