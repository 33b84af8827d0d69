/*
 * Recognises local changes that touch a read-only shared folder and picks how each is to be
 * handled. isModificationInReadOnlyFolder is the filter; resolve chooses the outcome without
 * repeating that test, so it expects a change that has passed it. Nothing is carried out here: the
 * result is only a value for the caller to act on.
 */
#include "sync/ReadOnlyFolderRules.h"

#include "sync/SharedFolderHelper.h"

namespace Sync {

std::ostream &operator<<(std::ostream &out, ReadOnlyModification modification)
{
    switch (modification) {
    case ReadOnlyModification::PropagateMovedOut:
        return out << "PropagateMovedOut";
    case ReadOnlyModification::KeepLocalOnly:
        return out << "KeepLocalOnly";
    case ReadOnlyModification::Restore:
        return out << "Restore";
    case ReadOnlyModification::RestoreWithoutCache:
        return out << "RestoreWithoutCache";
    case ReadOnlyModification::ExcludeNew:
        return out << "ExcludeNew";
    case ReadOnlyModification::BackupAndRestore:
        return out << "BackupAndRestore";
    case ReadOnlyModification::Unhandled:
        return out << "Unhandled";
    }
    // Reached only by a value outside the named ones, which is printed as its number.
    return out << "ReadOnlyModification(" << int(modification) << ")";
}

bool ReadOnlyFolderRules::isModificationInReadOnlyFolder(const ChangeSyncItem &change,
                                                         const SharedFolderHelper *sharedFolders)
{
    if (!sharedFolders || change.getChangeDesc().location != Local)
        return false;
    const CacheSyncItem *cached = change.getCacheItem();
    // The cached path matters when an item left the folder: cached at /ro/a and now at /my/a, it
    // still counts, though its present path is writable.
    if (change.getChangeType() == Modified && cached && sharedFolders->belongsToReadOnlyFolder(cached->getPath()))
        return true;
    return sharedFolders->belongsToReadOnlyFolder(change.getPath());
}

// Tells the caller whether resolve will look at locallyMoved at all; for other changes that
// argument has no effect.
bool ReadOnlyFolderRules::needsLocallyMoved(const ChangeSyncItem &change)
{
    const CacheSyncItem *cached = change.getCacheItem();
    return cached && cached->getGuid().empty();
}

ReadOnlyModification ReadOnlyFolderRules::resolve(const ChangeSyncItem &change, const SharedFolderHelper *sharedFolders,
                                                  bool locallyMoved)
{
    // Comes before the change type, so even a deletion of an item cached without a guid ends as
    // KeepLocalOnly or PropagateMovedOut, not as a restore.
    if (needsLocallyMoved(change)) {
        // All three conditions are needed; with no folder helper the destination cannot be
        // checked, and the item stays local.
        if (locallyMoved && sharedFolders && !sharedFolders->belongsToReadOnlyFolder(change.getPath()))
            return ReadOnlyModification::PropagateMovedOut;
        return ReadOnlyModification::KeepLocalOnly;
    }
    switch (change.getChangeType()) {
    case Deleted:
        return change.getCacheItem() ? ReadOnlyModification::Restore : ReadOnlyModification::RestoreWithoutCache;
    case Created:
        return ReadOnlyModification::ExcludeNew;
    case Modified:
        return ReadOnlyModification::BackupAndRestore;
    default:
        return ReadOnlyModification::Unhandled;
    }
}

} // namespace Sync
