#include "sync/LocalChangeBuilder.h"

#include "common/orvium/store/OVSyncItemInfo.h"
#include "common/utils/FileSystemOS.h"
#include "common/utils/Obfuscator.h"
#include "common/utils/PathUtils.h"
#include "sync/ChangeItemUtils.h"
#include "sync/LocalScanner.h"
#include "sync/PathsHeldByLinks.h"

#include <easylogging++.h>

#include <algorithm>
#include <map>
#include <unordered_set>
#include <utility>

namespace Sync {

namespace {

constexpr int uploadStatusUploaded = 1;

int statusOf(const CacheSyncItem &cache)
{
    return int(cache.getStatus());
}

// Items that are meant to be absent from this computer.
bool isMeantToBeAbsent(int status)
{
    return status == Corvane::ItemDisabled || status == Corvane::ItemInvalidName || status == Corvane::ItemExcluded;
}

// A file left out by the filters here after it was in sync: the server holds the version this
// disk had, so what becomes of the file here (its deletion) is the user's to send.
bool excludedAfterSync(const CacheSyncItem &cache)
{
    const Corvane::OVSyncItemInfo *record = cache.getFileStoreItem();
    if (!record || statusOf(cache) != Corvane::ItemExcluded || record->getGuid().empty())
        return false;
    const std::string localTag = record->getLocalItemETag();
    return !localTag.empty() && localTag == record->getRemoteItemETag();
}

std::string extensionOf(const std::string &name)
{
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot);
}

// The parent path, or an empty text when the path has no parent left.
std::string parentOf(const std::string &path)
{
    const std::string parent = PathUtils::getParentPath(path);
    return parent == path ? std::string() : parent;
}

} // namespace

bool isDisabled(const std::string &path, const std::vector<std::string> &folders)
{
    return !folders.empty() && (PathUtils::isChildOfAny(path, folders) || PathUtils::isPathInList(path, folders));
}

struct LocalChangeBuilder::Context
{
    LocalItemList &local;
    CacheItemList &cache;
    const std::vector<std::string> &disabledFolders;
    // The links of the scan: each is no item to pair, and what the cache holds at or below one
    // stays as it is, unless it moved away here.
    PathsHeldByLinks held;
    ChangeItemList result;
    // Paths of the Modified folder changes found so far: the folders that moved.
    std::set<std::string> movedFolders;
    // Old paths of cached folders that moved to a place the scan did not enter.
    std::set<std::string> unreadCacheFolders;
    // What the disk holds at folders the scan did not list, asked once each.
    std::map<std::string, Corvane::PathEntry::Presence> unlistedFolders;
    // Folders paired by their path, unchanged.
    std::vector<std::pair<LocalSyncItem *, CacheSyncItem *>> samePathFolders;
    // Each folder moved here, by the path its record has: the path it has now.
    std::map<std::string, std::string> movedFrom;
};

ChangeItemList LocalChangeBuilder::build(LocalItemList &localItems, CacheItemList &cacheItems,
                                         const std::vector<std::string> & /*reenabledFolders*/,
                                         const std::vector<std::string> &disabledFolders) const
{
    Context context{localItems, cacheItems, disabledFolders, PathsHeldByLinks(localItems), {}, {}, {}, {}, {}, {}};
    for (const PathsHeldByLinks::Link &link : context.held.links())
        localItems.getItem(link.path)->setVisited(true);
    if (localItems.empty() && !cacheItems.empty())
        LOG(ERROR) << "build" << ": the local scan holds nothing, not even the root folder; no deletion is derived";
    pairSamePaths(context);
    unpairPassedOnFolders(context);
    pairMoves(context);
    pairBelowMovedFolders(context);
    addNewItems(context);
    addVanishedItems(context);
    return std::move(context.result);
}

void LocalChangeBuilder::addChange(Context &context, std::unique_ptr<ChangeSyncItem> change) const
{
    if (!change)
        return;
    if (change->getChangeType() == Modified && change->isFolder())
        context.movedFolders.insert(change->getPath());
    context.result.addItem(std::move(change));
}

