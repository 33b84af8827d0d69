#include "sync/FolderMoveConflicts.h"

#include "common/utils/PathUtils.h"
#include "sync/PathReconstruction.h"
#include "sync/SyncItemUtils.h"

#include <map>
#include <set>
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
// the folder's own move, which carries the folder along wherever it goes. A folder moved on both
// sides leaves its content to its own pair.
bool sameFolderAndName(const ChangeSyncItem &local, const ChangeSyncItem &remote,
                       const std::set<std::string> &movedOnBoth)
{
    const std::string parent = local.getParentGuid();
    if (parent.empty() || parent != remote.getParentGuid() || movedOnBoth.count(parent))
        return false;
    if (local.getName() != remote.getName())
        return false;
    const CacheSyncItem *cached = local.getCacheItem();
    return cached && cached->getPath() != local.getPath();
}

} // namespace

std::vector<FolderMovePair> FolderMoveConflicts::movedOnBothSides(const std::vector<ChangeSyncItem *> &localMoved,
                                                                  const std::vector<ChangeSyncItem *> &remoteMoved)
{
    // Equal keys keep their insertion order, so the remote order holds within one guid.
    std::multimap<std::string, ChangeSyncItem *> remoteByGuid;
    for (ChangeSyncItem *remote : remoteMoved)
        remoteByGuid.emplace(remote->getGuid(), remote);
    std::set<std::string> movedOnBoth;
    for (const ChangeSyncItem *local : localMoved) {
        const std::string guid = local->getGuid();
        if (!guid.empty() && remoteByGuid.count(guid))
            movedOnBoth.insert(guid);
    }
    std::vector<FolderMovePair> pairs;
    for (ChangeSyncItem *local : localMoved) {
        const std::string guid = local->getGuid();
        // A folder the server has never seen shares nothing with another such folder.
        if (guid.empty())
            continue;
        const auto range = remoteByGuid.equal_range(guid);
        for (auto it = range.first; it != range.second; ++it) {
            const ChangeSyncItem &remote = *it->second;
            const bool samePlace
                = local->getPath() == remote.getPath() || sameFolderAndName(*local, remote, movedOnBoth);
            pairs.push_back({local, it->second, samePlace});
        }
    }
    return pairs;
}

} // namespace Sync
