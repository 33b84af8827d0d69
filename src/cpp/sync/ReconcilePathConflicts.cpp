#include "sync/ReconcileChanges.h"

#include "common/client/SyncEngineConfiguration.h"
#include "common/orvium/store/FileSystemStoreInterface.h"
#include "common/orvium/store/OVSyncItemInfo.h"
#include "common/utils/FileSystem.h"
#include "common/utils/Obfuscator.h"
#include "common/utils/PathUtils.h"
#include "sync/ChangeItemUtils.h"
#include "sync/DiskPath.h"
#include "sync/IncomingItemsStoreInterface.h"
#include "sync/LocalScanner.h"
#include "sync/PathConflicts.h"
#include "sync/StoreItemsUtils.h"
#include "sync/SyncItemUtils.h"
#include "sync/SyncUtils.h"

#include <easylogging++.h>

#include <algorithm>
#include <cassert>
#include <set>

namespace Sync {

ChangeItemList ReconcileChanges::handlePathConflict(ChangeSyncItem &localChange, const ChangeSyncItem &remoteChange,
                                                   bool keepServerItem)
{
    const bool bothFolders = localChange.isFolder() && remoteChange.isFolder();
    const PathConflictResolution resolution = PathConflicts::resolve(
        localChange, remoteChange, bothFolders && isMovedWatchFolder(localChange),
        isTwin(localChange, remoteChange));
    ChangeItemList result;
    switch (resolution) {
    case PathConflictResolution::MovedWatchFolder:
        return handleMovedWatchFolder(localChange, remoteChange);
    case PathConflictResolution::TwinFolders:
        mergeTwinFolders(localChange, remoteChange);
        break;
    case PathConflictResolution::UnhandledFolders:
        LOG(ERROR) << "handlePathConflict"
                   << ": Not handled folder path conflict - local: " << localChange << " remote: " << remoteChange;
        break;
    case PathConflictResolution::RemoteDeleted:
        LOG(INFO) << "Handled path conflict - local: " << localChange << " remote: " << remoteChange;
        // The record of the item the server deleted goes; the local file's own record stays, or
        // the file would be sent again as a new item beside the one the server holds. A record
        // the cache could not drop keeps the deletion in the incoming store for the next refresh:
        // dropped, the feed never names it again and the record stands at the file's path.
        if (const Corvane::OVSyncableItem *cached = remoteChange.getCacheStoreItem()) {
            const Corvane::OVSyncableItem *own = localChange.getCacheStoreItem();
            if ((!own || own->getGuid() != cached->getGuid()) && !m_cacheStore.removeFile(cached)
                && m_cacheStore.getFileItemByGuid(cached->getGuid())) {
                LOG(ERROR) << "handlePathConflict" << ": the cache kept the record of GUID " << cached->getGuid()
                           << " the server deleted, left for the next refresh";
                break;
            }
        }
        if (const RemoteSyncItem *remote = remoteChange.getRemoteItem()) {
            m_incomingItemsStore.removeItem(*remote);
            if (const Corvane::OVSyncableItem *record = remote->getStoreItem())
                sendHistoryEvent(*record, Corvane::HistoryEvent::LocalDelete, remoteChange.getType());
        }
        break;
    case PathConflictResolution::LocalDeleted:
        LOG(INFO) << "Handled path conflict - local: " << localChange << " remote: " << remoteChange;
        localChange.setVisited(true);
        result.addItem(remoteChange.clone());
        result.addItem(localChange.clone());
        break;
    case PathConflictResolution::TwinFiles:
        localChange.setVisited(true);
        mergeTwinFiles(localChange, remoteChange);
        break;
    case PathConflictResolution::ConflictCopy:
        localChange.setVisited(true);
        LOG(INFO) << "Handled path conflict - local: " << localChange << " remote: " << remoteChange;
        if (std::unique_ptr<ChangeSyncItem> update = takeEarlierVersionHere(localChange, remoteChange)) {
            result.addItem(std::move(update));
            break;
        }
        return duplicateConflictedFile(localChange, remoteChange, keepServerItem);
    case PathConflictResolution::FileAgainstFolder:
        // A new or edited file here and a folder the server made or moved there, of one name: two
        // items, and the disk holds one at the path. The file goes up under its name; the folder
        // is fetched under a clash name, which goes to the server in this refresh, and what it
        // holds follows it there. Dropped, what it holds would be fetched into the file's path.
        // (A server file meeting a new folder here waits: its clash name would reach the server
        // only a refresh later.)
        if (localChange.isFile() && (localChange.getChangeType() == Created || localChange.getChangeType() == Modified)
            && remoteChange.isFolder()
            && (remoteChange.getChangeType() == Created
                || (remoteChange.getChangeType() == Modified && remoteChange.getCacheItem()
                    && SyncItemUtils::isRemotelyMoved(remoteChange)))) {
            LOG(INFO) << "Handled path conflict - local: " << localChange << " remote: " << remoteChange;
            result.addItem(remoteChange.clone());
            break;
        }
        LOG(ERROR) << "handlePathConflict"
                   << ": Not handled path conflict - local: " << localChange << " remote: " << remoteChange;
        break;
    }
    return result;
}

std::unique_ptr<ChangeSyncItem> ReconcileChanges::takeEarlierVersionHere(ChangeSyncItem &localChange,
                                                                         const ChangeSyncItem &remoteChange)
{
    const LocalSyncItem *local = localChange.getLocalSyncItem();
    const RemoteSyncItem *remote = remoteChange.getRemoteItem();
    if (!local || !remote || !localChange.isFile() || !remoteChange.isFile() || localChange.getCacheItem()
        || remoteChange.getCacheItem() || localChange.getChangeType() != Created
        || remoteChange.getChangeType() != Created || localChange.getPath() != remoteChange.getPath())
        return nullptr;
    // Only where that version stood: the same name in the same folder.
    const RemoteSyncItem *earlier = m_incomingItemsStore.replacedVersion(remote->getGuid());
    const Corvane::OVSyncItemInfo *version = earlier ? earlier->getFileStoreItem() : nullptr;
    if (!version || earlier->getName() != remote->getName() || earlier->getParentGuid() != remote->getParentGuid()
        || version->getSize() != local->getSize()
        || !SyncUtils::isSameContent(local->getChecksum(), version->getRemoteItemETag()))
        return nullptr;
    std::unique_ptr<Corvane::OVSyncItemInfo> record = StoreItemsUtils::createFileCacheItem(*local, *earlier);
    if (!record)
        return nullptr;
    record->setLocalItemPath(localChange.getPath());
    if (!m_cacheStore.addFile(record.get())) {
        LOG(ERROR) << "Cannot record " << Obfuscator::filePath(localChange.getPath()) << " as GUID: "
                   << remote->getGuid() << "; it is kept as a file of its own";
        return nullptr;
    }
    LOG(INFO) << "Item " << Obfuscator::filePath(localChange.getPath()) << " holds the version of GUID: "
              << remote->getGuid() << " fetched before; recorded as it, the server's newest comes over it";
    auto update = std::make_unique<ChangeSyncItem>(File, remote->clone(),
                                                   std::make_unique<CacheSyncItem>(File, std::move(record)));
    update->setChangeDesc({Modified, Remote});
    update->setParentGuid(remote->getParentGuid());
    return update;
}

bool ReconcileChanges::recordedBelow(const std::string &folderGuid, const std::string &prefix) const
{
    const std::unique_ptr<Corvane::OVFolderItemInfo> record =
        folderGuid.empty() ? nullptr : m_cacheStore.getFolderItemByGuid(folderGuid);
    return record && record->getLocalItemPath().compare(0, prefix.size(), prefix) == 0;
}

ChangeItemList ReconcileChanges::handleFirstSyncFilePathConflict(ChangeSyncItem &localChange,
                                                                 const ChangeSyncItem &remoteChange,
                                                                 const std::vector<ChangeSyncItem *> &remoteChanges,
                                                                 bool keepServerItem)
{
    // A folder, a deletion on either side or a file to be fetched again leaves nothing to merge or
    // to move aside: the rules for a single server item at the path settle it.
    if (localChange.isFolder() || localChange.getChangeType() == Deleted || localChange.getChangeType() == ReDownload
        || remoteChange.getChangeType() == Deleted)
        return handlePathConflict(localChange, remoteChange, keepServerItem);

    LOG(INFO) << "Handled path conflict with multiple remote items - local: " << localChange
              << " remote: " << remoteChange;
    ChangeItemList result;
    if (isTwin(localChange, remoteChange)) {
        mergeTwinFiles(localChange, remoteChange);
        return result;
    }
    ChangeSyncItem *twin = PathConflicts::findTwinAmongRemotes(
        remoteChange, remoteChanges, [&](const ChangeSyncItem &other) { return isTwin(localChange, other); });
    if (twin) {
        mergeTwinFiles(localChange, *twin);
        twin->setVisited(true);
        result.addItem(remoteChange.clone());
        return result;
    }
    localChange.setVisited(true);
    return duplicateConflictedFile(localChange, remoteChange, keepServerItem);
}

ChangeItemList ReconcileChanges::moveLocalFolderAside(ChangeSyncItem &localChange, const ChangeSyncItem &remoteChange,
                                                     const ChangeItemList &localChanges,
                                                     const ChangeItemList &remoteChanges,
                                                     const GuidMultimap<ChangeSyncItem> &remoteByGuid,
                                                     ChangeSyncItem *serverDeletion)
{
    ChangeItemList result;
    const bool movedHere = localChange.getChangeType() == Modified && SyncItemUtils::isLocallyMoved(localChange);
    if (!localChange.isFolder() || !remoteChange.isFolder() || (!movedHere && localChange.getChangeType() != Created))
        return result;
    // Nothing of it is on the server under this path yet. Let through, both folders would hold
    // one name on the server, and every device would meet them there. Items new inside a folder
    // new or moved here go aside with it, and so do edits and deletions of a moved folder's own
    // items; anything else below it that the cache knows is left to the local pass as before.
    // Changes only re-pathed below it, since the server moved their folder here, stay where they
    // are on disk and do not hold it back.
    const std::string path = localChange.getPath();
    const std::string prefix = path + "/";
    // Of the folder's own items: those the cache knows below its old place, which the server
    // did not change as well (that change is met by guid later, and must find this one).
    const CacheSyncItem *folderCached = localChange.getCacheItem();
    const std::string ownPrefix = folderCached ? folderCached->getPath() + "/" : std::string();
    const auto ownUnchangedThere = [&](const ChangeSyncItem &change) {
        const CacheSyncItem *known = change.getCacheItem();
        if (!movedHere || ownPrefix.empty() || !known || known->getPath().compare(0, ownPrefix.size(), ownPrefix) != 0)
            return false;
        const auto range = remoteByGuid.equal_range(change.getGuid());
        return std::none_of(range.first, range.second, [&](const auto &entry) {
            return entry.second && entry.second->getType() == change.getType() && !entry.second->isVisited();
        });
    };
    std::vector<ChangeSyncItem *> inside;
    std::vector<ChangeSyncItem *> gone;
    for (auto below = localChanges.lowerBound(prefix);
         below != localChanges.end() && below->first.compare(0, prefix.size(), prefix) == 0; ++below) {
        ChangeSyncItem *change = below->second.get();
        const LocalSyncItem *onDisk = change ? change->getLocalSyncItem() : nullptr;
        if (!onDisk) {
            const CacheSyncItem *known = change->getCacheItem();
            const ChangeType type = change->getChangeType();
            if ((type != Deleted && type != ReDownload) || change->isVisited() || !known)
                return result;
            // Placed below the path by the server's move of its folder there: not this one's. A
            // server item to fetch there (one left out that fits now) comes down into that folder.
            if (known->getPath().compare(0, prefix.size(), prefix) != 0
                && (ownPrefix.empty() || known->getPath().compare(0, ownPrefix.size(), ownPrefix) != 0))
                continue;
            if (type == ReDownload)
                return result;
            // Deleted on the server too: nothing of it is left to carry aside or to hold the
            // folder back.
            const auto range = remoteByGuid.equal_range(change->getGuid());
            if (std::any_of(range.first, range.second, [&](const auto &entry) {
                    return entry.second && entry.second->getType() == change->getType()
                        && entry.second->getChangeType() == Deleted;
                }))
                continue;
            if (!ownUnchangedThere(*change))
                return result;
            gone.push_back(change);
            continue;
        }
        if (onDisk->getPath().compare(0, prefix.size(), prefix) != 0)
            continue;
        const bool madeInside = change->getChangeType() == Created && !change->getCacheItem();
        const bool editedInside = change->getChangeType() == Modified && ownUnchangedThere(*change);
        if (change->isVisited() || !(madeInside || editedInside))
            return result;
        inside.push_back(change);
    }
    const std::string conflictPath =
        SyncUtils::generateNameForConflictItem(localChange, SyncUtils::takenInCache(m_cacheStore));
    if (conflictPath.empty() && localChange.getLocalSyncItem()) {
        noteNoConflictName(localChange);
        return result;
    }
    if (conflictPath.empty()
        || !Corvane::FileSystem::renameFile(DiskPath::existing(path), DiskPath::forNew(conflictPath))) {
        LOG(ERROR) << "Unable to move local folder aside: " << Obfuscator::filePath(path) << " --> "
                   << Obfuscator::filePath(conflictPath) << "; try again next sync";
        noteFailedConflictMove(path);
        return result;
    }
    localChange.setVisited(true);
    std::unique_ptr<LocalSyncItem> moved = LocalScanner::scanItem(conflictPath);
    if (!moved || !moved->isFolder()) {
        LOG(ERROR) << "Cannot access local folder after move: " << Obfuscator::filePath(conflictPath);
        return result;
    }
    LOG(INFO) << "Local folder " << Obfuscator::filePath(path) << " yields to server folder GUID: "
              << remoteChange.getGuid() << "; moved --> " << Obfuscator::filePath(conflictPath);
    // Left below the path, a download of one of them would land in the server's folder there.
    if (!ownPrefix.empty()) {
        // The server's items belong to it by their server parent, at any depth (parents come
        // first in path order): the folder itself, a folder of it found so, or one the cache
        // records below its old place that the server did not move elsewhere. A known item the
        // server moved into the server's folder there stays, and what it holds with it; one the
        // server moved from elsewhere into this folder goes aside with it.
        std::set<std::string> ownFolders{localChange.getGuid()};
        std::set<std::string> otherFolders;
        for (auto below = remoteChanges.lowerBound(prefix);
             below != remoteChanges.end() && below->first.compare(0, prefix.size(), prefix) == 0; ++below) {
            ChangeSyncItem *change = below->second.get();
            // The server names a deletion by its guid alone: its folder is the one the cache knows.
            std::string parent = change ? change->getParentGuid() : std::string();
            if (parent.empty() && change && change->getCacheItem())
                parent = change->getCacheItem()->getParentGuid();
            // A parent the cache is asked about once; its answer serves its other children.
            if (change && !ownFolders.count(parent) && !otherFolders.count(parent))
                (recordedBelow(parent, ownPrefix) ? ownFolders : otherFolders).insert(parent);
            const bool ours = change && ownFolders.count(parent);
            if (ours && change->isFolder() && !change->getGuid().empty())
                ownFolders.insert(change->getGuid());
            else if (change && change->isFolder() && !change->getGuid().empty())
                otherFolders.insert(change->getGuid());
            if (ours && change->getPath().compare(0, prefix.size(), prefix) == 0)
                change->setNewPath(conflictPath + change->getPath().substr(path.size()));
        }
    }
    std::unique_ptr<ChangeSyncItem> aside;
    if (serverDeletion && localChange.getCacheItem()) {
        // Its server item is gone: a rename of it would be refused. What the folder held follows
        // it to the name it now has.
        LOG(INFO) << "Item with GUID: " << localChange.getGuid()
                  << " was deleted remotely but locally moved: upload item as new one";
        const auto kept = m_keptMovedFolders.find(localChange.getCacheItem()->getPath());
        if (kept != m_keptMovedFolders.end())
            kept->second = conflictPath;
        serverDeletion->setVisited(true);
        forgetDeletedItem(*serverDeletion);
        aside = ChangeItemUtils::createItem(Created, moved.get(), nullptr);
    } else {
        aside = ChangeItemUtils::createItem(localChange.getChangeType(), moved.get(), localChange.getCacheItem());
    }
    aside->setParentGuid(localChange.getParentGuid());
    result.addItem(remoteChange.clone());
    result.addItem(std::move(aside));
    for (ChangeSyncItem *child : inside) {
        child->setVisited(true);
        // Gone since the scan: the next refresh sees what is there.
        const std::unique_ptr<LocalSyncItem> scanned =
            LocalScanner::scanItem(conflictPath + child->getLocalSyncItem()->getPath().substr(path.size()));
        if (!scanned)
            continue;
        std::unique_ptr<ChangeSyncItem> moved =
            ChangeItemUtils::createItem(child->getChangeType(), scanned.get(), child->getCacheItem());
        // Below a folder the server moves in this refresh, it goes up from where that move puts it
        // here, as it would have without the clash.
        if (moved && child->getPath() != child->getLocalSyncItem()->getPath())
            moved->setNewPath(conflictPath + child->getPath().substr(path.size()));
        if (moved && moved->getParentGuid().empty())
            moved->setParentGuid(child->getParentGuid());
        result.addItem(std::move(moved));
    }
    for (ChangeSyncItem *child : gone) {
        child->setVisited(true);
        std::unique_ptr<ChangeSyncItem> deletion = child->clone();
        deletion->setNewPath(conflictPath + child->getPath().substr(path.size()));
        result.addItem(std::move(deletion));
    }
    return result;
}

bool ReconcileChanges::isNewFolderMetByServerMove(const ChangeSyncItem &localChange, const ChangeSyncItem &remoteChange)
{
    const CacheSyncItem *cached = remoteChange.getCacheItem();
    return localChange.isFolder() && remoteChange.isFolder() && localChange.getChangeType() == Created
        && !localChange.getCacheItem() && remoteChange.getChangeType() == Modified && cached
        && cached->getPath() != remoteChange.getPath() && localChange.getName() == remoteChange.getName();
}

ChangeItemList ReconcileChanges::mergeNewFolderIntoMovedServerFolder(ChangeSyncItem &localChange,
                                                                    const ChangeSyncItem &remoteChange,
                                                                    const ChangeItemList &localChanges)
{
    ChangeItemList result;
    const std::string here = DiskPath::existing(localChange.getPath());
    const std::string source = DiskPath::existing(remoteChange.getCacheItem()->getPath());
    std::vector<std::string> names;
    if (!Corvane::FileSystem::readDir(here, names))
        return result;
    // With the server's folder gone from its old place here, its move takes the folder found in
    // place; otherwise what the new folder holds goes in, each name free there, or nothing does.
    // The new folder's metadata file names the new folder only: the server's folder has its own.
    const std::string metadata = SyncEngineConfiguration::getMetadataFilename();
    names.erase(std::remove(names.begin(), names.end(), metadata), names.end());
    const bool sourceHere = Corvane::FileSystem::dirExists(source);
    if (sourceHere) {
        for (const std::string &name : names) {
            if (Corvane::FileSystem::exists(DiskPath::existing(source + "/" + name)))
                return result;
        }
        for (const std::string &name : names) {
            if (!Corvane::FileSystem::renameFile(here + "/" + name, source + "/" + name)) {
                LOG(ERROR) << "Cannot move " << Obfuscator::filePath(here + "/" + name) << " into "
                           << Obfuscator::filePath(source) << "; try again next sync";
                return result;
            }
        }
        Corvane::FileSystem::unlinkFile(here + "/" + metadata);
        if (!Corvane::FileSystem::removeDir(here)) {
            LOG(ERROR) << "Cannot remove the folder " << Obfuscator::filePath(here) << " merged into "
                       << Obfuscator::filePath(source) << "; try again next sync";
            return result;
        }
        // What it held is in the server's folder on disk until that folder's move is made here:
        // the changes below keep their paths, and anything done to their files before then (a
        // conflict name) is done where the files are.
        const std::string from = localChange.getPath() + "/";
        const std::string to = source + "/";
        for (auto below = localChanges.lowerBound(from);
             below != localChanges.end() && below->first.compare(0, from.size(), from) == 0; ++below) {
            ChangeSyncItem *change = below->second.get();
            const LocalSyncItem *onDisk = change ? change->getLocalSyncItem() : nullptr;
            if (!onDisk || onDisk->getPath().compare(0, from.size(), from) != 0)
                continue;
            std::unique_ptr<LocalSyncItem> moved = LocalScanner::scanItem(to + onDisk->getPath().substr(from.size()));
            if (!moved)
                continue;
            const std::string path = change->getPath();
            change->resetLocalItem(std::move(moved));
            change->setNewPath(path);
        }
    }
    LOG(INFO) << "Local new folder " << Obfuscator::filePath(localChange.getPath())
              << " is merged into server folder GUID: " << remoteChange.getGuid() << " moved there";
    localChange.setVisited(true);
    result.addItem(remoteChange.clone());
    return result;
}

bool ReconcileChanges::isFirstSyncFileMultiPathConflict(const ChangeSyncItem &remoteChange,
                                                        const std::vector<ChangeSyncItem *> &remoteChanges) const
{
    return remoteChange.isFile() && remoteChanges.size() >= 2;
}

ChangeItemList ReconcileChanges::duplicateConflictedFile(ChangeSyncItem &localChange,
                                                         const ChangeSyncItem &remoteChange, bool keepServerItem)
{
    assert(localChange.isFile() && remoteChange.isFile() && "items type should be File");
    const std::string path = localChange.getPath();
    LOG(INFO) << "Local file (GUID: " << localChange.getGuid() << ") and remote (GUID: " << remoteChange.getGuid()
              << ") has file path conflict: " << Obfuscator::filePath(path) << "; try to move local file";

    // Under a folder the server moved, the path is where the file will be once that move is
    // carried out here; until then the file is where the scan found it, and it gets its conflict
    // name there to go along with its folder.
    const LocalSyncItem *local = localChange.getLocalSyncItem();
    const std::string diskPath = local ? local->getPath() : path;
    const std::string conflictPath = local ? SyncUtils::generateNameForConflictItem(localChange.getName(), diskPath,
                                                                                    local->getModificationTime(),
                                                                                    SyncUtils::takenInCache(m_cacheStore))
                                           : std::string();
    // The server's version is only let in once the local one is safe under the conflict name: a
    // rename that failed, or a name that could not be made, leaves both sides for the next refresh,
    // whatever may have appeared under the conflict name meanwhile.
    ChangeItemList result;
    if (local && conflictPath.empty()) {
        noteNoConflictName(localChange);
        return result;
    }
    std::unique_ptr<LocalSyncItem> moved;
    if (!conflictPath.empty()
        && Corvane::FileSystem::renameFile(DiskPath::existing(diskPath), DiskPath::forNew(conflictPath)))
        moved = LocalScanner::scanItem(conflictPath);

    if (!moved) {
        LOG(ERROR) << "Unable to move conflicted local file: " << Obfuscator::filePath(diskPath) << " --> "
                   << Obfuscator::filePath(conflictPath) << "; try again next sync";
        noteFailedConflictMove(diskPath);
        return result;
    }
    LOG(INFO) << "Local conflicted file was successfully moved: " << Obfuscator::filePath(diskPath) << " --> "
              << Obfuscator::filePath(conflictPath);
    result.addItem(remoteChange.clone());
    std::unique_ptr<ChangeSyncItem> upload;
    if (keepServerItem && localChange.getCacheItem()
        && (localChange.getChangeType() == Modified || SyncItemUtils::isLocallyMoved(localChange))) {
        // A file moved or edited here keeps its server item, which goes to the conflict name along
        // with it; a copy sent up instead would leave that item's record at the path the server's
        // file now takes, two records at one path.
        upload = ChangeItemUtils::createItem(Modified, moved.get(), localChange.getCacheItem());
        upload->setParentGuid(localChange.getParentGuid());
    } else {
        upload = ChangeItemUtils::createItem(Created, moved.get(), nullptr);
    }
    if (upload && diskPath != path)
        upload->setNewPath(PathUtils::getParentPath(path) + "/" + moved->getName());
    result.addItem(std::move(upload));
    return result;
}

void ReconcileChanges::noteNoConflictName(const ChangeSyncItem &localChange)
{
    // No name beside it fits the system's limits: both versions stay as they are, this one
    // told as left out, until the user shortens its path.
    LOG(WARNING) << "Local item " << Obfuscator::filePath(localChange.getPath())
                 << " left out: no conflict name fits beside it";
    addExcludedItemToReport(localChange, Corvane::NameTooLong);
}

void ReconcileChanges::noteFailedConflictMove(const std::string &path)
{
    // Gone since the scan, the item is met as it is next refresh; still there, the move failed.
    if (Corvane::FileSystem::exists(DiskPath::existing(path)))
        ++m_failedConflictMoves;
}

} // namespace Sync