// Pass 1: items under the same path on disk and in the cache. Both lists are in path order, so
// one walk over both pairs them.
void LocalChangeBuilder::pairSamePaths(Context &context) const
{
    auto local = context.local.begin();
    auto cache = context.cache.begin();
    while (local != context.local.end() && cache != context.cache.end()) {
        const int order = local->first.compare(cache->first);
        if (order < 0) {
            ++local;
        } else if (order > 0) {
            ++cache;
        } else {
            LocalSyncItem &localItem = *local->second;
            CacheSyncItem &cacheItem = *cache->second;
            if (localItem.isLink()) {
                ++local;
                ++cache;
                continue;
            }
            // A record that outlived its file's deletion (its removal failed) is not what stands
            // at its path now: whatever does is new.
            if (statusOf(cacheItem) == Corvane::ItemDeletionSent) {
                ++cache;
                continue;
            }
            const ChangeType type = reconcileItem(localItem, cacheItem, context.disabledFolders);
            // A server file still to come down that never landed here: a file of other content at
            // its path is the user's own, new, and never an edit sent over the server's version.
            if (statusOf(cacheItem) == Corvane::ItemToDownload && cacheItem.isFile()
                && (type == Modified || type == ModifiedDisabled)) {
                // With the content its record names, it is the server's file, placed by a refresh
                // that could not record it: fetched again, it is recorded where it stands.
                if (localItem.getSize() == cacheItem.getSize() && !cacheItem.getChecksum().empty()
                    && localItem.getChecksum() == cacheItem.getChecksum()) {
                    LOG(INFO) << "File " << Obfuscator::filePath(localItem.getPath())
                              << " to fetch again holds the server's content already";
                    localItem.setVisited(true);
                    ++local;
                }
                ++cache;
                continue;
            }
            if (type != NotDefined) {
                localItem.setVisited(true);
                cacheItem.setVisited(true);
                if (type != NotChanged)
                    addChange(context, ChangeItemUtils::createItem(type, &localItem, &cacheItem));
                else if (localItem.isFolder())
                    context.samePathFolders.emplace_back(&localItem, &cacheItem);
            }
            ++local;
            ++cache;
        }
    }
}

