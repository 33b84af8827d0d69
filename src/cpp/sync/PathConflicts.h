#pragma once

#include "sync/ChangeSyncItem.h"

#include <functional>
#include <ostream>
#include <vector>

namespace Sync {

// How a local and a remote change at one path, without a guid in common, are settled.
enum class PathConflictResolution {
    MovedWatchFolder,  // an old client's upload folder, moved into the root folder
    TwinFolders,       // one folder created on both sides
    UnhandledFolders,  // the local folder change wins, the remote one waits
    RemoteDeleted,     // the local file wins, the server's deletion is settled
    LocalDeleted,      // nothing is here: the server file comes down, the local change goes on
    TwinFiles,         // one file created on both sides
    ConflictCopy,      // the local file moves aside so that both versions survive
    FileAgainstFolder, // the local change wins, the remote one waits
};

std::ostream &operator<<(std::ostream &out, PathConflictResolution resolution);

// The rules of path conflicts, apart from their effects.
class PathConflicts
{
public:
    // The tests that need the reconcile's state come in as their answers: whether the local
    // folder is a moved watch folder, and whether the two changes are twins.
    static PathConflictResolution resolve(const ChangeSyncItem &localChange, const ChangeSyncItem &remoteChange,
                                          bool movedWatchFolder, bool twins);

    // Among the remote changes at the path, the first other file (another guid than the remote
    // change's) that is a twin of the local file; null when there is none.
    static ChangeSyncItem *findTwinAmongRemotes(const ChangeSyncItem &remoteChange,
                                                const std::vector<ChangeSyncItem *> &remoteChanges,
                                                const std::function<bool(const ChangeSyncItem &)> &isTwinOfLocal);
};

} // namespace Sync
