/*
 * Gathers the decisions that several sync steps share: which folders are shared or disabled, which
 * source takes an item, whether an error ends the run, which item came first and what a clashing
 * item is called. The folder queries read the change lists together with the cache. The naming
 * functions build on each other: a download's destination falls back to a conflict name, which is
 * tried against the disk and the caller's own check until one is free. Nothing is kept between
 * calls, and failure to find a name is reported as an empty string.
 */
#include "sync/SyncUtils.h"

#include "common/orvium/store/FileSystemStoreInterface.h"
#include "common/orvium/store/OVFolderItemInfo.h"
#include "common/orvium/store/OVSyncableItem.h"
#include "common/spdm/AbstractSyncConfig.h"
#include "common/utils/FileSystemOS.h"
#include "common/utils/Obfuscator.h"
#include "common/utils/PathUtils.h"
#include "sync/DiskPath.h"
#include "sync/PathReconstruction.h"

#include <easylogging++.h>

#include <algorithm>
#include <cctype>
#include <ctime>
#include <unordered_set>

namespace Sync {

namespace {

// Anything at the path, a dangling symbolic link included: a name taken by a link is not free,
// and moving a download onto it would replace the user's link.
// A name the disk spells decomposed is taken too: an item placed beside it would be a second
// item of one name, which the scan leaves out.
bool somethingAt(const std::string &path)
{
    using Presence = Corvane::PathEntry::Presence;
    // An empty path counts as free, without a look at the disk.
    return !path.empty() && Corvane::FileSystemOS::readEntry(DiskPath::existing(path), false).presence() == Presence::Present;
}

// A missing record counts as not shared, so callers need no null check of their own.
bool isSharedRecord(const Corvane::OVFolderItemInfo *folder)
{
    return folder && folder->getShareType() != Corvane::OVFolderItemInfo::PLAIN;
}

// The guid of the folder at the path as the change list and the cache know it; sets isRoot
// when that is the magic root folder of the cache.
bool folderGuidAt(const ChangeItemList &changes, const CacheItemList &cache, const std::string &path,
                  std::string &guid, bool &isRoot)
{
    isRoot = false;
    // Several changes may share a path. The search runs backwards, so the one added last wins, and
    // deleted folders are passed over.
    const std::vector<ChangeSyncItem *> atPath = changes.getItemsByPath(path);
    for (auto it = atPath.rbegin(); it != atPath.rend(); ++it) {
        if (*it && (*it)->isFolder() && (*it)->getChangeType() != Deleted) {
            guid = (*it)->getGuid();
            return true;
        }
    }
    // Reached when no live folder change holds the path. Only this branch can set isRoot; an
    // answer from the change list leaves it false.
    if (const CacheSyncItem *cached = cache.getItem(path)) {
        guid = cached->getGuid();
        isRoot = cached->isMagic();
        return true;
    }
    return false;
}

} // namespace

FolderShareInfo SyncUtils::getFolderShareInfo(const Corvane::OVFolderItemInfo &folder)
{
    return folderShareInfoOf(folder);
}

// Collects from three places in falling priority: remote changes, local changes, cache. The guids
// gathered on the way keep a folder found earlier from being added again by a later pass, so the
// server's record wins over the cached one.
std::vector<FolderShareInfo> SyncUtils::getSharedFoldersInfo(const ChangeItemList &localChanges,
                                                             const ChangeItemList &remoteChanges,
                                                             const CacheItemList &cache)
{
    std::vector<FolderShareInfo> shared;
    std::unordered_set<std::string> guids;
    const auto add = [&](const Corvane::OVFolderItemInfo &record, const std::string &path) {
        FolderShareInfo info = getFolderShareInfo(record);
        info.path = path;
        guids.insert(info.guid);
        shared.push_back(std::move(info));
    };

    for (const ChangeSyncItem *change : remoteChanges.getItems()) {
        if (!change || !change->isFolder() || change->getChangeType() == Deleted)
            continue;
        const Corvane::OVFolderItemInfo *record = change->getRemoteFolderStoreItem();
        if (isSharedRecord(record))
            add(*record, change->getPath());
    }
    for (const ChangeSyncItem *change : localChanges.getItems()) {
        if (!change || !change->isFolder() || change->getChangeType() == Deleted)
            continue;
        // A local change carries no newer sharing data, so the cache record is used, but with the
        // path the change gives.
        const Corvane::OVFolderItemInfo *record = change->getCacheFolderStoreItem();
        if (isSharedRecord(record) && !guids.count(change->getGuid()))
            add(*record, change->getPath());
    }
    for (const CacheSyncItem *cached : cache.getItems()) {
        if (!cached || !cached->isFolder())
            continue;
        const Corvane::OVFolderItemInfo *record = cached->getFolderStoreItem();
        if (isSharedRecord(record) && !guids.count(cached->getGuid()))
            add(*record, cached->getPath());
    }
    return shared;
}

// Works in three passes: folders outside the selection, folders the cache marks as disabled, then
// folders below any of these. The last pass needs the complete result of the first two.
std::vector<std::string> SyncUtils::getSelectiveSyncFoldersGuid(const ChangeItemList &changes,
                                                                const CacheItemList &cache,
                                                                const std::vector<std::string> &selectedFolders)
{
    std::vector<std::string> disabled;
    std::unordered_set<std::string> disabledSet;
    const auto disable = [&](const std::string &guid) {
        disabled.push_back(guid);
        disabledSet.insert(guid);
    };

    // An empty selection means that no folder is ruled out by it; folders disabled in the cache
    // still count.
    if (!selectedFolders.empty()) {
        const std::unordered_set<std::string> selected(selectedFolders.begin(), selectedFolders.end());
        for (const ChangeSyncItem *change : changes.getItems()) {
            if (!change || !change->isFolder())
                continue;
            const std::string path = change->getPath();
            if (selected.count(path))
                continue;
            if (change->getRemoteItem() && change->getRemoteItem()->isMagic()) {
                LOG(WARNING) << "Root folder can't be removed via selective sync";
            } else if (!cache.contains(path)) {
                // Only folders whose path the cache does not hold are disabled here; a cached one
                // is left to its stored status below.
                LOG(INFO) << "Folder disabled because not present in selected folders list: " << change->getGuid()
                          << ", " << Obfuscator::filePath(path);
                disable(change->getGuid());
            }
        }
    }

    for (const CacheSyncItem *cached : cache.getItems()) {
        if (!cached || !cached->isFolder() || !cached->getStoreItem()
            || int(cached->getStoreItem()->getStatus()) != 13)
            continue;
        LOG(INFO) << "Folder disabled in cache: " << cached->getGuid() << ", " << Obfuscator::filePath(cached->getPath());
        disable(cached->getGuid());
    }

    // Without a disabled folder there is nothing to inherit, so the walk up the parents is
    // skipped.
    if (disabled.empty())
        return disabled;

    // Parents sort before their children, so a folder left out here is seen by those below it.
    for (const ChangeSyncItem *change : changes.getItems()) {
        if (!change || !change->isFolder() || disabledSet.count(change->getGuid()))
            continue;
        const std::string path = change->getPath();
        std::string parent = PathUtils::getParentPath(path);
        bool belowDisabled = false;
        // Climbs until a disabled ancestor, the cached root or the top is reached. For /r/a/b/c it
        // looks up /r/a/b, then /r/a; a level that neither list knows is skipped rather than
        // ending the climb.
        while (!parent.empty() && !belowDisabled) {
            std::string guid;
            bool isRoot = false;
            if (folderGuidAt(changes, cache, parent, guid, isRoot)) {
                belowDisabled = disabledSet.count(guid) != 0;
                if (isRoot)
                    break;
            }
            const std::string next = PathUtils::getParentPath(parent);
            // A parent path equal to its own input would otherwise keep the loop running forever.
            if (next == parent)
                break;
            parent = next;
        }
        if (belowDisabled) {
            LOG(INFO) << "Folder disabled because one of its parent is disabled: " << change->getGuid() << ", "
                      << Obfuscator::filePath(path);
            disable(change->getGuid());
        }
    }
    return disabled;
}

// The first source that accepts the extension wins, so the order of the sources matters. The
// extension is lowercased and keeps its dot, "Photo.JPG" giving ".jpg"; the sources' lists are
// compared as they are and so must be written the same way.
Corvane::OVSyncSourceInfo SyncUtils::getSourceInfoForItem(const std::string &itemName,
                                                          const std::vector<Corvane::OVSyncSourceInfo> &sources)
{
    if (itemName.empty()) {
        LOG(ERROR) << "getSourceInfoForItem" << " item name is empty; cannot get syncSourceInfo";
        return Corvane::OVSyncSourceInfo();
    }
    std::string lower = itemName;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const size_t dot = lower.rfind('.');
    const std::string extension = dot == std::string::npos ? std::string() : lower.substr(dot);

    for (const Corvane::OVSyncSourceInfo &source : sources) {
        const std::vector<std::string> extensions = source.getExtensions();
        // A source without extensions takes everything, so sources after it are never reached.
        if (extensions.empty())
            return source;
        const bool listed = std::find(extensions.begin(), extensions.end(), extension) != extensions.end();
        // The list either admits or bars its extensions. With ".jpg" listed, an allowing source
        // takes "a.jpg" and a barring one takes "a.txt", as both sides of the comparison are then
        // equal.
        if (listed == source.isAllowed())
            return source;
    }
    return Corvane::OVSyncSourceInfo();
}

bool SyncUtils::isEndSyncError(Corvane::OVRequestStatus &status, const Corvane::AbstractSyncConfig &config)
{
    return isEndSyncError(status, config.isToAbort());
}

// The status is read and may be rewritten. The listed errors end the run with their status intact,
// even when an abort was requested as well.
bool SyncUtils::isEndSyncError(Corvane::OVRequestStatus &status, bool abortRequested)
{
    switch (status) {
    case Corvane::AccessDenied:
    case Corvane::NetworkError:
    case Corvane::ServiceUnavailable:
        LOG(INFO) << "End sync because of status: " << status;
        return true;
    case Corvane::OperationCanceled:
        LOG(INFO) << "interrupting propagation loop on user cancellation request";
        return true;
    default:
        if (!abortRequested)
            return false;
        LOG(INFO) << "interrupting propagation loop on user cancellation request";
        // Replaces whatever the status was, success included, so the caller sees a cancelled run.
        status = Corvane::OperationCanceled;
        return true;
    }
}

bool SyncUtils::isSameContent(const std::string &localChecksum, const std::string &serverETag)
{
    std::string tag = serverETag;
    // An HTTP entity tag may come quoted.
    if (tag.size() >= 2 && tag.front() == '"' && tag.back() == '"')
        tag = tag.substr(1, tag.size() - 2);
    // The sizes must agree before std::equal runs, since it takes no end for the second range and
    // would read past a shorter one. An empty checksum matches nothing. The tag "AB12" in quotes
    // equals ab12, while W/"ab12" keeps its eight characters and differs.
    if (localChecksum.empty() || tag.size() != localChecksum.size())
        return false;
    return std::equal(tag.begin(), tag.end(), localChecksum.begin(), [](unsigned char a, unsigned char b) {
        return std::tolower(a) == std::tolower(b);
    });
}

bool SyncUtils::arrivedBefore(int64_t firstLastUpdate, const std::string &firstGuid, int64_t secondLastUpdate,
                              const std::string &secondGuid)
{
    if (firstLastUpdate != secondLastUpdate)
        return firstLastUpdate < secondLastUpdate;
    // Shorter guids come first, which puts decimal numbers without leading zeros in numeric order:
    // "99" before "100", where comparing text alone would reverse them. Identical items give false
    // both ways, as a sort requires.
    if (firstGuid.size() != secondGuid.size())
        return firstGuid.size() < secondGuid.size();
    return firstGuid < secondGuid;
}

bool SyncUtils::arrivedBefore(const Corvane::OVSyncableItem &first, const Corvane::OVSyncableItem &second)
{
    return arrivedBefore(first.getServerLastUpdate(), first.getGuid(), second.getServerLastUpdate(),
                         second.getGuid());
}

std::string SyncUtils::generateNameForConflictItem(const ChangeSyncItem &change, const NameTaken &taken)
{
    const LocalSyncItem *local = change.getLocalSyncItem();
    if (!local) {
        LOG(ERROR) << "generateNameForConflictItem" << "Cannot generate item name because local item is null";
        return std::string();
    }
    return generateNameForConflictItem(change.getName(), change.getPath(), local->getModificationTime(), taken);
}

std::string SyncUtils::generateNameForConflictItem(const std::string &name, const std::string &path, int64_t time,
                                                   const NameTaken &taken)
{
    // The name becomes part of a path, so a refused one ends here with an empty result, which
    // callers must check for.
    if (!PathReconstruction::isSafeName(name)) {
        LOG(ERROR) << "generateNameForConflictItem" << ": refusing the name " << Obfuscator::filePath(name)
                   << " as a path component";
        return std::string();
    }
    const std::string prefix = PathUtils::generateConflictTimePrefix(time);
    const std::string parentPath = PathUtils::getParentPath(path);
    // The name must fit the folder's file system, and the whole path any call on it.
    const std::string parentOnDisk = DiskPath::existing(parentPath);
    const std::size_t longestPath = Corvane::FileSystemOS::longestPath();
    // The extra one is the slash between folder and name. With a longest path of 1023 and a parent
    // of 1000 bytes, 22 remain. The comparison comes first because the unsigned subtraction would
    // wrap around for a longer parent.
    const std::size_t pathRoom = parentOnDisk.size() + 1 < longestPath ? longestPath - parentOnDisk.size() - 1 : 0;
    const std::size_t maxBytes = std::min(Corvane::FileSystemOS::longestName(parentOnDisk), pathRoom);
    std::string prefixInUse = prefix;
    std::string candidate = buildConflictItemPath(name, parentPath, prefixInUse, maxBytes);
    // Each try starts again from the plain prefix, giving P, P_1, P_2 and not P_1_2. The loop ends
    // at a free name or when none fits, and an unset check is skipped.
    for (uint64_t n = 1; !candidate.empty() && (somethingAt(candidate) || (taken && taken(candidate))); ++n) {
        LOG(INFO) << "Prefix '" << prefixInUse << "' is already used, try another one";
        prefixInUse = prefix + "_" + std::to_string(n);
        candidate = buildConflictItemPath(name, parentPath, prefixInUse, maxBytes);
    }
    if (candidate.empty())
        LOG(ERROR) << "generateNameForConflictItem" << ": no conflict name of " << Obfuscator::filePath(path)
                   << " fits in " << maxBytes << " bytes";
    return candidate;
}

std::string SyncUtils::buildConflictItemPath(const std::string &name, const std::string &parentPath,
                                             const std::string &prefix, std::size_t maxBytes)
{
    const std::string newName = PathUtils::markedName(name, prefix, maxBytes);
    if (newName.empty())
        return std::string();
    std::string path = parentPath;
    // Avoids a double slash when the parent is "/" itself.
    if (path.empty() || path.back() != '/')
        path += '/';
    return path + newName;
}

std::string SyncUtils::checkAndGetItemDestinationPath(const ChangeSyncItem &change, const NameTaken &taken)
{
    const std::string path = change.getPath();
    // A free path is kept as it is; the caller's check is consulted only for conflict names.
    if (!somethingAt(path))
        return path;
    const RemoteSyncItem *remote = change.getRemoteItem();
    // Without a remote item the current time goes into the name.
    const int64_t time = remote ? remote->getModificationTime() : int64_t(std::time(nullptr));
    const std::string destination = generateNameForConflictItem(change.getName(), path, time, taken);
    LOG(WARNING) << "Path clash during download GUID: " << change.getGuid() << " path: " << Obfuscator::filePath(path)
                 << "; renaming downloaded item --> " << Obfuscator::filePath(destination);
    return destination;
}

SyncUtils::NameTaken SyncUtils::takenInCache(const Corvane::FileSystemStoreInterface &store)
{
    // Holds the store by reference, so the store must outlive the returned function. Each call
    // asks it anew and therefore sees records added in the meantime.
    return [&store](const std::string &path) { return store.getFileByPath(path) || store.getFolderByPath(path); };
}

void SyncUtils::logInvalidStoreItem()
{
    LOG(ERROR) << "Store item has invalid type";
}

} // namespace Sync
