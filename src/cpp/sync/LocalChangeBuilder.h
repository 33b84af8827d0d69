#pragma once

#include "sync/SyncItemLists.h"

#include <set>
#include <string>
#include <vector>

namespace Sync {

// Whether the path is one of the folders or lies below one of them.
bool isDisabled(const std::string &path, const std::vector<std::string> &folders);

// Tells what changed on the local disk since the last refresh by comparing the local scan with
// the cache: unchanged, modified, moved or renamed, new and vanished items, and items inside
// folders that selective sync switched off.
//
// A symbolic link is no item of either side: it holds its path (PathsHeldByLinks), so no change
// is made of it, and what the cache holds at or below it stays as it is. A vanished item becomes
// a deletion only when the scan read the folder that should hold it and the item is not on disk:
// nothing is deleted below a folder the scan could not read, and a file still on disk that the
// scan's filters left out is recorded as excluded instead.
class LocalChangeBuilder
{
public:
    LocalChangeBuilder() = default;

    // Sets the visited flag of every local and cache item it pairs. The re-enabled folders are
    // not consulted: the cache already marks their content for download.
    ChangeItemList build(LocalItemList &localItems, CacheItemList &cacheItems,
                         const std::vector<std::string> &reenabledFolders,
                         const std::vector<std::string> &disabledFolders) const;

private:
    struct Context;

    void pairSamePaths(Context &context) const;
    void unpairPassedOnFolders(Context &context) const;
    void pairMoves(Context &context) const;
    void pairBelowMovedFolders(Context &context) const;
    void addNewItems(Context &context) const;
    void addVanishedItems(Context &context) const;

    ChangeType reconcileItem(const LocalSyncItem &local, const CacheSyncItem &cache,
                             const std::vector<std::string> &disabledFolders) const;
    bool extensionChanged(const LocalSyncItem &local, const CacheSyncItem &cache) const;
    bool onlyParentWasMoved(const Context &context, const LocalSyncItem &local, const CacheSyncItem &cache) const;
    std::string getParentGuid(const Context &context, const std::string &path) const;
    std::string placeAfterMovesHere(const Context &context, const std::string &recorded) const;
    bool isUnderReadFolder(const Context &context, const std::string &path) const;
    bool leftWithItsFolder(const Context &context, const CacheSyncItem &cache) const;
    // A folder record at or above the path's parent is one left out here.
    bool belowFolderLeftOut(const Context &context, const std::string &path) const;
    bool isBelowUnknownEntry(Context &context, const std::string &path) const;
    void addChange(Context &context, std::unique_ptr<ChangeSyncItem> change) const;
};

} // namespace Sync
