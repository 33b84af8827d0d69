#include "sync/FolderMoveConflicts.h"

#include "common/utils/PathUtils.h"
#include "sync/PathReconstruction.h"
#include "sync/SyncItemUtils.h"

#include <algorithm>
#include <map>
#include <string>

namespace Sync {

std::vector<ChangeSyncItem *> FolderMoveConflicts::locallyMovedFolders(const ChangeItemList &localChanges)
{
    std::vector<ChangeSyncItem *> moved;
    for (ChangeSyncItem *change : localChanges.getItems()) {
        if (change && change->getChangeType() == Modified && change->isFolder())
            moved.push_back(change);
    }
    return moved;
}

std::vector<ChangeSyncItem *> FolderMoveConflicts::remotelyMovedFolders(const ChangeItemList &remoteChanges)
{
    std::vector<ChangeSyncItem *> moved;
    for (ChangeSyncItem *change : remoteChanges.getItems()) {
        if (change && change->getChangeType() == Modified && change->isFolder()
            && SyncItemUtils::isRemotelyMoved(*change))
            moved.push_back(change);
    }
    return moved;
}

bool FolderMoveConflicts::isCircularMove(const ChangeSyncItem &localMoved,
                                         const std::vector<ChangeSyncItem *> &remoteMoved,
                                         const ChangeItemList &remoteChanges, const CacheItemList &cacheItems)
{
    for (ChangeSyncItem *remote : remoteMoved) {
        const CacheSyncItem *cached = remote->getCacheItem();
        if (!cached || !PathUtils::isParentAndChild(cached->getPath(), localMoved.getPath()))
            continue;
        if (PathReconstruction::hasCircularMove(localMoved, {remote}, remoteChanges, cacheItems))
            return true;
    }
    return false;
}

namespace {

// Both sides put the folder into one folder under one name, while that folder moved on one side
// only (B moved P into Q; the server moved P into Q too and renamed Q to W): the paths differ by
// that folder's own move, which carries it along. Below a folder moved on both sides to two
// places, each side keeps its own copy of the tree, so nothing there is taken as one place.
bool sameFolderAndName(const ChangeSyncItem &local, const ChangeSyncItem &remote,
                       const std::vector<FolderMovePair> &apart)
{
    const std::string parent = local.getParentGuid();
    if (parent.empty() || parent != remote.getParentGuid() || local.getName() != remote.getName())
        return false;
    const CacheSyncItem *cached = local.getCacheItem();
    if (!cached || cached->getPath() == local.getPath())
        return false;
    return std::none_of(apart.begin(), apart.end(), [&](const FolderMovePair &pair) {
        return PathUtils::isParentAndChild(pair.local->getPath(), local.getPath())
               || PathUtils::isParentAndChild(pair.remote->getPath(), remote.getPath());
    });
}

} // namespace

std::vector<FolderMovePair> FolderMoveConflicts::movedOnBothSides(const std::vector<ChangeSyncItem *> &localMoved,
                                                                  const std::vector<ChangeSyncItem *> &remoteMoved)
{
    // Equal keys keep their insertion order, so the remote order holds within one guid.
    std::multimap<std::string, ChangeSyncItem *> remoteByGuid;
    for (ChangeSyncItem *remote : remoteMoved)
        remoteByGuid.emplace(remote->getGuid(), remote);
    std::vector<FolderMovePair> pairs;
    for (ChangeSyncItem *local : localMoved) {
        const std::string guid = local->getGuid();
        // A folder the server has never seen shares nothing with another such folder.
        if (guid.empty())
            continue;
        const auto range = remoteByGuid.equal_range(guid);
        for (auto it = range.first; it != range.second; ++it)
            pairs.push_back({local, it->second, local->getPath() == it->second->getPath()});
    }
    std::vector<FolderMovePair> apart;
    for (const FolderMovePair &pair : pairs) {
        if (!pair.samePlace)
            apart.push_back(pair);
    }
    for (FolderMovePair &pair : pairs) {
        if (!pair.samePlace)
            pair.samePlace = sameFolderAndName(*pair.local, *pair.remote, apart);
    }
    return pairs;
}

} // namespace Sync
