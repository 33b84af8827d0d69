#include "sync/PathReconstruction.h"

#include "common/utils/Obfuscator.h"

#include <easylogging++.h>

#include <algorithm>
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

} // namespace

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