// The name of a recorded folder may have passed to another one (Q renamed to W, then P to Q):
// paired by path, Q's record would take P's folder and what it holds, and P's record be taken as
// deleted with all it holds. Such a pair is undone, with everything paired by path below it, when
// the folder at the path has the luid of a record no folder stands at, or of none (P moved into
// Q, then a new P made), while the record's own luid is on a folder found nowhere else; the pass
// of moves then meets each item with its own record. Luids are read only when folders are left over.
void LocalChangeBuilder::unpairPassedOnFolders(Context &context) const
{
    if (context.samePathFolders.empty())
        return;
    // As in the pass of moves: nothing left over on disk, nothing to look at.
    std::vector<const LocalSyncItem *> leftOnDisk;
    for (const LocalSyncItem *local : context.local.getNotVisitedItems()) {
        if (local->isFolder())
            leftOnDisk.push_back(local);
    }
    if (leftOnDisk.empty())
        return;
    std::unordered_set<std::string> unpairedFolders;
    for (const LocalSyncItem *local : leftOnDisk) {
        const std::string luid = local->getLuid();
        if (!luid.empty())
            unpairedFolders.insert(luid);
    }
    if (unpairedFolders.empty())
        return;
    // The records' luids are gathered only once a pair is in question: a walk of the whole cache.
    std::unordered_set<std::string> unpairedRecords;
    std::unordered_set<std::string> recorded;
    bool gathered = false;
    const auto gatherRecords = [&] {
        gathered = true;
        for (const CacheSyncItem *cache : context.cache.getItems()) {
            if (!cache->isFolder() || cache->getLuid().empty())
                continue;
            recorded.insert(cache->getLuid());
            const int status = statusOf(*cache);
            if (!cache->isVisited() && status != Corvane::ItemToDownload && status != Corvane::ItemDeletionSent
                && !isMeantToBeAbsent(status))
                unpairedRecords.insert(cache->getLuid());
        }
    };
    std::vector<std::string> passedOn;
    for (const auto &[local, cache] : context.samePathFolders) {
        const std::string path = local->getPath();
        // Below one undone already: unpaired with it.
        if (!passedOn.empty() && PathUtils::isParentAndChild(passedOn.back(), path))
            continue;
        // The root folder is the root whatever its luid: made anew, its old inode can be a new
        // folder's in it, and no other folder can take its place.
        if (cache->isMagic())
            continue;
        const std::string own = cache->getLuid();
        if (own.empty() || !unpairedFolders.count(own))
            continue;
        const std::string found = local->getLuid();
        if (found.empty() || found == own)
            continue;
        if (!gathered)
            gatherRecords();
        if (!unpairedRecords.count(found) && recorded.count(found))
            continue;
        LOG(INFO) << "Folder at " << Obfuscator::filePath(path)
                  << " is another folder under its name: what is there is met by moves";
        passedOn.push_back(path);
    }
    if (passedOn.empty())
        return;
    const auto within = [&](const std::string &path) {
        return std::any_of(passedOn.begin(), passedOn.end(), [&](const std::string &folder) {
            return PathUtils::isAtOrBelow(folder, path);
        });
    };
    // The folder, then what lies below it (names such as "Q-1" sort between the two).
    const auto unvisit = [](const auto &items, const std::string &folder) {
        const auto at = items.lowerBound(folder);
        if (at != items.end() && at->first == folder)
            at->second->setVisited(false);
        const std::string prefix = folder + "/";
        for (auto it = items.lowerBound(prefix); it != items.end() && it->first.compare(0, prefix.size(), prefix) == 0;
             ++it)
            it->second->setVisited(false);
    };
    for (const std::string &folder : passedOn) {
        unvisit(context.local, folder);
        unvisit(context.cache, folder);
    }
    context.result.removeIf([&](const ChangeSyncItem &change) { return within(change.getPath()); });
    for (auto it = context.movedFolders.begin(); it != context.movedFolders.end();)
        it = within(*it) ? context.movedFolders.erase(it) : std::next(it);
}

