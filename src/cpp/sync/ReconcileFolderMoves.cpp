#include "sync/ReconcileChanges.h"

#include "common/orvium/store/FileSystemStoreInterface.h"
#include "common/orvium/store/OVFolderItemInfo.h"
#include "common/utils/FileSystem.h"
#include "common/utils/Obfuscator.h"
#include "sync/DiskPath.h"
#include "sync/FolderMoveConflicts.h"
#include "sync/FsStoreHelper.h"
#include "sync/IncomingItemsStoreInterface.h"
#include "sync/PathReconstruction.h"
#include "sync/StoreItemsUtils.h"

#include <easylogging++.h>

#include <sstream>

namespace Sync {

namespace {

// Cached, and below, to be downloaded again.
const Corvane::EItemInfoStatus redownloadStatus = Corvane::ItemToDownload;

std::string logForm(const std::vector<ChangeSyncItem *> &changes)
{
    std::ostringstream out;
    for (const ChangeSyncItem *change : changes)
        out << change;
    return out.str();
}

} // namespace

bool ReconcileChanges::processFolderMoveConflicts(ChangeItemList &localChanges, ChangeItemList &remoteChanges,
                                                  const CacheItemList &cacheItems)
{
    const std::vector<ChangeSyncItem *> localMoved = FolderMoveConflicts::locallyMovedFolders(localChanges);
    const std::vector<ChangeSyncItem *> remoteMoved = FolderMoveConflicts::remotelyMovedFolders(remoteChanges);
    if (localMoved.empty() || remoteMoved.empty()) {
        LOG(INFO) << "There are no possible folder move conflicts";
        return true;
    }

    LOG(INFO) << "There was folder moves on both side; checking for circular folder moves...";
    bool unchanged = true;
    for (ChangeSyncItem *local : localMoved) {
        if (!FolderMoveConflicts::isCircularMove(*local, remoteMoved, remoteChanges, cacheItems))
            continue;
        LOG(INFO) << "Moving folder " << Obfuscator::filePath(local->getName()) << " back";
        if (const CacheSyncItem *cached = local->getCacheItem())
            Corvane::FileSystem::renameFile(DiskPath::existing(local->getPath()), DiskPath::forNew(cached->getPath()));
        unchanged = false;
    }

    LOG(INFO) << "Check for same folder moves in different location";
    const FsStoreHelper cache(m_cacheStore);
    for (const FolderMovePair &pair : FolderMoveConflicts::movedOnBothSides(localMoved, remoteMoved)) {
        const ChangeSyncItem &local = *pair.local;
        const ChangeSyncItem &remote = *pair.remote;
        if (pair.samePlace) {
            LOG(INFO) << "Folder with guid " << local.getGuid() << " was moved in same location remotely and locally "
                      << Obfuscator::filePath(local.getPath()) << " update path in db";
            if (local.getLocalSyncItem() && remote.getRemoteItem()) {
                if (auto record
                    = StoreItemsUtils::createFolderCacheItem(*local.getLocalSyncItem(), *remote.getRemoteItem())) {
                    record->setId(local.getCacheId());
                    m_cacheStore.updateFolder(record.get());
                }
            }
            if (const CacheSyncItem *cached = local.getCacheItem())
                cache.updateChildrenWithParentPath(cached->getPath(), local.getPath());
            if (const RemoteSyncItem *item = remote.getRemoteItem())
                m_incomingItemsStore.removeItem(*item);
        } else {
            LOG(INFO) << "Folder with guid " << local.getGuid() << " was moved in different location remotely "
                      << Obfuscator::filePath(remote.getPath()) << " and locally "
                      << Obfuscator::filePath(local.getPath());
            if (const CacheSyncItem *cached = remote.getCacheItem()) {
                if (std::unique_ptr<Corvane::OVSyncableItem> record = cached->cloneStoreItem()) {
                    record->setStatus(redownloadStatus);
                    record->setLocalItemPath(remote.getPath());
                    // Where the server holds it, parent and name alike: a folder found at that path
                    // is then taken in place, instead of being sent back to the old parent.
                    if (const Corvane::OVSyncableItem *server = remote.getRemoteStoreItem()) {
                        record->setParentFolderGuid(server->getParentFolderGuid());
                        record->setName(server->getName());
                    }
                    m_cacheStore.updateFolder(record.get());
                }
                cache.updateChildrenWithParentPathAndStatus(cached->getPath(), remote.getPath(), redownloadStatus);
            }
        }
        unchanged = false;
    }
    return unchanged;
}

void ReconcileChanges::fixPathes(ChangeItemList &localChanges, ChangeItemList &remoteChanges,
                                 const CacheItemList &cacheItems)
{
    const std::vector<ChangeSyncItem *> localMoved = FolderMoveConflicts::locallyMovedFolders(localChanges);
    const std::vector<ChangeSyncItem *> remoteMoved = FolderMoveConflicts::remotelyMovedFolders(remoteChanges);
    if (localMoved.empty() && remoteMoved.empty())
        return;
    LOG(INFO) << "There are moved folders, try to fix pathes for other changes. Remote " << logForm(remoteMoved)
              << " Local " << logForm(localMoved);
    PathReconstruction::rebuildPathesForChangeItems(localMoved, remoteMoved, localChanges, remoteChanges, cacheItems);
    remoteChanges.update();
    localChanges.update();
}

} // namespace Sync
