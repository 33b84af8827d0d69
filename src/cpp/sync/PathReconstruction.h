#pragma once

#include "sync/CacheSyncItem.h"
#include "sync/SyncItemLists.h"
#include "sync/SyncItemMap.h"
#include "sync/WatchFolder.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace Sync {
namespace PathReconstruction {

// Folders by guid; the items stay their list's.
using GuidItemList = std::map<std::string, CacheSyncItem *>;

// Every folder of the list, in path order, under its guid; a later folder replaces an earlier one.
template<class T, bool ManyPerPath>
GuidItemList convertToGuidFolderList(const SyncItemMap<T, ManyPerPath> &items)
{
    GuidItemList folders;
    for (const auto &entry : items) {
        if (entry.second && entry.second->isFolder())
            folders[entry.second->getGuid()] = entry.second.get();
    }
    return folders;
}

// Whether a name the server sent may become one component of a local path: not empty, not "."
// or "..", no "/" and no NUL.
bool isSafeName(const std::string &name);

struct RemoteItemPath
{
    // Empty when the path cannot be built.
    std::string path;
    // The chain holds a name that is no safe path component, leads back into itself, or is too
    // deep for any path: the server's data cannot be placed, which is not the same as a parent
    // that is simply unknown.
    bool refused = false;
};

// The local path of a remote item below the root folder, built from its parent chain through
// the folders of this run and the cached folders. Sets the root path on the magic root folder,
// the built paths on the remote folders of the chain, and maps a parentless folder named like a
// watch folder's server name onto that watch folder (renamed to its local name, parented to the
// magic root folder), consuming the watch folder.
RemoteItemPath resolveRemoteItemPath(CacheSyncItem &item, GuidItemList &remoteFolders, GuidItemList &cachedFolders,
                                     const std::string &rootPath, std::vector<WatchFolder> &watchFolders);

// The same, as a path only.
std::string getRemoteItemPath(CacheSyncItem &item, GuidItemList &remoteFolders, GuidItemList &cachedFolders,
                              const std::string &rootPath, std::vector<WatchFolder> &watchFolders);

// One level of a parent chain.
struct PathSegment
{
    std::string name;
    // Empty for a level only the path itself tells of: it stands for no folder.
    std::string guid;
    // The top of the chain: the magic root folder, named by the root path, or, for a chain
    // that does not reach it, what lies above the known levels.
    bool root = false;
};

// The levels above an item, from its nearest parent up to the top.
using PathSegments = std::vector<PathSegment>;
// A change with the chain above it.
using ChangeChain = std::pair<ChangeSyncItem *, PathSegments>;

// Gives every change of both lists the path it will have once the folder moves of both sides
// are applied, and marks it visited. The lists are not re-keyed here.
void rebuildPathesForChangeItems(const std::vector<ChangeSyncItem *> &localMovedFolders,
                                 const std::vector<ChangeSyncItem *> &remoteMovedFolders,
                                 ChangeItemList &localChanges, ChangeItemList &remoteChanges,
                                 const CacheItemList &cache);

// Whether one of the moved folders would end up below the folder, as its chain in the change
// list and the cache says: applying both moves would make the folder its own ancestor.
bool hasCircularMove(const ChangeSyncItem &folder, const std::vector<ChangeSyncItem *> &movedFolders,
                     const ChangeItemList &changes, const CacheItemList &cache);

// The item's chain with every level below a moved folder taken from where that folder moved.
// A moved folder met again while its own place is being resolved is taken as it stands.
PathSegments getItemPathSegment(const ChangeChain &item, const std::vector<ChangeChain> &movedFolders);

// The names from the top of the chain down, joined by "/".
std::string segmentsToPath(const PathSegments &chain);

} // namespace PathReconstruction
} // namespace Sync