// Pass 2: moves and renames. A file moved when a cached file of equal size, creation time and
// content (and extension) went missing; a folder when a cached folder with its luid did and the
// folder brought that luid along in its metadata file.
void LocalChangeBuilder::pairMoves(Context &context) const
{
    const std::vector<LocalSyncItem *> locals = context.local.getNotVisitedItems();
    if (locals.empty())
        return;

    // Only the candidates that can pass the move test, indexed by what must be equal, each list
    // in path order: the first candidate in path order wins, as with a walk over all of them.
    std::map<std::pair<int64_t, int64_t>, std::vector<CacheSyncItem *>> files;
    std::map<std::string, std::vector<CacheSyncItem *>> folders;
    for (CacheSyncItem *cache : context.cache.getNotVisitedItems()) {
        const int status = statusOf(*cache);
        if (status == Corvane::ItemToDownload || status == Corvane::ItemDeletionSent || isMeantToBeAbsent(status))
            continue;
        if (cache->isFile()) {
            files[{cache->getSize(), cache->getCreationTime()}].push_back(cache);
        } else {
            const std::string luid = cache->getLuid();
            // A cached folder without a luid cannot be recognised; matching it with a local
            // folder whose luid is unknown too would pair two unrelated folders.
            if (!luid.empty())
                folders[luid].push_back(cache);
        }
    }
    if (files.empty() && folders.empty())
        return;

    for (LocalSyncItem *local : locals) {
        const std::vector<CacheSyncItem *> *candidates = nullptr;
        if (local->isFile()) {
            const auto it = files.find({local->getSize(), local->getCreationTime()});
            if (it != files.end())
                candidates = &it->second;
        } else if (!folders.empty()) {
            // A folder that was given its luid only now came from no recorded folder: its inode
            // may be that of one removed a moment ago, replaced by a link or deleted.
            const std::string luid = local->getLuid();
            const auto it = luid.empty() || local->isLuidNew() ? folders.end() : folders.find(luid);
            if (it != folders.end())
                candidates = &it->second;
        }
        if (!candidates)
            continue;

        CacheSyncItem *match = nullptr;
        bool unread = false;
        for (CacheSyncItem *cache : *candidates) {
            if (cache->isVisited())
                continue;
            if (local->isFile()) {
                // An empty digest (unreadable file, record without one) proves nothing, but a
                // file that cannot be read, of its record's name, size and creation time, in the
                // folder that record's folder moved to here, is that file, carried along: taken
                // for a new one, its record would read as deleted here and the server's copy go.
                const std::string checksum = local->getChecksum();
                unread = checksum.empty() && !local->isLink()
                         && !Corvane::FileSystemOS::isReadable(local->getFileSystemPath())
                         && onlyParentWasMoved(context, *local, *cache);
                if (!unread
                    && (checksum.empty() || checksum != cache->getChecksum() || extensionChanged(*local, *cache)))
                    continue;
            }
            // A cached item below a folder the scan could not read is still there.
            if (!isUnderReadFolder(context, cache->getPath()))
                continue;
            match = cache;
            break;
        }
        if (!match)
            continue;

        local->setVisited(true);
        match->setVisited(true);
        // Moved away, with a link left in its place: what it holds is met where it went.
        if (context.held.holds(match->getPath()))
            context.held.release(match->getPath());
        // What a link holds below a folder that moved is held where the folder went.
        if (local->isFolder() && !context.held.empty())
            context.held.addFolderMove(match->getPath(), local->getPath());
        if (local->isFolder() && local->isContentUnread())
            context.unreadCacheFolders.insert(match->getPath());
        // An upload cut short is a local edit still to be sent, wherever its folder went.
        // One that cannot be read goes on as a change, left out and told as such.
        if (!unread && statusOf(*match) != Corvane::ItemUploading && onlyParentWasMoved(context, *local, *match)) {
            LOG(INFO) << "No update for item, because it belongs to moved folder " << Obfuscator::filePath(local->getPath());
            continue;
        }
        LOG(INFO) << "Found local moved item: " << Obfuscator::filePath(match->getPath()) << " --> "
                  << Obfuscator::filePath(local->getPath());
        const ChangeType type = isDisabled(local->getPath(), context.disabledFolders) ? ModifiedDisabled : Modified;
        std::unique_ptr<ChangeSyncItem> change = ChangeItemUtils::createItem(type, local, match);
        change->setParentGuid(getParentGuid(context, change->getPath()));
        addChange(context, std::move(change));
    }
}

// Pass 2b: a folder at its record's place is that folder (pass 1), and below a folder moved here
// that place is where the move took it. Made anew there (deleted and made again by the user, or
// made by a refresh cut short before it was recorded), it brought no luid a move could be known
// by: taken for a new folder, it would go up beside the server's, which then stands twice.
void LocalChangeBuilder::pairBelowMovedFolders(Context &context) const
{
    if (context.movedFolders.empty())
        return;
    // Each folder moved here, by its path now: the path its record has.
    std::map<std::string, std::string> recordedAt;
    for (const std::string &path : context.movedFolders) {
        for (const ChangeSyncItem *change : context.result.getItemsByPath(path)) {
            if (change->isFolder() && change->getChangeType() == Modified && change->getCacheItem()) {
                recordedAt.emplace(path, change->getCacheItem()->getPath());
                context.movedFrom.emplace(change->getCacheItem()->getPath(), path);
            }
        }
    }
    for (LocalSyncItem *local : context.local.getNotVisitedItems()) {
        if (!local->isFolder() || local->isLink())
            continue;
        const std::string path = local->getPath();
        std::string recorded;
        for (std::string level = parentOf(path); !level.empty(); level = parentOf(level)) {
            const auto moved = recordedAt.find(level);
            if (moved != recordedAt.end()) {
                recorded = moved->second + path.substr(level.size());
                break;
            }
        }
        CacheSyncItem *cache = recorded.empty() ? nullptr : context.cache.getItem(recorded);
        if (!cache || cache->isVisited() || !cache->isFolder() || cache->isMagic()
            || !isUnderReadFolder(context, recorded))
            continue;
        const int status = statusOf(*cache);
        if (status == Corvane::ItemToDownload || status == Corvane::ItemDeletionSent || isMeantToBeAbsent(status)
            || reconcileItem(*local, *cache, context.disabledFolders) != NotChanged
            || !onlyParentWasMoved(context, *local, *cache))
            continue;
        LOG(INFO) << "Folder at " << Obfuscator::filePath(path) << " is the one recorded at "
                  << Obfuscator::filePath(recorded) << ", below a folder moved here";
        local->setVisited(true);
        cache->setVisited(true);
    }
}

