/*
 * Picks the settlement for a local and a remote change at one path and carries none of it out. The
 * choice rests on the item types and change types, plus two answers the caller has worked out
 * beforehand. A separate search looks through the remote changes for another file that matches the
 * local one, leaving the matching test to the caller. Neither keeps any state.
 */
#include "sync/PathConflicts.h"

namespace Sync {

std::ostream &operator<<(std::ostream &out, PathConflictResolution resolution)
{
    switch (resolution) {
    case PathConflictResolution::MovedWatchFolder:
        return out << "MovedWatchFolder";
    case PathConflictResolution::TwinFolders:
        return out << "TwinFolders";
    case PathConflictResolution::UnhandledFolders:
        return out << "UnhandledFolders";
    case PathConflictResolution::RemoteDeleted:
        return out << "RemoteDeleted";
    case PathConflictResolution::LocalDeleted:
        return out << "LocalDeleted";
    case PathConflictResolution::TwinFiles:
        return out << "TwinFiles";
    case PathConflictResolution::ConflictCopy:
        return out << "ConflictCopy";
    case PathConflictResolution::FileAgainstFolder:
        return out << "FileAgainstFolder";
    }
    // Reached only by a value outside the enumeration: 8 prints as "PathConflictResolution(8)".
    return out << "PathConflictResolution(" << int(resolution) << ")";
}

PathConflictResolution PathConflicts::resolve(const ChangeSyncItem &localChange, const ChangeSyncItem &remoteChange,
                                              bool movedWatchFolder, bool twins)
{
    // One side that is not a creation is enough to leave two folders unhandled. The twins answer
    // is not consulted for folders.
    if (localChange.isFolder() && remoteChange.isFolder()) {
        if (localChange.getChangeType() != Created || remoteChange.getChangeType() != Created)
            return PathConflictResolution::UnhandledFolders;
        return movedWatchFolder ? PathConflictResolution::MovedWatchFolder : PathConflictResolution::TwinFolders;
    }
    if (!localChange.isFile() || !remoteChange.isFile())
        return PathConflictResolution::FileAgainstFolder;
    // Asked before the local change type, so a file deleted on both sides gives RemoteDeleted.
    if (remoteChange.getChangeType() == Deleted)
        return PathConflictResolution::RemoteDeleted;
    // A file to be fetched again is not here either: nothing is in the way to move aside.
    if (localChange.getChangeType() == Deleted || localChange.getChangeType() == ReDownload)
        return PathConflictResolution::LocalDeleted;
    // Both files still have content to settle here, so without a match the local one has to make
    // room.
    return twins ? PathConflictResolution::TwinFiles : PathConflictResolution::ConflictCopy;
}

ChangeSyncItem *PathConflicts::findTwinAmongRemotes(const ChangeSyncItem &remoteChange,
                                                    const std::vector<ChangeSyncItem *> &remoteChanges,
                                                    const std::function<bool(const ChangeSyncItem &)> &isTwinOfLocal)
{
    const std::string guid = remoteChange.getGuid();
    for (ChangeSyncItem *other : remoteChanges) {
        // The guid test keeps the remote change from being found as its own twin. The caller's
        // test comes last, so it runs only for files under another guid and never on a null entry.
        if (other && other->getGuid() != guid && other->isFile() && isTwinOfLocal(*other))
            return other;
    }
    return nullptr;
}

} // namespace Sync
