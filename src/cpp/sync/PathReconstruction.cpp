#include "sync/PathReconstruction.h"

#include "common/utils/Obfuscator.h"
#include "common/utils/PathUtils.h"

#include <easylogging++.h>

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace Sync {
namespace PathReconstruction {

namespace {

// Every level adds at least two bytes ("/" and a name), so a deeper chain spells a path longer
// than any path the file system takes (PATH_MAX, 4096); walking it would only cost memory, as
// every folder of the chain keeps its own path.
constexpr size_t maxChainLength = 2048;

CacheSyncItem *findFolder(const GuidItemList &folders, const std::string &guid)
{
    const auto it = folders.find(guid);
    return it == folders.end() ? nullptr : it->second;
}

std::string magicFolderGuid(const GuidItemList &folders)
{
    for (const auto &entry : folders) {
        if (entry.second && entry.second->isMagic())
            return entry.first;
    }
    return std::string();
}

// Maps a parentless folder onto the first watch folder of its server name; empty when none.
std::string mapWatchFolder(CacheSyncItem &item, GuidItemList &remoteFolders, const std::string &rootPath,
                           std::vector<WatchFolder> &watchFolders)
{
    if (watchFolders.empty() || !item.isFolder())
        return std::string();
    const auto match = std::find_if(watchFolders.begin(), watchFolders.end(),
                                    [&](const WatchFolder &folder) { return folder.serverName == item.getName(); });
    if (match == watchFolders.end() || !isSafeName(match->localName))
        return std::string();
    const WatchFolder used = *match;
    LOG(INFO) << "Handle folder without parent as watch folder: " << used;
    if (used.localName != used.serverName)
        item.setName(used.localName);
    item.setParentGuid(magicFolderGuid(remoteFolders));
    watchFolders.erase(std::remove(watchFolders.begin(), watchFolders.end(), used), watchFolders.end());
    return rootPath + "/" + item.getName();
}

// The cached folders by guid, made when first asked for: most refreshes never need it.
class CachedFoldersByGuid
{
public:
    explicit CachedFoldersByGuid(const CacheItemList &cache)
        : m_cache(cache)
    {
    }
    const CacheSyncItem *find(const std::string &guid)
    {
        if (guid.empty())
            return nullptr;
        if (!m_made) {
            for (const auto &entry : m_cache) {
                if (entry.second && entry.second->isFolder() && !entry.second->getGuid().empty())
                    m_folders.emplace(entry.second->getGuid(), entry.second.get());
            }
            m_made = true;
        }
        const auto it = m_folders.find(guid);
        return it == m_folders.end() ? nullptr : it->second;
    }

private:
    const CacheItemList &m_cache;
    std::unordered_map<std::string, const CacheSyncItem *> m_folders;
    bool m_made = false;
};

// The cached folder at a local path below a folder moved here, found where the cache has the
// moved folder; null when no folder above moved or the cache knows nothing there.
const CacheSyncItem *cachedBeforeMoves(const std::string &path, const ChangeItemList &changes,
                                       const CacheItemList &cache)
{
    for (std::string above = PathUtils::getParentPath(path); !above.empty();) {
        for (const ChangeSyncItem *moved : changes.getItemsByPath(above)) {
            const CacheSyncItem *was = moved && moved->isFolder() ? moved->getCacheItem() : nullptr;
            if (was && moved->getChangeType() == Modified && was->getPath() != above) {
                const CacheSyncItem *cached = cache.getItem(was->getPath() + path.substr(above.size()));
                return cached && cached->isFolder() && !cached->isMagic() ? cached : nullptr;
            }
        }
        const std::string next = PathUtils::getParentPath(above);
        if (next == above)
            break;
        above = next;
    }
    return nullptr;
}

// The chain above a change, from the folders the change list and the cache know at each level
// of its path.
PathSegments getItemsParentGuid(const ChangeSyncItem &change, const ChangeItemList &changes,
                                const CacheItemList &cache, CachedFoldersByGuid *byGuid = nullptr)
{
    PathSegments chain;
    const std::string path = change.getPath();
    std::string parent = PathUtils::getParentPath(path);
    if (parent == path) {
        LOG(ERROR) << "getItemsParentGuid" << ": Parent path is same as item path, is it drive root? "
                   << Obfuscator::filePath(path);
        return chain;
    }
    // A deleted item's path is its recorded one, so the folders above it are the recorded ones:
    // a new folder that took the name of one that moved away is not its folder.
    const bool recordedPath = change.getChangeType() == Deleted;
    // A server path names the server's folders: the folder at each level is the parent of the
    // one below, as far as the changes and the cache tell it.
    const bool serverPath = change.getChangeDesc().location == Remote;
    std::string expected = serverPath ? change.getParentGuid() : std::string();
    while (!parent.empty()) {
        PathSegment segment;
        std::string above;
        const CacheSyncItem *recorded = recordedPath ? cache.getItem(parent) : nullptr;
        for (const ChangeSyncItem *atParent : changes.getItemsByPath(parent)) {
            if (recorded && atParent && atParent->getGuid() != recorded->getGuid())
                continue;
            if (atParent && atParent->isFolder()
                && (atParent->getChangeType() == Modified || atParent->getChangeType() == Created)) {
                segment.name = atParent->getName();
                segment.guid = atParent->getGuid();
                above = atParent->getParentGuid();
            }
        }
        if (segment.guid.empty()) {
            if (const CacheSyncItem *cached = cache.getItem(parent)) {
                if (cached->isMagic()) {
                    chain.push_back({cached->getPath(), cached->getGuid(), true});
                    return chain;
                }
                segment.name = cached->getName();
                segment.guid = cached->getGuid();
                above = cached->getParentGuid();
            } else if (const CacheSyncItem *before = serverPath ? nullptr : cachedBeforeMoves(parent, changes, cache)) {
                // Below a folder moved here, the cache knows the level by the path it had
                // before: a folder the server moves or renames there is still this one.
                segment.name = parent.substr(parent.rfind('/') + 1);
                segment.guid = before->getGuid();
            } else if (serverPath && !expected.empty()) {
                // Under its server path, the folder the server put it in may be known by its
                // old path only (moved here, renamed there, or a folder above it renamed
                // there): it is still the item's folder, and its parent the one above.
                segment.name = parent.substr(parent.rfind('/') + 1);
                segment.guid = expected;
                if (const CacheSyncItem *known = byGuid ? byGuid->find(expected) : nullptr)
                    above = known->getParentGuid();
            } else {
                LOG(WARNING) << "getItemsParentGuid" << ": no parent in cache " << Obfuscator::filePath(parent);
            }
        }
        expected = serverPath ? above : std::string();
        // A level nobody knows still has its name in the path; leaving it out would move
        // everything below it one level up.
        if (segment.name.empty() && segment.guid.empty())
            segment.name = parent.substr(parent.rfind('/') + 1);
        chain.push_back(std::move(segment));

        const std::string next = PathUtils::getParentPath(parent);
        if (next == parent) {
            LOG(ERROR) << "getItemsParentGuid" << ": Possible missing root folder, parent path not changed: "
                       << Obfuscator::filePath(path);
            return chain;
        }
        parent = next;
    }
    // The root folder is not known: the path still starts at "/".
    chain.push_back({std::string(), std::string(), true});
    return chain;
}

// Moved folders by guid, the first of each guid; a folder without a guid stands for nothing.
std::unordered_map<std::string, size_t> indexByGuid(const std::vector<ChangeChain> &movedFolders)
{
    std::unordered_map<std::string, size_t> index;
    for (size_t i = 0; i < movedFolders.size(); ++i) {
        const ChangeSyncItem *folder = movedFolders[i].first;
        const std::string guid = folder ? folder->getGuid() : std::string();
        if (!guid.empty())
            index.emplace(guid, i);
    }
    return index;
}

// Follows each moved folder of the chain to its chain, one after the other rather than by
// recursion; each moved folder is followed once at most, so moves that point at each other
// end. Sets circular when one was met again.
PathSegments resolveChain(const ChangeChain &item, const std::vector<ChangeChain> &movedFolders,
                          const std::unordered_map<std::string, size_t> &index, bool &circular)
{
    circular = false;
    PathSegments resolved;
    std::unordered_set<std::string> followed;
    if (item.first && !item.first->getGuid().empty())
        followed.insert(item.first->getGuid());
    const PathSegments *chain = &item.second;
    for (size_t i = 0; i < chain->size();) {
        const PathSegment &segment = (*chain)[i];
        const auto moved = segment.guid.empty() ? index.end() : index.find(segment.guid);
        if (moved == index.end() || !movedFolders[moved->second].first || followed.count(segment.guid)) {
            if (moved != index.end())
                circular = true;
            resolved.push_back(segment);
            ++i;
            continue;
        }
        const ChangeChain &folder = movedFolders[moved->second];
        resolved.push_back({folder.first->getName(), segment.guid, false});
        followed.insert(segment.guid);
        chain = &folder.second;
        i = 0;
    }
    return resolved;
}

// Sets the change's new path from its chain, resolved against the moved folders. A chain that
// cannot be trusted leaves the change where it is.
void placeChange(ChangeSyncItem &change, const PathSegments &chain, const std::vector<ChangeChain> &movedFolders,
                 const std::unordered_map<std::string, size_t> &index, const char *what)
{
    const std::string current = change.getPath();
    const std::string name = change.getName();
    std::string newPath = current;
    if (!chain.empty()) {
        bool circular = false;
        const PathSegments resolved = resolveChain({&change, chain}, movedFolders, index, circular);
        const bool safe = isSafeName(name) && std::all_of(resolved.begin(), resolved.end(), [](const PathSegment &s) {
                              return s.root || isSafeName(s.name);
                          });
        if (circular) {
            LOG(WARNING) << "rebuildPathesForChangeItems" << ": folder moves lead into each other above "
                         << Obfuscator::filePath(current) << ", the path stays";
        } else if (!safe) {
            LOG(ERROR) << "rebuildPathesForChangeItems" << ": a name above " << Obfuscator::filePath(current)
                       << " is no path component, the path stays";
        } else {
            newPath = segmentsToPath(resolved) + "/" + name;
        }
    }
    change.setNewPath(newPath);
    LOG(INFO) << what << Obfuscator::filePath(name) << " segments: " << Obfuscator::filePath(change.getPath());
    change.setVisited(true);
}

} // namespace

void rebuildPathesForChangeItems(const std::vector<ChangeSyncItem *> &localMovedFolders,
                                 const std::vector<ChangeSyncItem *> &remoteMovedFolders,
                                 ChangeItemList &localChanges, ChangeItemList &remoteChanges,
                                 const CacheItemList &cache)
{
    CachedFoldersByGuid byGuid(cache);
    std::vector<ChangeChain> moved;
    moved.reserve(localMovedFolders.size() + remoteMovedFolders.size());
    for (ChangeSyncItem *folder : localMovedFolders) {
        if (folder)
            moved.emplace_back(folder, getItemsParentGuid(*folder, localChanges, cache, &byGuid));
    }
    for (ChangeSyncItem *folder : remoteMovedFolders) {
        if (folder)
            moved.emplace_back(folder, getItemsParentGuid(*folder, remoteChanges, cache, &byGuid));
    }
    const std::unordered_map<std::string, size_t> index = indexByGuid(moved);

    for (const ChangeChain &folder : moved)
        placeChange(*folder.first, folder.second, moved, index, "MOVED folder ");
    for (ChangeItemList *changes : {&localChanges, &remoteChanges}) {
        for (ChangeSyncItem *change : changes->getItems()) {
            if (change && !change->isVisited())
                placeChange(*change, getItemsParentGuid(*change, *changes, cache, &byGuid), moved, index,
                            "MOVED item ");
        }
    }
}

bool hasCircularMove(const ChangeSyncItem &folder, const std::vector<ChangeSyncItem *> &movedFolders,
                     const ChangeItemList &changes, const CacheItemList &cache)
{
    // Folders without a guid, and levels known only by their name, carry an empty guid; that
    // they match says nothing.
    const std::string guid = folder.getGuid();
    if (guid.empty())
        return false;
    for (const ChangeSyncItem *moved : movedFolders) {
        if (!moved)
            continue;
        for (const PathSegment &segment : getItemsParentGuid(*moved, changes, cache)) {
            if (segment.guid == guid) {
                LOG(WARNING) << "Circular folder move detected, folder with guid: " << guid << " is parent of itself";
                return true;
            }
        }
    }
    return false;
}

PathSegments getItemPathSegment(const ChangeChain &item, const std::vector<ChangeChain> &movedFolders)
{
    bool circular = false;
    return resolveChain(item, movedFolders, indexByGuid(movedFolders), circular);
}

std::string segmentsToPath(const PathSegments &chain)
{
    std::string path;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        if (it != chain.rbegin())
            path += '/';
        path += it->name;
    }
    return path;
}

bool isSafeName(const std::string &name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos
           && name.find('\0') == std::string::npos;
}

RemoteItemPath resolveRemoteItemPath(CacheSyncItem &item, GuidItemList &remoteFolders, GuidItemList &cachedFolders,
                                     const std::string &rootPath, std::vector<WatchFolder> &watchFolders)
{
    // Walk up the parent chain (iteratively: the server decides how deep it is) until an item
    // whose path is known by itself; then spell the path out on the way down.
    std::vector<CacheSyncItem *> chain{&item};
    std::unordered_set<const CacheSyncItem *> seen{&item};
    std::unordered_set<const CacheSyncItem *> remote;
    std::string base;
    for (;;) {
        CacheSyncItem &current = *chain.back();
        if (current.isMagic()) {
            if (&current == &item || remote.count(&current))
                current.setPath(rootPath);
            base = rootPath;
            break;
        }
        const std::string parentGuid = current.getParentGuid();
        if (parentGuid.empty()) {
            if (!current.getPath().empty()) {
                base = current.getPath();
                break;
            }
            // Cached folders stay as the cache has them.
            if (&current == &item || remote.count(&current))
                base = mapWatchFolder(current, remoteFolders, rootPath, watchFolders);
            if (base.empty()) {
                LOG(INFO) << "parent guid empty for item: " << Obfuscator::filePath(current.getName())
                          << " (guid: " << current.getGuid() << ")";
                return {};
            }
            if (remote.count(&current))
                current.setPath(base);
            break;
        }
        CacheSyncItem *parent = findFolder(remoteFolders, parentGuid);
        const bool parentIsRemote = parent != nullptr;
        if (!parent)
            parent = findFolder(cachedFolders, parentGuid);
        if (!parent)
            return {};
        if (chain.size() >= maxChainLength) {
            LOG(ERROR) << "getRemoteItemPath" << ": the parent chain of item " << item.getGuid() << " is deeper than "
                       << maxChainLength << " folders";
            return {std::string(), true};
        }
        if (!seen.insert(parent).second) {
            LOG(ERROR) << "getRemoteItemPath" << ": the parent chain of item " << item.getGuid()
                       << " leads back into itself at folder " << parentGuid;
            return {std::string(), true};
        }
        if (parentIsRemote)
            remote.insert(parent);
        chain.push_back(parent);
    }

    // chain.back() is the item that gave the base; the others each add their name.
    std::string path = base;
    for (size_t i = chain.size() - 1; i-- > 0;) {
        CacheSyncItem &level = *chain[i];
        if (!isSafeName(level.getName())) {
            LOG(ERROR) << "getRemoteItemPath" << ": refusing the name of item " << level.getGuid()
                       << " as a path component: " << Obfuscator::filePath(level.getName());
            return {std::string(), true};
        }
        path += "/" + level.getName();
        if (i > 0 && remote.count(&level))
            level.setPath(path);
    }
    return {path, false};
}

std::string getRemoteItemPath(CacheSyncItem &item, GuidItemList &remoteFolders, GuidItemList &cachedFolders,
                              const std::string &rootPath, std::vector<WatchFolder> &watchFolders)
{
    return resolveRemoteItemPath(item, remoteFolders, cachedFolders, rootPath, watchFolders).path;
}

} // namespace PathReconstruction
} // namespace Sync
