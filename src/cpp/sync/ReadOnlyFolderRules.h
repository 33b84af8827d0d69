#pragma once

#include "sync/ChangeSyncItem.h"

#include <ostream>

namespace Sync {

class SharedFolderHelper;

// What becomes of a local change made inside a read-only share.
enum class ReadOnlyModification {
    PropagateMovedOut,   // known only to the cache, moved out of the share: an ordinary change
    KeepLocalOnly,       // known only to the cache: recorded as excluded, nothing sent
    Restore,             // deleted: the server's version comes back
    RestoreWithoutCache, // deleted, with no cache record to restore from
    ExcludeNew,          // created: stays local, recorded as excluded
    BackupAndRestore,    // changed or moved: the local version is kept aside, the server's comes back
    Unhandled,
};

std::ostream &operator<<(std::ostream &out, ReadOnlyModification modification);

// The read-only share rules, apart from their effects.
class ReadOnlyFolderRules
{
public:
    // A local change inside a read-only share, or one that moves an item out of one. Never with
    // no share rules.
    static bool isModificationInReadOnlyFolder(const ChangeSyncItem &change, const SharedFolderHelper *sharedFolders);

    // locallyMoved: the change moved the item away from its cached place (asked only of items the
    // cache knows without a guid).
    static ReadOnlyModification resolve(const ChangeSyncItem &change, const SharedFolderHelper *sharedFolders,
                                        bool locallyMoved);

    // Whether resolve needs to know if the change moved the item.
    static bool needsLocallyMoved(const ChangeSyncItem &change);
};

} // namespace Sync
