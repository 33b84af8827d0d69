#pragma once

#include "sync/SyncItemLists.h"

#include <vector>

namespace Sync {

// One folder moved on both sides.
struct FolderMovePair
{
    ChangeSyncItem *local = nullptr;
    ChangeSyncItem *remote = nullptr;
    // Both sides moved it to one place: the same path, or one folder under one name where only
    // one side moved that folder.
    bool samePlace = false;
};

// The rules of folder moves on both sides, apart from their effects.
class FolderMoveConflicts
{
public:
    // Every local folder change of type Modified, whatever changed, in list order.
    static std::vector<ChangeSyncItem *> locallyMovedFolders(const ChangeItemList &localChanges);
    // Every remote folder change of type Modified whose name, path or parent differ from the cache.
    static std::vector<ChangeSyncItem *> remotelyMovedFolders(const ChangeItemList &remoteChanges);
    // Applying both sides' moves would put the local folder inside itself: the server moved a
    // folder below it, and locally it went below that same folder. A folder only renamed while the
    // server moved another folder into it makes no cycle.
    static bool isCircularMove(const ChangeSyncItem &localMoved, const std::vector<ChangeSyncItem *> &remoteMoved,
                               const ChangeItemList &remoteChanges, const CacheItemList &cacheItems);
    // The pairs with one guid, local order first, then remote order.
    static std::vector<FolderMovePair> movedOnBothSides(const std::vector<ChangeSyncItem *> &localMoved,
                                                        const std::vector<ChangeSyncItem *> &remoteMoved);
};

} // namespace Sync
