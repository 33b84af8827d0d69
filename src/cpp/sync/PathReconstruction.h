#pragma once

#include "sync/CacheSyncItem.h"
#include "sync/SyncItemMap.h"
#include "sync/WatchFolder.h"

#include <map>
#include <string>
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

} // namespace PathReconstruction
} // namespace Sync