// Where a recorded item stands once the folder moves found here are made.
std::string LocalChangeBuilder::placeAfterMovesHere(const Context &context, const std::string &recorded) const
{
    if (context.movedFrom.empty())
        return recorded;
    for (std::string level = parentOf(recorded); !level.empty(); level = parentOf(level)) {
        const auto moved = context.movedFrom.find(level);
        if (moved != context.movedFrom.end())
            return moved->second + recorded.substr(level.size());
    }
    return recorded;
}

// Pass 3: what the cache does not know.
void LocalChangeBuilder::addNewItems(Context &context) const
{
    for (LocalSyncItem *local : context.local.getNotVisitedItems()) {
        const ChangeType type = isDisabled(local->getPath(), context.disabledFolders) ? CreatedDisabled : Created;
        std::unique_ptr<ChangeSyncItem> change = ChangeItemUtils::createItem(type, local, nullptr);
        change->setParentGuid(getParentGuid(context, change->getPath()));
        addChange(context, std::move(change));
    }
}

// Pass 4: what the cache knows and the scan did not find.
void LocalChangeBuilder::addVanishedItems(Context &context) const
{
    size_t leftAlone = 0;
    for (CacheSyncItem *cache : context.cache.getNotVisitedItems()) {
        const int status = statusOf(*cache);
        const bool excludedHere = cache->isFile() && excludedAfterSync(*cache) && !leftWithItsFolder(context, *cache);
        if (isMeantToBeAbsent(status) && !excludedHere)
            continue;
        const std::string path = cache->getPath();
        // A link holds its path: nothing is fetched through it nor taken as deleted, the record
        // waits for the link to go. So also below a folder moved here, at the path it has now.
        if (context.held.holdsRecorded(path) || !isUnderReadFolder(context, path)) {
            ++leftAlone;
            continue;
        }
        if (status == Corvane::ItemToDownload) {
            addChange(context, ChangeItemUtils::createRedownloadItem(*cache));
            continue;
        }
        // Its file is gone, whatever stands at its path now.
        if (status == Corvane::ItemDeletionSent) {
            addChange(context, ChangeItemUtils::createItem(Deleted, nullptr, cache));
            continue;
        }

        // The scan leaves out what its filters reject; the disk says whether the item is gone,
        // asked where a folder moved here above it took it. A link now stands where its folder
        // was moved away from, and is not looked through.
        const std::string here = placeAfterMovesHere(context, path);
        std::unique_ptr<LocalSyncItem> onDisk;
        const Corvane::PathEntry::Presence presence = context.held.linkAtOrAbove(path).empty()
                                                          ? LocalScanner::readItem(here, onDisk)
                                                          : Corvane::PathEntry::Presence::Absent;
        if (presence == Corvane::PathEntry::Presence::Unknown
            || (presence == Corvane::PathEntry::Presence::Absent && isBelowUnknownEntry(context, here))) {
            LOG(WARNING) << "Cannot examine cached item " << Obfuscator::filePath(path) << ", not taken as deleted";
            continue;
        }
        // A path the scan listed passed the filters: what stands there is another item.
        if (presence == Corvane::PathEntry::Presence::Present && onDisk->getType() == cache->getType()
            && !context.local.contains(here)) {
            // Below a folder the server hid here, moved there with what it holds, it went along:
            // it stays as recorded, or once shown it would be fetched again onto itself.
            if (cache->isFile() && !excludedHere && !belowFolderLeftOut(context, path)) {
                LOG(INFO) << "Local item left out by the filters, recorded as excluded: " << Obfuscator::filePath(path);
                std::unique_ptr<ChangeSyncItem> change = ChangeItemUtils::createItem(Modified, onDisk.get(), cache);
                change->setCacheOnlyUpdate(true);
                change->setItemStatus(Corvane::ItemExcluded);
                addChange(context, std::move(change));
            }
            continue;
        }
        addChange(context, ChangeItemUtils::createItem(Deleted, nullptr, cache));
    }
    if (leftAlone > 0) {
        LOG(WARNING) << "build" << ": " << leftAlone
                     << " cached items lie below folders that were not read; they are left as they are";
    }
}

