/*
 * Decides whether an item moved by comparing the change with the cache record, which stands for
 * the state last known. The local and remote checks differ in one point: only the remote one also
 * compares the parent folder's guid. A missing record is logged and answered with false, which a
 * caller cannot tell from "not moved".
 */
#include "sync/SyncItemUtils.h"

#include "common/orvium/store/OVSyncableItem.h"
#include "sync/ChangeSyncItem.h"

#include <easylogging++.h>

namespace Sync {

bool SyncItemUtils::isRemotelyMoved(const ChangeSyncItem &change)
{
    const Corvane::OVSyncableItem *remote = change.getRemoteStoreItem();
    const Corvane::OVSyncableItem *cached = change.getCacheStoreItem();
    if (!remote || !cached) {
        LOG(ERROR) << "isRemotelyMoved" << ": wrong intput parameters";
        return false;
    }
    return isRemotelyMoved(change, *cached);
}

bool SyncItemUtils::isRemotelyMoved(const ChangeSyncItem &change, const Corvane::OVSyncableItem &cached)
{
    const Corvane::OVSyncableItem *remote = change.getRemoteStoreItem();
    if (!remote) {
        LOG(ERROR) << "isRemotelyMoved" << ": wrong intput parameters";
        return false;
    }
    // One difference is enough: with name and path unchanged, a new parent guid still counts as a
    // move.
    return !(cached.getName() == remote->getName() && cached.getLocalItemPath() == change.getPath()
             && cached.getParentFolderGuid() == change.getParentGuid());
}

bool SyncItemUtils::isLocallyMoved(const ChangeSyncItem &change)
{
    const LocalSyncItem *local = change.getLocalSyncItem();
    const Corvane::OVSyncableItem *cached = change.getCacheStoreItem();
    if (!local || !cached) {
        LOG(ERROR) << "isLocallyMoved" << ": wrong intput parameters";
        return false;
    }
    return !(cached->getName() == local->getName() && cached->getLocalItemPath() == local->getPath());
}

} // namespace Sync
