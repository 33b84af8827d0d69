// Stand-ins, see ReconcilePending.h. The members of ReconcileChanges defined here belong to the
// reconcile driver and its twin handling, written on another branch.

#include "sync/ReconcilePending.h"

#include "common/orvium/ExcludedItemsReport.h"
#include "common/orvium/store/OVFolderItemInfo.h"
#include "common/orvium/store/OVSyncItemInfo.h"
#include "common/utils/FileSystem.h"
#include "common/utils/Obfuscator.h"
#include "common/utils/PathUtils.h"
#include "sync/EventSender.h"
#include "sync/ReconcileChanges.h"
#include "sync/SharedFolderHelper.h"

#include <easylogging++.h>

#include <utility>

namespace Sync {
namespace Pending {

// Builds a conflict name beside the item from its parent folder, its name and a text made from the
// local modification time. Nothing is renamed or reserved here: the name was free on disk when
// checked, and the caller still has to do the move. An item with no local side gives an empty
// string, which callers must test before using it as a path.
std::string generateNameForConflictItem(const ChangeSyncItem &change)
{
    const LocalSyncItem *local = change.getLocalSyncItem();
    if (!local) {
        LOG(ERROR) << "generateNameForConflictItem"
                   << "Cannot generate item name because local item is null";
        return {};
    }
    const std::string name = change.getName();
    std::string parent = PathUtils::getParentPath(change.getPath());
    // A parent that already ends in a slash, such as the file system root, must not get a second
    // one.
    if (parent.empty() || parent.back() != '/')
        parent += "/";
    const std::string prefix = PathUtils::generateConflictTimePrefix(local->getModificationTime());
    // The time text goes before the last dot so that the extension survives: with P as the text,
    // "a.tar.gz" becomes "a.tarP.gz" and "README" becomes "READMEP". A name whose only dot comes
    // first, such as ".profile", becomes "P.profile".
    const auto build = [&](const std::string &usedPrefix) {
        const std::size_t dot = name.rfind('.');
        if (dot == std::string::npos)
            return parent + name + usedPrefix;
        return parent + name.substr(0, dot) + usedPrefix + name.substr(dot);
    };
    std::string candidate = build(prefix);
    // Each try starts again from the plain prefix, so the numbers do not pile up: "aP.txt", then
    // "aP_1.txt", then "aP_2.txt".
    for (int n = 1; Corvane::FileSystem::exists(candidate); ++n)
        candidate = build(prefix + "_" + std::to_string(n));
    return candidate;
}

// Compares the scanned item with its cache record by full path as well as by name, so an item
// whose parent folder was renamed counts as moved too. Without a record there is no old place to
// compare with, and the answer is false.
bool isLocallyMoved(const ChangeSyncItem &change)
{
    const LocalSyncItem *local = change.getLocalSyncItem();
    const Corvane::OVSyncableItem *cached = change.getCacheStoreItem();
    if (!local || !cached)
        return false;
    return cached->getName() != local->getName() || cached->getLocalItemPath() != local->getPath();
}

// The name comes from the server's record, but the path and the parent guid come from the change
// itself. A new parent guid alone is enough to count as a move, even where name and path are
// equal.
bool isRemotelyMoved(const ChangeSyncItem &change)
{
    const Corvane::OVSyncableItem *remote = change.getRemoteStoreItem();
    const Corvane::OVSyncableItem *cached = change.getCacheStoreItem();
    if (!remote || !cached)
        return false;
    return cached->getName() != remote->getName() || cached->getLocalItemPath() != change.getPath()
           || cached->getParentFolderGuid() != change.getParentGuid();
}

// Starts from a copy of the server's record and lays the local path and luid over it, so one
// record ties both sides together. The caller owns the result and has to store it; null means that
// one side is not a folder or that the server item carries no folder record.
std::unique_ptr<Corvane::OVFolderItemInfo> createFolderCacheItem(const LocalSyncItem &local,
                                                                 const RemoteSyncItem &remote)
{
    const auto *folder = dynamic_cast<const Corvane::OVFolderItemInfo *>(remote.getStoreItem());
    if (!local.isFolder() || !remote.isFolder() || !folder)
        return nullptr;
    std::unique_ptr<Corvane::OVFolderItemInfo> record(folder->clone());
    record->setLocalItemPath(local.getPath());
    record->setLuid(local.getLuid());
    record->setStatus(Corvane::EItemInfoStatus(1));
    return record;
}

namespace {

// One folder level of a path. A Chain lists these from the nearest parent up to the top, and
// toPath reads it backwards. The guid is empty for a folder that has none yet; the topmost name
// may be a whole path, see chainOf.
struct Segment
{
    std::string name;
    std::string guid;
};
using Chain = std::vector<Segment>;
using MovedSet = std::vector<std::pair<ChangeSyncItem *, Chain>>;

// Climbs from the parent of the change to the top, asking the changes first and the cache second,
// because a new or moved folder is known at its present path only by its change. For "/r/a/b/f"
// with "/r" magic in the cache, the chain is b, a, "/r".
Chain chainOf(const ChangeSyncItem &change, const ChangeItemList &changes, const CacheItemList &cacheItems)
{
    Chain chain;
    std::string parent = PathUtils::getParentPath(change.getPath());
    if (parent == change.getPath())
        return chain;
    while (!parent.empty()) {
        Segment segment;
        for (const ChangeSyncItem *other : changes.getItemsByPath(parent)) {
            if (other->isFolder() && (other->getChangeType() == Modified || other->getChangeType() == Created))
                segment = {other->getName(), other->getGuid()};
        }
        // A folder change without a guid gives way to a cache record at the same path; if there is
        // none, the level keeps the name from the change and an empty guid.
        if (segment.guid.empty()) {
            if (const CacheSyncItem *cached = cacheItems.getItem(parent)) {
                // A magic folder ends the climb and contributes its full path as a single segment,
                // so the rebuilt path starts with it and needs nothing above it.
                if (cached->isMagic()) {
                    chain.push_back({cached->getPath(), cached->getGuid()});
                    break;
                }
                segment = {cached->getName(), cached->getGuid()};
            }
        }
        if (!segment.name.empty() || !segment.guid.empty())
            chain.push_back(segment);
        const std::string next = PathUtils::getParentPath(parent);
        // At the top the parent of a path is the path itself; without this test the loop would not
        // end.
        if (next == parent)
            break;
        parent = next;
    }
    return chain;
}

// Keeps the chain up to the first moved folder, then continues with that folder's own chain,
// recursively, as its parents may have moved too. Take b inside a, where a moved from "/r" into
// "/r/c": the chain b, a, "/r" meets a, whose own chain is c, "/r", and the result is b, a, c,
// "/r", or "/r/c/a/b". Segments without a guid are never matched.
Chain resolve(const Chain &chain, const MovedSet &moved, int depth)
{
    Chain result;
    for (const Segment &segment : chain) {
        const MovedSet::value_type *match = nullptr;
        for (const auto &entry : moved) {
            if (!segment.guid.empty() && entry.first->getGuid() == segment.guid) {
                match = &entry;
                break;
            }
        }
        if (!match) {
            result.push_back(segment);
            continue;
        }
        result.push_back({match->first->getName(), segment.guid});
        // Folders moved into each other would recurse without end; past this depth the chain
        // simply stops at the matched folder.
        if (depth < 256) {
            const Chain rest = resolve(match->second, moved, depth + 1);
            result.insert(result.end(), rest.begin(), rest.end());
        }
        // What is left of the old chain describes the place the folder was moved from, so it is
        // dropped.
        break;
    }
    return result;
}

// Slashes are put between segments only, so the path is absolute just when the topmost segment
// brings its own leading slash.
std::string toPath(const Chain &chain)
{
    std::string path;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        path += (path.empty() ? "" : "/") + it->name;
    return path;
}

void rebuild(ChangeSyncItem &change, const Chain &chain, const MovedSet &moved)
{
    change.setNewPath(toPath(resolve(chain, moved, 0)) + "/" + change.getName());
    change.setVisited(true);
}

} // namespace

// Ancestors are compared by guid, so a renamed folder is still recognised. A chain starts at the
// parent, so a folder is found above itself only if the climb really meets it again.
bool hasCircularMove(const ChangeSyncItem &folder, const std::vector<ChangeSyncItem *> &movedFolders,
                     const ChangeItemList &changes, const CacheItemList &cacheItems)
{
    for (const ChangeSyncItem *moved : movedFolders) {
        for (const Segment &segment : chainOf(*moved, changes, cacheItems)) {
            if (segment.guid == folder.getGuid()) {
                LOG(WARNING) << "Circular folder move detected, folder with guid: " << folder.getGuid()
                             << " is parent of itself";
                return true;
            }
        }
    }
    return false;
}

void rebuildPathesForChangeItems(const std::vector<ChangeSyncItem *> &localMovedFolders,
                                 const std::vector<ChangeSyncItem *> &remoteMovedFolders, ChangeItemList &localChanges,
                                 ChangeItemList &remoteChanges, const CacheItemList &cacheItems)
{
    // Local moves go in first: resolve takes the first entry with a matching guid, so a folder
    // moved on both sides follows its local move. All these chains are collected before the first
    // rebuild, which changes the paths they are read from.
    MovedSet moved;
    for (ChangeSyncItem *folder : localMovedFolders)
        moved.emplace_back(folder, chainOf(*folder, localChanges, cacheItems));
    for (ChangeSyncItem *folder : remoteMovedFolders)
        moved.emplace_back(folder, chainOf(*folder, remoteChanges, cacheItems));
    for (const auto &entry : moved)
        rebuild(*entry.first, entry.second, moved);
    // The moved folders were marked visited by rebuild, so these passes leave them alone and
    // handle the remaining changes, whose paths shift only if a folder above them moved.
    for (ChangeSyncItem *change : localChanges.getNotVisitedItems())
        rebuild(*change, chainOf(*change, localChanges, cacheItems), moved);
    for (ChangeSyncItem *change : remoteChanges.getNotVisitedItems())
        rebuild(*change, chainOf(*change, remoteChanges, cacheItems), moved);
}

} // namespace Pending

ReconcileChanges::ReconcileChanges(Corvane::FileSystemStoreInterface &cacheStore, EventSender &eventSender,
                                   Corvane::ExcludedItemsReport &excludedItemsReport,
                                   IncomingItemsStoreInterface &incomingItemsStore, const std::string &rootPath)
    : m_cacheStore(cacheStore)
    , m_eventSender(eventSender)
    , m_excludedItemsReport(excludedItemsReport)
    , m_incomingItemsStore(incomingItemsStore)
    , m_rootPath(rootPath)
{}

ReconcileChanges::~ReconcileChanges() = default;

void ReconcileChanges::setWatchFolders(const std::vector<WatchFolder> &watchFolders)
{
    m_watchFolders = watchFolders;
}

void ReconcileChanges::setSharedFolderHelper(std::shared_ptr<SharedFolderHelper> helper)
{
    m_sharedFolderHelper = std::move(helper);
}

// Compares no content: two new items with the same path and an equal size match even if their
// bytes differ.
bool ReconcileChanges::isTwinWeak(const ChangeSyncItem &localChange, const ChangeSyncItem &remoteChange) const
{
    return localChange.getChangeType() == Created && remoteChange.getChangeType() == Created
           && localChange.getPath() == remoteChange.getPath() && localChange.getSize() == remoteChange.getSize();
}

// Marks the local change visited itself, which handleFirstSyncFilePathConflict relies on, and
// queues a copy of the server's record with its id. A remote change without a file record still
// queues an entry, with null and 0, so whoever reads the queue must expect that.
void ReconcileChanges::mergeTwinFiles(ChangeSyncItem &localChange, const ChangeSyncItem &remoteChange)
{
    localChange.setVisited(true);
    const Corvane::OVSyncItemInfo *record = remoteChange.getRemoteFileStoreItem();
    m_pendingTwinFiles.emplace_back(record ? std::unique_ptr<Corvane::OVSyncItemInfo>(record->clone()) : nullptr,
                                    record ? record->getId() : 0);
}

void ReconcileChanges::mergeTwinFolders(ChangeSyncItem &localChange, const ChangeSyncItem &remoteChange)
{
    localChange.setVisited(true);
    const Corvane::OVFolderItemInfo *record = remoteChange.getRemoteFolderStoreItem();
    m_pendingTwinFolders.emplace_back(record ? std::unique_ptr<Corvane::OVFolderItemInfo>(record->clone()) : nullptr,
                                      record ? record->getId() : 0);
}

// Only a direct child of the root can match: with root "/r" and a watch folder named "Docs",
// "/r/Docs" matches and "/r/x/Docs" does not.
bool ReconcileChanges::isMovedWatchFolder(const ChangeSyncItem &localChange) const
{
    if (!PathUtils::isEqualPathes(PathUtils::getParentPath(localChange.getPath()), m_rootPath))
        return false;
    for (const WatchFolder &folder : m_watchFolders) {
        if (folder.localName == localChange.getName())
            return true;
    }
    return false;
}

ChangeItemList ReconcileChanges::handleMovedWatchFolder(ChangeSyncItem &localChange, const ChangeSyncItem &)
{
    localChange.setVisited(true);
    return {};
}

// The cache-only flag and the status go on the returned copy; the original is only marked visited,
// so that it is not handled a second time.
std::unique_ptr<ChangeSyncItem> ReconcileChanges::handleFilteredItem(ChangeSyncItem &change,
                                                                     Corvane::EItemInfoStatus status)
{
    change.setVisited(true);
    std::unique_ptr<ChangeSyncItem> copy = change.clone();
    copy->setCacheOnlyUpdate(true);
    copy->setItemStatus(status);
    return copy;
}

// The event is reported as succeeded without any check, so call this once the operation is done.
// The folder flag follows the type passed in, not the record.
void ReconcileChanges::sendHistoryEvent(const Corvane::OVSyncableItem &record,
                                        Corvane::HistoryEvent::Operation operation, ItemType type)
{
    Corvane::HistoryEvent event(record.getGuid(), record.getLocalItemPath(), operation);
    event.setResult(Corvane::HistoryEvent::Succeeded);
    if (type == Dir)
        event.setIsFolder();
    m_eventSender.fireHistoryEvent(event);
}

void ReconcileChanges::addExcludedItemToReport(const ChangeSyncItem &change, Corvane::ExcludedItemReasonType reason)
{
    int32_t activity = 0;
    switch (change.getChangeType()) {
    case Created:
        activity = 0;
        break;
    case Modified:
        activity = 1;
        break;
    case Deleted:
        activity = 2;
        break;
    // Other kinds of change, such as ReDownload, have no activity number here, so they are logged
    // and left out of the report.
    default:
        LOG(ERROR) << "addExcludedItemToReport"
                   << " Change type: " << change.getChangeType() << " cannot be processed for excluded item";
        return;
    }
    std::string id;
    // The local luid takes precedence, and the guid is used only when there is no local item at
    // all; with neither side present the id stays empty and the entry is still added.
    if (const LocalSyncItem *local = change.getLocalSyncItem())
        id = local->getLuid();
    else if (change.getRemoteStoreItem())
        id = change.getGuid();
    m_excludedItemsReport.addExcludedItem({change.getName(), id, reason, activity, change.isFolder()});
}

} // namespace Sync
