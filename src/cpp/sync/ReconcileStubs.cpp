// TEMPORARY STUBS, TO BE REPLACED: the folder-move, read-only-share and path-conflict passes of
// ReconcileChanges are written in their own sources; these placeholders only let the driver link
// and be tested until then. Delete this file when those sources arrive.
#include "sync/ReconcileChanges.h"

namespace Sync {

bool ReconcileChanges::processFolderMoveConflicts(ChangeItemList &, ChangeItemList &, const CacheItemList &)
{
    return true;
}

void ReconcileChanges::fixPathes(ChangeItemList &, ChangeItemList &, const CacheItemList &) {}

bool ReconcileChanges::isModificationInReadOnlyFolder(const ChangeSyncItem &) const
{
    return false;
}

ChangeItemList ReconcileChanges::handleModificatonInReadOnlyFolder(ChangeSyncItem &)
{
    return ChangeItemList();
}

ChangeItemList ReconcileChanges::handleModificatonOnReadOnlyItem(ChangeSyncItem &)
{
    return ChangeItemList();
}

// Leaves the local change to the local pass and drops the remote one for this refresh.
ChangeItemList ReconcileChanges::handlePathConflict(ChangeSyncItem &, const ChangeSyncItem &)
{
    return ChangeItemList();
}

ChangeItemList ReconcileChanges::handleFirstSyncFilePathConflict(ChangeSyncItem &, const ChangeSyncItem &,
                                                                 const std::vector<ChangeSyncItem *> &)
{
    return ChangeItemList();
}

bool ReconcileChanges::isFirstSyncFileMultiPathConflict(const ChangeSyncItem &remoteChange,
                                                        const std::vector<ChangeSyncItem *> &remoteChangesAtPath) const
{
    return remoteChange.isFile() && remoteChangesAtPath.size() >= 2;
}

ChangeItemList ReconcileChanges::duplicateConflictedFile(ChangeSyncItem &, const ChangeSyncItem &)
{
    return ChangeItemList();
}

} // namespace Sync
