#include "sync/ReconcileChanges.h"

#include "common/orvium/store/FileSystemStoreInterface.h"
#include "common/utils/FileSystem.h"
#include "common/utils/Obfuscator.h"
#include "sync/ChangeItemUtils.h"
#include "sync/DiskPath.h"
#include "sync/IncomingItemsStoreInterface.h"
#include "sync/LocalScanner.h"
#include "sync/PathConflicts.h"
#include "sync/SyncUtils.h"

#include <easylogging++.h>

#include <cassert>

namespace Sync {

ChangeItemList ReconcileChanges::handlePathConflict(ChangeSyncItem &localChange, const ChangeSyncItem &remoteChange)
{
    const bool bothFolders = localChange.isFolder() && remoteChange.isFolder();
    const PathConflictResolution resolution = PathConflicts::resolve(
        localChange, remoteChange, bothFolders && isMovedWatchFolder(localChange),
        localChange.isFile() && remoteChange.isFile() && isTwinWeak(localChange, remoteChange));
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
        if (const Corvane::OVSyncableItem *cached = localChange.getCacheStoreItem())
            m_cacheStore.removeFile(cached);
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
        return duplicateConflictedFile(localChange, remoteChange);
    case PathConflictResolution::FileAgainstFolder:
        LOG(ERROR) << "handlePathConflict"
                   << ": Not handled path conflict - local: " << localChange << " remote: " << remoteChange;
        break;
    }
    return result;
}

ChangeItemList ReconcileChanges::handleFirstSyncFilePathConflict(ChangeSyncItem &localChange,
                                                                 const ChangeSyncItem &remoteChange,
                                                                 const std::vector<ChangeSyncItem *> &remoteChanges)
{
    // A folder, or a deletion on either side, leaves nothing to merge or to move aside: the rules
    // for a single server item at the path settle it.
    if (localChange.isFolder() || localChange.getChangeType() == Deleted || remoteChange.getChangeType() == Deleted)
        return handlePathConflict(localChange, remoteChange);

    LOG(INFO) << "Handled path conflict with multiple remote items - local: " << localChange
              << " remote: " << remoteChange;
    ChangeItemList result;
    if (isTwinWeak(localChange, remoteChange)) {
        mergeTwinFiles(localChange, remoteChange);
        return result;
    }
    ChangeSyncItem *twin = PathConflicts::findTwinAmongRemotes(
        remoteChange, remoteChanges, [&](const ChangeSyncItem &other) { return isTwinWeak(localChange, other); });
    if (twin) {
        mergeTwinFiles(localChange, *twin);
        twin->setVisited(true);
        result.addItem(remoteChange.clone());
        return result;
    }
    localChange.setVisited(true);
    return duplicateConflictedFile(localChange, remoteChange);
}

bool ReconcileChanges::isFirstSyncFileMultiPathConflict(const ChangeSyncItem &remoteChange,
                                                        const std::vector<ChangeSyncItem *> &remoteChanges) const
{
    return remoteChange.isFile() && remoteChanges.size() >= 2;
}

ChangeItemList ReconcileChanges::duplicateConflictedFile(ChangeSyncItem &localChange,
                                                         const ChangeSyncItem &remoteChange)
{
    assert(localChange.isFile() && remoteChange.isFile() && "items type should be File");
    const std::string path = localChange.getPath();
    LOG(INFO) << "Local file (GUID: " << localChange.getGuid() << ") and remote (GUID: " << remoteChange.getGuid()
              << ") has file path conflict: " << Obfuscator::filePath(path) << "; try to move local file";

    const std::string conflictPath = SyncUtils::generateNameForConflictItem(localChange);
    // The server's version is only let in once the local one is safe under the conflict name: a
    // rename that failed, or a name that could not be made, leaves both sides for the next refresh,
    // whatever may have appeared under the conflict name meanwhile.
    std::unique_ptr<LocalSyncItem> moved;
    if (!conflictPath.empty()
        && Corvane::FileSystem::renameFile(DiskPath::existing(path), DiskPath::forNew(conflictPath)))
        moved = LocalScanner::scanItem(conflictPath);

    ChangeItemList result;
    if (!moved) {
        LOG(ERROR) << "Unable to move conflicted local file: " << Obfuscator::filePath(path) << " --> "
                   << Obfuscator::filePath(conflictPath) << "; try again next sync";
        return result;
    }
    LOG(INFO) << "Local conflicted file was successfully moved: " << Obfuscator::filePath(path) << " --> "
              << Obfuscator::filePath(conflictPath);
    result.addItem(remoteChange.clone());
    result.addItem(ChangeItemUtils::createItem(Created, moved.get(), nullptr));
    return result;
}

} // namespace Sync