ChangeType LocalChangeBuilder::reconcileItem(const LocalSyncItem &local, const CacheSyncItem &cache,
                                             const std::vector<std::string> &disabledFolders) const
{
    if (local.getType() != cache.getType())
        return NotDefined;
    const int status = statusOf(cache);
    // Without disabled folders the path is not copied: this runs for every item of the tree.
    const bool disabled = !disabledFolders.empty() && isDisabled(local.getPath(), disabledFolders);
    const ChangeType modified = disabled ? ModifiedDisabled : Modified;
    if (status == Corvane::ItemUploading || status == Corvane::ItemWrittenLocally)
        return modified;

    if (local.isFolder()) {
        if (status == Corvane::ItemOutOfBounds)
            return RetryAdd;
        if (status == Corvane::ItemDisabled)
            return Disabled;
        if (status == Corvane::ItemToDownload)
            return modified;
        return NotChanged;
    }

    // A server file recorded as excluded that the filters now let through is synchronised again.
    // A local-only one (never sent, such as a new file in a read-only share) stays as it is, or
    // it would be reported and recorded again on every refresh.
    if (status == Corvane::ItemExcluded && !cache.getGuid().empty())
        return modified;
    const int64_t recordedMs = cache.getModificationTimeMs();
    if (local.getSize() == cache.getSize() && local.hasModificationTime(recordedMs)
        && (!local.matchesOnlyBySecond(recordedMs) || cache.getChecksum().empty()
            || local.getChecksum() == cache.getChecksum())) {
        if (!disabled)
            return NotChanged;
        const Corvane::OVSyncItemInfo *record = cache.getFileStoreItem();
        return record && record->getUploadStatus() == uploadStatusUploaded ? Disabled : NotChanged;
    }
    LOG(INFO) << "Item " << cache.getGuid() << " updated" << " - size: " << local.getSize()
              << " checksum: " << local.getChecksum() << " mod date: " << local.getModificationTime()
              << " - prev size: " << cache.getSize() << " checksum: " << cache.getChecksum()
              << " mod date: " << cache.getModificationTime();
    return modified;
}

bool LocalChangeBuilder::extensionChanged(const LocalSyncItem &local, const CacheSyncItem &cache) const
{
    const std::string localName = local.getName();
    const std::string cachedName = cache.getName();
    if (extensionOf(localName) == extensionOf(cachedName))
        return false;
    LOG(INFO) << "Extension change detected: " << Obfuscator::filePath(cachedName) << " --> "
              << Obfuscator::filePath(localName);
    return true;
}

bool LocalChangeBuilder::onlyParentWasMoved(const Context &context, const LocalSyncItem &local,
                                            const CacheSyncItem &cache) const
{
    if (local.getName() != cache.getName())
        return false;
    return getParentGuid(context, local.getPath()) == cache.getParentGuid();
}

