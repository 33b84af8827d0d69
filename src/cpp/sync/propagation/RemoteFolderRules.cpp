/*
 * Carries a server reply and the share rules over into a folder record in memory; nothing here
 * writes to a store, so keeping the result is up to the caller.
 */
#include "sync/propagation/RemoteFolderRules.h"

#include "common/orvium/store/OVFolderItemInfo.h"
#include "sync/SharedFolderHelper.h"

namespace Sync {
namespace RemoteFolderRules {

bool isFolderLimit(Corvane::OVRequestStatus status)
{
    return status == Corvane::FolderMaxCountReached || status == Corvane::FolderMaxNestingDepthReached;
}

void applySaved(Corvane::OVFolderItemInfo &folder, const std::string &guid, uint64_t lastUpdateMs, bool disable,
                const SharedFolderHelper &sharedFolders)
{
    folder.setGuid(guid);
    // Integer division drops the fraction: 1999 ms becomes 1 s.
    folder.setServerLastUpdate(int64_t(lastUpdateMs / 1000));
    folder.setStatus(disable ? Corvane::ItemDisabled : Corvane::ItemInSync);
    updateFolderPermissions(folder, sharedFolders);
}

void updateFolderPermissions(Corvane::OVFolderItemInfo &folder, const SharedFolderHelper &sharedFolders)
{
    // The lookup uses the record's current local path, so set the path first and call this again
    // after it changes.
    const FolderShareInfo share = sharedFolders.getShareInfo(folder.getLocalItemPath());
    folder.setAccess(share.access);
    folder.setShareAllowed(share.shareAllowed);
    folder.setLinkAllowed(share.linkAllowed);
    folder.setShareType(share.shareType);
}

} // namespace RemoteFolderRules
} // namespace Sync
