#include "sync/ReconcileChanges.h"

#include "common/orvium/store/FileSystemStoreInterface.h"
#include "common/orvium/store/OVFolderItemInfo.h"
#include "common/utils/FileSystem.h"
#include "common/utils/Obfuscator.h"
#include "common/utils/PathUtils.h"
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

// Where the cache puts the server's new parent, under the server's name: a move or rename of a
// folder above it that this side has not made yet (a refresh cut short before it) then carries
// it along when made. At the server's whole path, it would wait there for folders no record
// leads to, and be fetched into copies of them made here.
// A parent cached below the folder itself (the server took it out first) is no place to go by.
std::string placeBelowCachedParent(const FsStoreHelper &cache, const ChangeSyncItem &remote, const std::string &was)
{
    const std::string path = remote.getPath();
    const Corvane::OVSyncableItem *server = remote.getRemoteStoreItem();
    const std::string parent = PathUtils::getParentPath(path);
    if (!server || parent == path)
        return path;
    const std::string cachedParent = cache.recordedPath(server->getParentFolderGuid(), Dir, parent);
    if (cachedParent == was || PathUtils::isParentAndChild(was, cachedParent))
        return path;
    return cachedParent + path.substr(parent.size());
}

// Moved here under its recorded name into the folder the server now holds it in, under a name
// the server gave it since: the move went there before (a refresh cut short recorded none of it).
const CacheSyncItem *movedHereRenamedThere(const ChangeSyncItem &local, const ChangeSyncItem &remote)
{
    const CacheSyncItem *cached = local.getCacheItem();
    const std::string parent = local.getParentGuid();
    if (!cached || parent.empty() || parent != remote.getParentGuid() || cached->getParentGuid() == parent
        || local.getName() != cached->getName() || remote.getName() == local.getName())
        return nullptr;
    return cached;
}

// Where the cache holds the folder now: a folder above it, moved on both sides too, took its
// record and what lies below along already, so the path read before the moves names no record.
std::string recordedNow(const FsStoreHelper &cache, const CacheSyncItem &cached)
{
    return cache.recordedPath(cached.getGuid(), Dir, cached.getPath());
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
    // What lies below the folder is written first and the folder's own record last, and nothing
    // more once a write failed: a refresh cut short or a write refused then leaves the folder's
    // record, and its incoming entry, as they were, so the next refresh meets the same moves
    // again, instead of a folder recorded at its new place above records left at the old one.
    for (const FolderMovePair &pair : FolderMoveConflicts::movedOnBothSides(localMoved, remoteMoved)) {
        const ChangeSyncItem &local = *pair.local;
        const ChangeSyncItem &remote = *pair.remote;
        // Left for the next refresh, which meets the folder moved on both sides again.
        const auto notTaken = [&local](const char *what) {
            LOG(ERROR) << "processFolderMoveConflicts" << ": the cache did not take the " << what << " folder "
                       << local.getGuid() << ", left for the next refresh";
        };
        if (pair.samePlace) {
            LOG(INFO) << "Folder with guid " << local.getGuid() << " was moved in same location remotely and locally "
                      << Obfuscator::filePath(local.getPath()) << " update path in db";
            bool written = true;
            if (const CacheSyncItem *cached = local.getCacheItem())
                written = cache.updateChildrenWithParentPath(recordedNow(cache, *cached), local.getPath());
            if (written && local.getLocalSyncItem() && remote.getRemoteItem()) {
                if (auto record
                    = StoreItemsUtils::createFolderCacheItem(*local.getLocalSyncItem(), *remote.getRemoteItem())) {
                    record->setId(local.getCacheId());
                    written = m_cacheStore.updateFolder(record.get());
                }
            }
            if (!written)
                notTaken("move of");
            else if (const RemoteSyncItem *item = remote.getRemoteItem())
                m_incomingItemsStore.removeItem(*item);
        } else if (const CacheSyncItem *cached = movedHereRenamedThere(local, remote)) {
            // The server holds this side's move already and renamed the folder since: the move is
            // recorded here, and the server's rename is met as one, the tree below left whole.
            LOG(INFO) << "Folder with guid " << local.getGuid() << " moved here into the folder the server holds it "
                      << "in, renamed there: move recorded at " << Obfuscator::filePath(local.getPath());
            std::unique_ptr<Corvane::OVSyncableItem> record = cached->cloneStoreItem();
            const std::string was = recordedNow(cache, *cached);
            if (record && cache.updateChildrenWithParentPath(was, local.getPath())) {
                record->setLocalItemPath(local.getPath());
                record->setParentFolderGuid(local.getParentGuid());
                if (!m_cacheStore.updateFolder(record.get()))
                    notTaken("move of");
            } else {
                notTaken("moves below");
            }
        } else {
            LOG(INFO) << "Folder with guid " << local.getGuid() << " was moved in different location remotely "
                      << Obfuscator::filePath(remote.getPath()) << " and locally "
                      << Obfuscator::filePath(local.getPath());
            if (const CacheSyncItem *cached = remote.getCacheItem()) {
                std::unique_ptr<Corvane::OVSyncableItem> record = cached->cloneStoreItem();
                const std::string was = recordedNow(cache, *cached);
                const std::string placed = placeBelowCachedParent(cache, remote, was);
                if (record && cache.updateChildrenWithParentPathAndStatus(was, placed, redownloadStatus)) {
                    record->setStatus(redownloadStatus);
                    record->setLocalItemPath(placed);
                    // Where the server holds it, parent and name alike: a folder found at that path
                    // is then taken in place, instead of being sent back to the old parent.
                    if (const Corvane::OVSyncableItem *server = remote.getRemoteStoreItem()) {
                        record->setParentFolderGuid(server->getParentFolderGuid());
                        record->setName(server->getName());
                    }
                    if (!m_cacheStore.updateFolder(record.get()))
                        notTaken("move of");
                } else {
                    notTaken("moves below");
                }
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