// The guid of the folder that holds the path once the changes found so far are applied.
std::string LocalChangeBuilder::getParentGuid(const Context &context, const std::string &path) const
{
    std::string parent = PathUtils::getParentPath(path);
    for (ChangeSyncItem *change : context.result.getItemsByPath(parent)) {
        if (change->getChangeType() == Modified)
            return change->getGuid();
        // A new folder where a recorded one moved away from: the server does not know it yet.
        if (change->isFolder() && (change->getChangeType() == Created || change->getChangeType() == CreatedDisabled))
            return std::string();
    }

    // Inside a folder that moved, the parent is known to the cache under its old path.
    bool insideMovedFolder = false;
    if (!context.movedFolders.empty()) {
        for (std::string level = parentOf(parent); !level.empty(); level = parentOf(level)) {
            if (context.movedFolders.count(level)) {
                insideMovedFolder = true;
                break;
            }
        }
    }
    if (insideMovedFolder) {
        for (std::string level = parentOf(parent); !level.empty(); level = parentOf(level)) {
            const ChangeSyncItem *moved = nullptr;
            for (ChangeSyncItem *change : context.result.getItemsByPath(level)) {
                if (change->getChangeType() == Modified) {
                    moved = change;
                    break;
                }
            }
            if (moved) {
                const std::string oldLocation = moved->getCacheItem() ? moved->getCacheItem()->getPath() : std::string();
                parent = PathUtils::buildNewPath(parent, level, oldLocation);
                break;
            }
        }
    }
    const CacheSyncItem *folder = context.cache.getItem(parent);
    return folder ? folder->getGuid() : std::string();
}

// A file recorded as left out whose folder's record is left out too went with that folder (the
// server gave it a name this side hides, and it left this side): its absence here is none of the
// user's doing.
bool LocalChangeBuilder::leftWithItsFolder(const Context &context, const CacheSyncItem &cache) const
{
    const CacheSyncItem *folder = context.cache.getItem(parentOf(cache.getPath()));
    return folder && isMeantToBeAbsent(statusOf(*folder));
}

bool LocalChangeBuilder::belowFolderLeftOut(const Context &context, const std::string &path) const
{
    for (std::string level = parentOf(path); !level.empty(); level = parentOf(level)) {
        const CacheSyncItem *folder = context.cache.getItem(level);
        if (folder && isMeantToBeAbsent(statusOf(*folder)))
            return true;
    }
    return false;
}

// Whether a folder above the path that the scan did not list cannot be examined, such as a link
// whose target is missing (a drive that is not mounted): what lies below it is not known to be gone.
bool LocalChangeBuilder::isBelowUnknownEntry(Context &context, const std::string &path) const
{
    for (std::string level = parentOf(path); !level.empty() && !context.local.contains(level); level = parentOf(level)) {
        auto known = context.unlistedFolders.find(level);
        if (known == context.unlistedFolders.end()) {
            std::unique_ptr<LocalSyncItem> item;
            known = context.unlistedFolders.emplace(level, LocalScanner::readItem(level, item)).first;
        }
        if (known->second == Corvane::PathEntry::Presence::Unknown)
            return true;
    }
    return false;
}

// Whether the scan read the folder that should hold the path: only then does its absence from
// the scan mean that it is gone.
bool LocalChangeBuilder::isUnderReadFolder(const Context &context, const std::string &path) const
{
    for (std::string level = parentOf(path); !level.empty(); level = parentOf(level)) {
        if (context.unreadCacheFolders.count(level))
            return false;
        // Moved away to a folder the scan read, a link left in its place.
        if (context.held.isReleased(level))
            return true;
        if (const LocalSyncItem *item = context.local.getItem(level))
            return !item->isContentUnread();
    }
    // Nothing of this tree was scanned (the root folder itself is missing).
    return false;
}

} // namespace Sync
