#include "sync/ReconcileChanges.h"

#include "common/event/EventSender.h"
#include "common/client/SyncEngineConfiguration.h"
#include "common/orvium/ExcludedItemsReport.h"
#include "common/utils/StringsUtils.h"
#include "common/orvium/store/FileSystemStoreInterface.h"
#include "common/orvium/store/OVFolderItemInfo.h"
#include "common/orvium/store/OVSyncItemInfo.h"
#include "common/utils/FileSystem.h"
#include "common/utils/FileSystemOS.h"
#include "common/utils/Obfuscator.h"
#include "common/utils/PathUtils.h"
#include "sync/ChangeItemUtils.h"
#include "sync/DiskPath.h"
#include "sync/IncomingItemsStoreInterface.h"
#include "sync/LocalScanner.h"
#include "sync/SharedFolderHelper.h"
#include "sync/SyncExcludedConfiguration.h"
#include "sync/SyncItemUtils.h"
#include "sync/SyncUtils.h"
#include "sync/filters/ExcludedFilter.h"
#include "sync/filters/FileSizeFilter.h"
#include "sync/filters/FileTypeFilter.h"
#include "sync/filters/InvalidCharsFilter.h"
#include "sync/validation/Validation.h"

#include <easylogging++.h>

#include <QDirIterator>

#include <algorithm>
#include <sstream>
#include <unordered_map>
#include <unordered_set>

namespace Sync {

ReconcileChanges::ReconcileChanges(Corvane::FileSystemStoreInterface &cacheStore, EventSender &eventSender,
                                   Corvane::ExcludedItemsReport &excludedItemsReport,
                                   IncomingItemsStoreInterface &incomingItemsStore, const std::string &rootPath)
    : m_cacheStore(cacheStore)
    , m_eventSender(eventSender)
    , m_excludedItemsReport(excludedItemsReport)
    , m_incomingItemsStore(incomingItemsStore)
    , m_hiddenFiles(std::make_unique<ExcludedFilter>(File, SyncExcludedConfiguration::getExcludedFiles()))
    , m_hiddenFolders(std::make_unique<ExcludedFilter>(Dir, SyncExcludedConfiguration::getExcludedDirs()))
    , m_rootPath(rootPath)
{}

ReconcileChanges::~ReconcileChanges() = default;

void ReconcileChanges::setFileTypeFilter(std::unique_ptr<FileTypeFilter> filter)
{
    m_fileTypeFilter = std::move(filter);
}

void ReconcileChanges::setFileSizeFilter(std::unique_ptr<FileSizeFilter> filter)
{
    m_fileSizeFilter = std::move(filter);
}

void ReconcileChanges::setInvalidCharsFilter(std::unique_ptr<InvalidCharsFilter> filter)
{
    m_invalidCharsFilter = std::move(filter);
}

void ReconcileChanges::setWatchFolders(const std::vector<WatchFolder> &watchFolders)
{
    m_watchFolders = watchFolders;
}

void ReconcileChanges::setSelectedFolders(const std::vector<std::string> &selectedFolders)
{
    m_selectedFolders = selectedFolders;
}

void ReconcileChanges::setSharedFolderHelper(std::shared_ptr<SharedFolderHelper> helper)
{
    m_sharedFolderHelper = std::move(helper);
}

void ReconcileChanges::setReconcileNotificationsEnabled(bool enabled)
{
    m_reconcileNotificationsEnabled = enabled;
}

ChangeItemList ReconcileChanges::reconcile(ChangeItemList &localChanges, ChangeItemList &remoteChanges,
                                           CacheItemList &cacheItems)
{
    ChangeItemList result;
    fetchLeftOutThatFitNow(localChanges, remoteChanges, cacheItems);
    if (localChanges.empty() && remoteChanges.empty()) {
        // A link that took an item's place changes nothing on either side, but its records.
        preprocessLinkedItems(remoteChanges, localChanges, cacheItems);
        return result;
    }
    sendProgressNotification(0, 0);

    const std::map<std::string, std::string> leaving = sendFromDiskBelowFoldersLeaving(localChanges, remoteChanges);
    tellWhatServerMovesTakePastTheLimit(remoteChanges, cacheItems);
    // Asked before the filters: a server file left out here is still lost with its folder.
    const std::set<std::string> keptFolders =
        deletedFoldersWithNewServerContent(localChanges, remoteChanges, cacheItems, leaving);
    keepDeletedBelowHiddenNames(localChanges, remoteChanges);
    result.addItemList(preprocessSelectiveSyncItems(remoteChanges, cacheItems));
    result.addItemList(preprocessFilteredItems(localChanges, remoteChanges, keptFolders));
    result.addItemList(preprocessLinkedItems(remoteChanges, localChanges, cacheItems));

    const GuidMultimap<ChangeSyncItem> localByGuid = toGuidMultimap(localChanges);
    const GuidMultimap<ChangeSyncItem> remoteByGuid = toGuidMultimap(remoteChanges);
    m_keptMovedFoldersOnDisk.clear();
    m_keptMovedFolders = foldersMovedHereAndDeletedThere(localChanges, remoteByGuid, &m_keptMovedFoldersOnDisk);
    // A handler may consume a later remote change at the same path, so visited is asked afresh.
    for (ChangeSyncItem *remoteChange : inArrivalOrder(remoteChanges.getItems())) {
        if (!remoteChange || remoteChange->isVisited())
            continue;
        result.addItemList(
            reconcileRemoteChange(*remoteChange, localByGuid, remoteByGuid, localChanges, remoteChanges));
    }

    for (ChangeSyncItem *localChange : localChanges.getItems()) {
        if (!localChange || localChange->isVisited())
            continue;
        if (Validation::isFileUnderValidation(*localChange)) {
            LOG(INFO) << "Skip update on not yet validated item: " << Obfuscator::filePath(localChange->getPath());
        } else if (isModificationInReadOnlyFolder(*localChange)) {
            result.addItemList(handleModificatonInReadOnlyFolder(*localChange));
            localChange->setVisited(true);
        } else if (keptFolders.count(localChange->getPath()) && localChange->getCacheItem()) {
            LOG(INFO) << "Folder deleted here holds new content on the server, restore it: "
                      << Obfuscator::filePath(localChange->getPath()) << " GUID = " << localChange->getGuid();
            // At the path the server's moves above it lead to, not the one the cache last knew.
            std::unique_ptr<ChangeSyncItem> restore = ChangeItemUtils::createRedownloadItem(*localChange->getCacheItem());
            restore->setNewPath(localChange->getPath());
            result.addItem(std::move(restore));
            localChange->setVisited(true);
        } else {
            result.addItem(localChange->clone());
        }
    }

    // What lies below a twin folder whose record failed waits with it for the next refresh, which
    // merges the two again: recorded below a folder the cache does not know, it would stay behind
    // when the server moves that folder.
    const std::vector<std::string> unrecorded = processTwins();
    if (unrecorded.empty())
        return result;
    for (ChangeSyncItem *change : result.getItems()) {
        if (!change || change->isVisited())
            continue;
        const std::string path = change->getPath();
        if (std::any_of(unrecorded.begin(), unrecorded.end(),
                        [&](const std::string &folder) { return PathUtils::isParentAndChild(folder, path); })) {
            LOG(INFO) << "Change waits for its twin folder's record: " << *change;
            change->setVisited(true);
        }
    }
    return result;
}

namespace {

// The first change of the map with the guid and item type, visited ones left out unless asked for.
ChangeSyncItem *findByGuid(const GuidMultimap<ChangeSyncItem> &changes, const std::string &guid, ItemType type,
                           bool visitedToo = false)
{
    if (guid.empty())
        return nullptr;
    const auto range = changes.equal_range(guid);
    for (auto it = range.first; it != range.second; ++it) {
        if (it->second && it->second->getType() == type && (visitedToo || !it->second->isVisited()))
            return it->second;
    }
    return nullptr;
}

// A new server file at the path of a file edited here whose own server item was deleted.
ChangeSyncItem *newServerFileAtPathOf(const ChangeSyncItem &localChange, const ChangeSyncItem &remoteChange,
                                      ChangeItemList &remoteChanges)
{
    if (remoteChange.getChangeType() != Deleted || localChange.getChangeType() != Modified || !localChange.isFile()
        || !localChange.getLocalSyncItem())
        return nullptr;
    for (ChangeSyncItem *other : remoteChanges.getItemsByPath(localChange.getPath())) {
        if (other && other != &remoteChange && other->isFile() && !other->isVisited()
            && other->getChangeType() == Created && other->getGuid() != remoteChange.getGuid())
            return other;
    }
    return nullptr;
}

// A local item of that type created here at the path and not yet settled.
ChangeSyncItem *createdHereAt(ChangeItemList &localChanges, const std::string &path, ItemType type)
{
    for (ChangeSyncItem *other : localChanges.getItemsByPath(path)) {
        if (other && other->getType() == type && !other->isVisited() && other->getChangeType() == Created
            && other->getLocalSyncItem())
            return other;
    }
    return nullptr;
}

// A file new here at the path the server moved a file to that was deleted here: the same file,
// moved here to the same place (and edited, or the scan would have seen the move). The same for a
// folder: the folder new here is the one the server moved there (a folder here whose own record
// could not follow it, one made anew by a device that moved it too).
ChangeSyncItem *madeHereAtServerPathOf(const ChangeSyncItem &localChange, const ChangeSyncItem &remoteChange,
                                       ChangeItemList &localChanges)
{
    if (localChange.getChangeType() != Deleted || remoteChange.getChangeType() != Modified
        || localChange.getType() != remoteChange.getType() || !localChange.getCacheItem())
        return nullptr;
    // A file's deletion placed at its new place by a folder moved here meets the file found there
    // too: saved anew (a new inode) while its folder moved, it is still the same file.
    const bool placedByFolderMove =
        localChange.isFile() && localChange.getCacheItem()->getPath() != localChange.getPath();
    if (remoteChange.getPath() == localChange.getPath() && !placedByFolderMove)
        return nullptr;
    return createdHereAt(localChanges, remoteChange.getPath(), remoteChange.getType());
}

// A deletion whose answer was lost, of an item the server has changed since: the server still
// holds it, so a file made here at its path is that item's new version, as for any record.
ChangeSyncItem *madeHereAtPathOfUnsentDeletion(const ChangeSyncItem &localChange, const ChangeSyncItem &remoteChange,
                                               ChangeItemList &localChanges)
{
    const CacheSyncItem *cached = localChange.getCacheItem();
    if (localChange.getChangeType() != Deleted || remoteChange.getChangeType() != Modified || !localChange.isFile()
        || !cached || cached->getStatus() != Corvane::ItemDeletionSent)
        return nullptr;
    return createdHereAt(localChanges, cached->getPath(), File);
}

// Why an item is left out, for the log.
const char *unplaceableText(Corvane::ExcludedItemReasonType reason, bool told)
{
    if (!told)
        return "a folder above it is left out for the length of its name or path";
    switch (reason) {
    case Corvane::NameTooLong:
        return "its name is longer than the file system takes";
    case Corvane::PathTooLong:
        return "its path is longer than the system opens";
    case Corvane::InvalidSize:
        return "its size is not valid";
    default:
        return "it cannot be placed here";
    }
}

int64_t serverLastUpdate(const ChangeSyncItem *change)
{
    const Corvane::OVSyncableItem *record = change ? change->getRemoteStoreItem() : nullptr;
    return record ? record->getServerLastUpdate() : 0;
}
} // namespace

// A folder deleted here goes to the server's trash with everything in it, so it gives way to
// anything the server gained or changed below it since the last sync: it comes back here, and
// only the deletions of what this device knew below it are sent. A metadata-only update
// changes nothing the user wrote.
std::set<std::string> ReconcileChanges::deletedFoldersWithNewServerContent(
    const ChangeItemList &localChanges, const ChangeItemList &remoteChanges, const CacheItemList &cacheItems,
    const std::map<std::string, std::string> &leaving) const
{
    std::set<std::string> kept;
    std::set<std::string> looked;
    // What the server gained below a folder it made in this refresh is that folder's, not that of
    // a folder deleted here that stood at its path (the server deleted it too, and made a new one
    // of its name): nothing of it keeps the old one.
    std::unordered_set<std::string> madeByTheServer;
    for (const ChangeSyncItem *remoteChange : remoteChanges.getItems()) {
        if (remoteChange && remoteChange->isFolder() && remoteChange->getChangeType() == Created)
            madeByTheServer.insert(remoteChange->getPath());
    }
    const auto keepFoldersAboveAt = [&](std::string folder, bool changedOnServer) {
        for (size_t slash = folder.rfind('/'); slash != std::string::npos && slash > 0; slash = folder.rfind('/')) {
            folder.resize(slash);
            if (changedOnServer && madeByTheServer.count(folder))
                break;
            // Every folder above one looked at was looked at too.
            if (!looked.insert(folder).second)
                break;
            for (const ChangeSyncItem *local : localChanges.getItemsByPath(folder)) {
                if (local && local->isFolder() && local->getChangeType() == Deleted)
                    kept.insert(folder);
            }
        }
    };
    // Below a folder that leaves this side, the deletions here are sent from where it stands on
    // disk: they are asked there too.
    const auto keepFoldersAbove = [&](const std::string &path, bool changedOnServer = false) {
        keepFoldersAboveAt(path, changedOnServer);
        if (leaving.empty())
            return;
        const std::string onDisk = pathAfterFolderMoves(path, leaving);
        if (!onDisk.empty())
            keepFoldersAboveAt(onDisk, changedOnServer);
    };
    for (const ChangeSyncItem *remoteChange : remoteChanges.getItems()) {
        if (!remoteChange || (remoteChange->getChangeType() != Created && remoteChange->getChangeType() != Modified)
            || isMetadataUpdateOnly(*remoteChange))
            continue;
        keepFoldersAbove(remoteChange->getPath(), true);
    }
    const std::vector<ChangeSyncItem *> locals = localChanges.getItems();
    if (std::none_of(locals.begin(), locals.end(), [](const ChangeSyncItem *local) {
            return local && local->isFolder() && local->getChangeType() == Deleted;
        }))
        return kept;
    // A server item left out here (its name or path does not fit, its name is not text or is
    // one this side hides) was never seen here, nor one that fits only now: a folder deleted
    // here must not take it to the trash. Asked where the server's folder moves of this refresh
    // put it, as the deletions are.
    for (const CacheSyncItem *record : cacheItems.getItems()) {
        if (!record || record->getGuid().empty() || record->isMagic())
            continue;
        if (record->getStatus() == Corvane::ItemInvalidName) {
            keepFoldersAbove(pathAfterThisRefresh(*record));
        } else if (record->getStatus() == Corvane::ItemExcluded) {
            const std::string path = pathAfterThisRefresh(*record);
            if (hiddenHere(path, record->isFolder()))
                keepFoldersAbove(path);
        }
    }
    // Nor one still to be fetched here (held behind a link gone with the folder, a download that
    // failed): it comes down, and the folders above it stay on both sides.
    for (const ChangeSyncItem *local : locals) {
        if (local && local->getChangeType() == ReDownload)
            keepFoldersAbove(local->getPath());
    }
    return kept;
}

std::map<std::string, std::string>
ReconcileChanges::foldersMovedHereAndDeletedThere(const ChangeItemList &localChanges,
                                                  const GuidMultimap<ChangeSyncItem> &remoteByGuid,
                                                  std::map<std::string, std::string> *onDisk)
{
    std::map<std::string, std::string> moved;
    for (const ChangeSyncItem *local : localChanges.getItems()) {
        if (!local || !local->isFolder() || local->getChangeType() != Modified || !local->getCacheItem()
            || !local->getLocalSyncItem() || !SyncItemUtils::isLocallyMoved(*local))
            continue;
        const ChangeSyncItem *remote = findByGuid(remoteByGuid, local->getGuid(), local->getType());
        if (remote && remote->getChangeType() == Deleted) {
            moved.emplace(local->getCacheItem()->getPath(), local->getPath());
            if (onDisk)
                onDisk->emplace(local->getCacheItem()->getPath(), local->getLocalSyncItem()->getPath());
        }
    }
    return moved;
}

std::string ReconcileChanges::pathAfterFolderMoves(const std::string &path,
                                                   const std::map<std::string, std::string> &moved)
{
    for (size_t slash = path.rfind('/'); slash != std::string::npos && slash > 0; slash = path.rfind('/', slash - 1)) {
        const auto it = moved.find(path.substr(0, slash));
        if (it != moved.end())
            return it->second + path.substr(slash);
    }
    return std::string();
}

// Several server items at one path: the one that came there first takes it, the later ones are
// placed under a name of their own (and send it to the server). Every device that meets them
// picks the same one.
std::vector<ChangeSyncItem *> ReconcileChanges::inArrivalOrder(std::vector<ChangeSyncItem *> changes)
{
    for (size_t first = 0; first < changes.size();) {
        size_t end = first + 1;
        while (end < changes.size() && changes[end] && changes[first] && changes[end]->getPath() == changes[first]->getPath())
            ++end;
        if (end - first > 1) {
            std::stable_sort(changes.begin() + long(first), changes.begin() + long(end),
                             [](const ChangeSyncItem *a, const ChangeSyncItem *b) {
                                 return SyncUtils::arrivedBefore(serverLastUpdate(a), a->getGuid(),
                                                                 serverLastUpdate(b), b->getGuid());
                             });
        }
        first = end;
    }
    return changes;
}

ChangeItemList ReconcileChanges::reconcileRemoteChange(ChangeSyncItem &remoteChange,
                                                       const GuidMultimap<ChangeSyncItem> &localByGuid,
                                                       const GuidMultimap<ChangeSyncItem> &remoteByGuid,
                                                       ChangeItemList &localChanges, ChangeItemList &remoteChanges)
{
    // A local change one rule consumed (a filter, a path conflict) is not handed to a second one.
    if (ChangeSyncItem *localChange = findByGuid(localByGuid, remoteChange.getGuid(), remoteChange.getType())) {
        if (ChangeSyncItem *newServerFile = newServerFileAtPathOf(*localChange, remoteChange, remoteChanges)) {
            ChangeItemList aside = handleDeletedEditMeetingNewServerFile(*localChange, remoteChange, *newServerFile);
            if (!aside.empty())
                return aside;
        }
        if (ChangeSyncItem *createdHere = madeHereAtServerPathOf(*localChange, remoteChange, localChanges))
            return handleMovedHereAndOnTheServer(*localChange, *createdHere, remoteChange);
        if (ChangeSyncItem *createdHere = madeHereAtPathOfUnsentDeletion(*localChange, remoteChange, localChanges)) {
            std::unique_ptr<ChangeSyncItem> edit =
                ChangeItemUtils::createItem(Modified, createdHere->getLocalSyncItem(), localChange->getCacheItem());
            if (edit) {
                LOG(INFO) << "Item with GUID: " << remoteChange.getGuid()
                          << " changed on the server while its deletion was unsent: the file at its path is its edit";
                localChange->setVisited(true);
                createdHere->setVisited(true);
                edit->setParentGuid(createdHere->getParentGuid());
                return handleConflict(*edit, remoteChange);
            }
        }
        return handleConflict(*localChange, remoteChange);
    }

    // Only an item untouched here is taken from the folder's new place: with a change of its own
    // (settled by another rule) or a new item at that place, the path rules below decide.
    if (remoteChange.getChangeType() == Deleted && !m_keptMovedFolders.empty()
        && !findByGuid(localByGuid, remoteChange.getGuid(), remoteChange.getType(), true)) {
        // Asked by the path the cache knows: the deletion may already be placed at the folder's new path.
        const CacheSyncItem *cached = remoteChange.getCacheItem();
        const std::string oldPath = cached ? cached->getPath() : remoteChange.getPath();
        const std::string newPath = pathAfterFolderMoves(oldPath, m_keptMovedFolders);
        const auto unsettled = [](const ChangeSyncItem *local) { return local && !local->isVisited(); };
        if (!newPath.empty()) {
            const std::vector<ChangeSyncItem *> madeThere = localChanges.getItemsByPath(newPath);
            if (std::none_of(madeThere.begin(), madeThere.end(), unsettled))
                return handleDeletedBelowKeptMovedFolder(remoteChange, newPath,
                                                         pathAfterFolderMoves(oldPath, m_keptMovedFoldersOnDisk));
        }
    }
    if (remoteChange.getChangeType() == Modified && !m_keptMovedFolders.empty()
        && !findByGuid(localByGuid, remoteChange.getGuid(), remoteChange.getType(), true))
        recordAtKeptMovedFolder(remoteChange);

    ChangeItemList result;
    std::vector<ChangeSyncItem *> localAtPath = localChanges.getItemsByPath(remoteChange.getPath());
    // A local deletion of an item the server changed as well is settled with that change, by guid:
    // taken here, it would be sent to the server whatever the server did to the item. So is an
    // item to be fetched again: the server may have renamed it away from this path.
    localAtPath.erase(std::remove_if(localAtPath.begin(), localAtPath.end(),
                                     [&](const ChangeSyncItem *local) {
                                         const ChangeType type = local->getChangeType();
                                         return (type == Deleted || type == ReDownload) && !local->isVisited()
                                             && findByGuid(remoteByGuid, local->getGuid(), local->getType());
                                     }),
                      localAtPath.end());
    if (localAtPath.empty() || localAtPath.front()->isVisited()) {
        result.addItem(remoteChange.clone());
        return result;
    }
    ChangeSyncItem &localChange = *localAtPath.front();
    // The server moved or edited the local file's own item too: that change is applied here, so
    // the file moved aside goes up as a new item instead of taking its item along. A change of
    // the server's bookkeeping only (no new content, name or folder) is no such change: the file
    // takes its item along, and that change has nothing left to apply.
    ChangeSyncItem *ownServerChange = findByGuid(remoteByGuid, localChange.getGuid(), localChange.getType());
    const bool ownChangeIsMetadata = ownServerChange && isMetadataUpdateOnly(*ownServerChange);
    const bool keepServerItem = !ownServerChange || ownChangeIsMetadata;
    const std::vector<ChangeSyncItem *> remoteAtPath = remoteChanges.getItemsByPath(remoteChange.getPath());
    if (remoteChange.isFile() && remoteAtPath.size() >= 2)
        return handleFirstSyncFilePathConflict(localChange, remoteChange, remoteAtPath, !ownServerChange);
    if (isNewFolderMetByServerMove(localChange, remoteChange)) {
        ChangeItemList merged = mergeNewFolderIntoMovedServerFolder(localChange, remoteChange, localChanges);
        if (!merged.empty())
            return merged;
    }
    if (localChange.isFolder() && remoteChange.isFolder()
        && !(localChange.getChangeType() == Created && remoteChange.getChangeType() == Created)) {
        ChangeSyncItem *serverDeletion = findByGuid(remoteByGuid, localChange.getGuid(), localChange.getType());
        if (serverDeletion && serverDeletion->getChangeType() != Deleted)
            serverDeletion = nullptr;
        ChangeItemList aside =
            moveLocalFolderAside(localChange, remoteChange, localChanges, remoteChanges, remoteByGuid, serverDeletion);
        if (!aside.empty())
            return aside;
    }
    ChangeItemList settled = handlePathConflict(localChange, remoteChange, keepServerItem);
    if (ownChangeIsMetadata) {
        for (const ChangeSyncItem *change : settled.getItems()) {
            if (change && change->getChangeDesc() == ChangeDescription{Modified, Local}
                && change->getGuid() == ownServerChange->getGuid() && !ownServerChange->isVisited()) {
                ownServerChange->setVisited(true);
                if (const RemoteSyncItem *remote = ownServerChange->getRemoteItem())
                    m_incomingItemsStore.removeItem(*remote);
            }
        }
    }
    return settled;
}

void ReconcileChanges::sendProgressNotification(int64_t done, int64_t total)
{
    if (m_reconcileNotificationsEnabled)
        m_eventSender.fireReconcileEvent(done, total);
}

ChangeItemList ReconcileChanges::preprocessSelectiveSyncItems(ChangeItemList &remoteChanges, CacheItemList &cacheItems)
{
    ChangeItemList result;
    if (remoteChanges.empty())
        return result;
    const std::vector<std::string> guids =
        SyncUtils::getSelectiveSyncFoldersGuid(remoteChanges, cacheItems, m_selectedFolders);
    if (guids.empty()) {
        LOG(INFO) << "Skip selective sync preprocessing: no guid to check";
        return result;
    }
    // Every folder below a disabled one is listed, so the list can be long.
    const std::unordered_set<std::string> disabled(guids.begin(), guids.end());
    const auto leftOut = [&disabled](const std::string &guid) { return !guid.empty() && disabled.count(guid) != 0; };
    for (ChangeSyncItem *change : remoteChanges.getItems()) {
        if (!change)
            continue;
        // The server names a deletion by its guid alone; its folder is the one the cache knows.
        std::string parentGuid = change->getParentGuid();
        if (parentGuid.empty() && change->getCacheItem())
            parentGuid = change->getCacheItem()->getParentGuid();
        if (!leftOut(parentGuid) && !leftOut(change->getGuid()))
            continue;
        change->setVisited(true);
        std::unique_ptr<ChangeSyncItem> copy = change->clone();
        copy->setCacheOnlyUpdate(true);
        copy->setItemStatus(Corvane::ItemDisabled);
        result.addItem(std::move(copy));
    }
    std::ostringstream line;
    for (const ChangeSyncItem *change : result.getItems())
        line << *change;
    LOG(INFO) << "Items changed by selective sync preprocessing: " << line.str();
    return result;
}

ChangeItemList ReconcileChanges::preprocessFilteredItems(ChangeItemList &localChanges, ChangeItemList &remoteChanges,
                                                        const std::set<std::string> &keptFolders)
{
    ChangeItemList result;
    // Server items whose file here cannot be read: what the server has of them waits with it.
    // Each with whether the file is told by an id of its own, so that the server's item may be
    // told beside it.
    std::unordered_map<std::string, bool> heldBack;
    LOG(INFO) << "Process local change items";
    // Whether the server changed the item itself in this refresh, listed once asked.
    std::optional<std::unordered_set<std::string>> changedOnServer;
    const auto serverChanged = [&](const std::string &guid) {
        if (!changedOnServer) {
            changedOnServer.emplace();
            for (const ChangeSyncItem *remoteChange : remoteChanges.getItems()) {
                if (remoteChange && !remoteChange->getGuid().empty())
                    changedOnServer->insert(remoteChange->getGuid());
            }
        }
        return changedOnServer->count(guid) > 0;
    };
    for (ChangeSyncItem *change : localChanges.getNotVisitedItems()) {
        const LocalSyncItem *local = change->getLocalSyncItem();
        const CacheSyncItem *cached = change->getCacheItem();
        if (change->getChangeType() == ReDownload && cached && !cached->getGuid().empty() && !cached->isMagic()) {
            // A server item fetched again lands where the server has it, which may not fit here;
            // changed on the server meanwhile, that change says where.
            if (serverChanged(change->getGuid()))
                continue;
            // A folder above it fetched again, or given back, does not show a name hidden here:
            // it is left out as the server's change of it would be.
            if (hiddenHere(change->getPath(), change->isFolder())) {
                LOG(INFO) << "Remote item " << Obfuscator::filePath(change->getPath()) << " GUID: " << change->getGuid()
                          << " to fetch again left out: its name, or a folder's above it, is hidden here";
                result.addItem(handleFilteredItem(*change, Corvane::ItemExcluded));
                m_fetchedAgain.erase(change->getGuid());
                continue;
            }
            if (const auto unplaceable =
                    whyNotPlaceable(change->getPath(), change->isFile(), cached->getSize())) {
                LOG(WARNING) << "Remote item " << Obfuscator::filePath(change->getPath())
                             << " GUID: " << change->getGuid() << " to fetch again cannot be placed here ("
                             << unplaceableText(unplaceable->reason, unplaceable->told) << "); left out";
                result.addItem(handleFilteredItem(*change, Corvane::ItemInvalidName));
                if (unplaceable->told)
                    addExcludedItemToReport(*change, unplaceable->reason);
                // Left out, it is told by its record as any other.
                m_fetchedAgain.erase(change->getGuid());
            }
            continue;
        }
        if (change->getChangeType() == Deleted || !local)
            continue;
        const std::string path = Obfuscator::filePath(change->getPath());
        const auto tooLong = whyNotPlaceable(change->getPath(), false, 0);
        if (tooLong) {
            // Nothing in it can be read, written or moved by its path here: neither sent nor
            // recorded, it is found and told again at every refresh until the user shortens it.
            LOG(WARNING) << "Local item " << path << " left out: " << unplaceableText(tooLong->reason, tooLong->told);
            change->setVisited(true);
            if (tooLong->told)
                addExcludedItemToReport(*change, tooLong->reason);
        } else if (!Corvane::StringsUtils::isValidUtf8(change->getName())) {
            // Such a name cannot be written into a JSON text for the server as it is.
            LOG(WARNING) << "Local item " << path << " left out: its name is not valid UTF-8 text";
            addExcludedItemToHistory(*change, Corvane::HistoryEvent::ExcludedByInvalidName);
            result.addItem(handleFilteredItem(*change, Corvane::ItemInvalidName));
            addExcludedItemToReport(*change, Corvane::InvalidChar);
        } else if (!hasReadablePath(change->getPath())) {
            // Its folder is left out, so is what it holds; nothing is recorded of it, so that the
            // folder renamed finds it as new.
            LOG(WARNING) << "Local item " << path << " left out: a folder's name above it is not valid UTF-8 text";
            change->setVisited(true);
            addExcludedItemToReport(*change, Corvane::InvalidCharPath);
        } else if (local->isFile() && !local->isLink() && !Corvane::FileSystemOS::isReadable(local->getFileSystemPath())) {
            // Nothing is recorded: the next refresh meets it as it is now, readable or not.
            LOG(WARNING) << "Local item " << path << " left out: it cannot be read";
            change->setVisited(true);
            if (!change->getGuid().empty())
                heldBack.emplace(change->getGuid(), !local->getLuid().empty());
            addExcludedItemToReport(*change, Corvane::Unreadable);
        } else if (local->isFolder() && local->isContentUnread() && !local->isLink()
                   && change->getChangeType() == Created) {
            // A new folder that cannot be read would go to the server empty, as if synced: it
            // waits until it can be read, and the scan tells it meanwhile.
            LOG(WARNING) << "Local folder " << path << " left out: it cannot be read";
            change->setVisited(true);
        } else if (m_fileSizeFilter && m_fileSizeFilter->filterItem(*local)) {
            LOG(INFO) << "Local item " << path << "filtered by size: " << local->getSize();
            addExcludedItemToHistory(*change, Corvane::HistoryEvent::ExcludedBySize);
            result.addItem(handleFilteredItem(*change, Corvane::ItemExcluded));
        } else if (m_fileTypeFilter && m_fileTypeFilter->filterItem(*local)) {
            LOG(INFO) << "Local item " << path << " filtered by file type";
            addExcludedItemToHistory(*change, Corvane::HistoryEvent::ExcludedByType);
            result.addItem(handleFilteredItem(*change, Corvane::ItemExcluded));
        }
    }

    LOG(INFO) << "Process remote change items";
    // The changes made here to files, and the fetches again, by guid, looked up once a server
    // change is left out.
    std::unordered_map<std::string, ChangeSyncItem *> changedHere;
    std::vector<ChangeSyncItem *> foldersDeletedHere;
    bool changedHereListed = false;
    const auto leaveOut = [&](ChangeSyncItem &change, Corvane::EItemInfoStatus status) {
        result.addItem(handleFilteredItem(change, status));
        if (change.getGuid().empty())
            return;
        const auto key = [](const ChangeSyncItem &item) { return (item.isFile() ? "f" : "d") + item.getGuid(); };
        if (!changedHereListed) {
            // A folder's deletion here too: sent, it would take the server's folder from the
            // place the server gave it, which this side leaves out, with all the server has there.
            // And a folder to fetch again: made where the server has it, it would stand here
            // under the very name or path that leaves it out.
            for (ChangeSyncItem *local : localChanges.getNotVisitedItems()) {
                const ChangeType type = local->getChangeType();
                if (!local->getGuid().empty() && (local->isFile() || type == Deleted || type == ReDownload))
                    changedHere.emplace(key(*local), local);
                if (local->isFolder() && local->getChangeType() == Deleted && local->getCacheItem())
                    foldersDeletedHere.push_back(local);
            }
            changedHereListed = true;
        }
        // So would the deletion here of a folder that holds the item here, and on the server (it
        // stayed in its folder there): the server's change of it, which this side never had,
        // would go to the trash with the folder.
        const CacheSyncItem *cached = change.getCacheItem();
        if (cached && !change.getParentGuid().empty() && change.getParentGuid() == cached->getParentGuid()) {
            for (ChangeSyncItem *folder : foldersDeletedHere) {
                if (folder->isVisited() || !PathUtils::isParentAndChild(folder->getCacheItem()->getPath(), cached->getPath()))
                    continue;
                // One the server gained or changed more in comes back with it, and is not deleted
                // there either: waiting, it would be missing here while the rest comes down into it.
                if (keptFolders.count(folder->getPath()))
                    continue;
                LOG(WARNING) << "Deletion here of folder GUID: " << folder->getGuid() << " waits: the server's change "
                             << "of GUID: " << change.getGuid() << " in it is left out here";
                folder->setVisited(true);
                // Waiting, it would stay missing here, and the server's folder with it, while every
                // refresh reports success: it comes back where it is shown and fits, as one the
                // server gained content in. One the server changed itself goes as that change says.
                if (serverChanged(folder->getGuid()) || hiddenHere(folder->getPath(), true)
                    || whyNotPlaceable(folder->getPath(), false, 0))
                    continue;
                LOG(INFO) << "Folder deleted here above an item left out comes back: "
                          << Obfuscator::filePath(folder->getPath()) << " GUID = " << folder->getGuid();
                std::unique_ptr<ChangeSyncItem> restore =
                    ChangeItemUtils::createRedownloadItem(*folder->getCacheItem());
                restore->setNewPath(folder->getPath());
                result.addItem(std::move(restore));
            }
        }
        const auto here = changedHere.find(key(change));
        if (here == changedHere.end() || here->second->isVisited())
            return;
        if (here->second->getChangeType() == ReDownload) {
            LOG(INFO) << "Fetch again of GUID: " << change.getGuid() << " left out with the server's change of it";
            here->second->setVisited(true);
            m_fetchedAgain.erase(change.getGuid());
            return;
        }
        // Sent now, the change made here would go over the server's version of the item, which
        // this side does not have: the server's edit and name would be lost. Once the record
        // follows the server's item, the file here is met as a new one and goes up beside it.
        LOG(WARNING) << "Local change of GUID: " << change.getGuid()
                     << " waits: the server's change of the item is left out here";
        here->second->setVisited(true);
    };
    for (ChangeSyncItem *change : remoteChanges.getNotVisitedItems()) {
        const auto held = heldBack.find(change->getGuid());
        const bool waits = held != heldBack.end() && change->isFile();
        if (waits) {
            // Left in the incoming store: met again with the file once it can be read.
            LOG(INFO) << "Remote item " << change->getGuid() << " waits: its file here cannot be read";
            change->setVisited(true);
        }
        const RemoteSyncItem *remote = change->getRemoteItem();
        if (change->getChangeType() == Deleted || !remote)
            continue;
        const std::optional<ServerItemLeftOut> leftOut = whyServerItemLeftOut(*change, *remote);
        if (!leftOut)
            continue;
        if (waits) {
            // Nothing of the server's change is made or recorded meanwhile, but where the server
            // put the item it stands left out here all the same: told now, as its record tells it
            // once the change is met. Beside the file here, which is told by its own id.
            if (leftOut->told && held->second)
                addExcludedItemToReport(*change, *leftOut->told);
            continue;
        }
        const std::string path = Obfuscator::filePath(change->getPath());
        Corvane::HistoryEvent::Result history = Corvane::HistoryEvent::ExcludedByInvalidName;
        switch (leftOut->kind) {
        case ServerItemLeftOut::NotText:
            // A name holding U+0000, a lone surrogate or bytes that are not UTF-8 cannot be
            // written here as the server has it; it is not cut or renamed either.
            LOG(WARNING) << "Remote item " << change->getGuid() << " left out: its name, or a folder's above it, is not "
                         << "valid UTF-8 text";
            break;
        case ServerItemLeftOut::Hidden:
            // The scan hides such a name here and never sends it: made here, the item would be
            // met as left out, and each server version would push it aside under one more name.
            LOG(INFO) << "Remote item " << path << " GUID: " << change->getGuid()
                      << " left out: its name, or a folder's above it, is hidden here";
            // A deletion here of the folder, or of what it holds, is met before the folder is
            // left out, so that none of it is sent.
            if (change->isFolder())
                keepDeletedFolderThere(*change, localChanges);
            break;
        case ServerItemLeftOut::DoesNotFit:
            // Fetched again at every refresh, it would never land: it is reported, and recorded
            // as left out until the server changes it or a folder above it.
            LOG(WARNING) << "Remote item " << path << " GUID: " << change->getGuid() << " cannot be placed here ("
                         << unplaceableText(leftOut->unplaceable.reason, leftOut->unplaceable.told)
                         << ", name length " << change->getName().size() << ", path length "
                         << change->getPath().size() << ", size " << remote->getSize() << "); left out";
            break;
        case ServerItemLeftOut::Size:
            LOG(INFO) << "Remote item " << path << "filtered by size: " << remote->getSize();
            history = Corvane::HistoryEvent::ExcludedBySize;
            break;
        case ServerItemLeftOut::Type:
            LOG(INFO) << "Remote item " << path << " filtered by file type";
            history = Corvane::HistoryEvent::ExcludedByType;
            break;
        case ServerItemLeftOut::InvalidChars:
            LOG(INFO) << "Remote item " << path << " filtered by invalid chars";
            break;
        }
        addExcludedItemToHistory(*change, history);
        leaveOut(*change, leftOut->status);
        // One left out for its hidden name is told by its record. But a synced folder the server
        // hid keeps its record here while a change made in it waits to be sent: told now, as
        // what it holds on the server is, with it.
        const bool toldByRecord = leftOut->kind == ServerItemLeftOut::Hidden
                                  && !(change->isFolder() && change->getCacheItem()
                                       && change->getCacheItem()->getPath() != change->getPath());
        if (leftOut->told && !toldByRecord)
            addExcludedItemToReport(*change, *leftOut->told);
    }
    return result;
}

std::optional<ReconcileChanges::ServerItemLeftOut>
ReconcileChanges::whyServerItemLeftOut(const ChangeSyncItem &change, const RemoteSyncItem &remote) const
{
    const bool unreadableName = !remote.isMagic() && !Corvane::StringsUtils::isValidUtf8(change.getName());
    if (unreadableName || !hasReadablePath(change.getPath()))
        return ServerItemLeftOut{ServerItemLeftOut::NotText, Corvane::ItemInvalidName,
                                 unreadableName ? Corvane::InvalidChar : Corvane::InvalidCharPath};
    // The root folder's own name is the user's.
    if (!remote.isMagic()) {
        if (const auto hidden = hiddenHere(change.getPath(), change.isFolder()))
            return ServerItemLeftOut{ServerItemLeftOut::Hidden, Corvane::ItemExcluded, *hidden};
        if (const auto unplaceable = whyNotPlaceable(change, remote)) {
            ServerItemLeftOut leftOut{ServerItemLeftOut::DoesNotFit, Corvane::ItemInvalidName, std::nullopt,
                                      *unplaceable};
            if (unplaceable->told)
                leftOut.told = unplaceable->reason;
            return leftOut;
        }
    }
    if (m_fileSizeFilter && m_fileSizeFilter->filterItem(remote))
        return ServerItemLeftOut{ServerItemLeftOut::Size, Corvane::ItemExcluded, std::nullopt};
    if (m_fileTypeFilter && m_fileTypeFilter->filterItem(remote))
        return ServerItemLeftOut{ServerItemLeftOut::Type, Corvane::ItemExcluded, std::nullopt};
    if (!m_invalidCharsFilter)
        return std::nullopt;
    const bool badName = !remote.isMagic() && m_invalidCharsFilter->filterItem(change.getName());
    const bool badPath = m_invalidCharsFilter->filterByPath(change.getPath());
    if (!badName && !badPath)
        return std::nullopt;
    return ServerItemLeftOut{ServerItemLeftOut::InvalidChars, Corvane::ItemInvalidName,
                             badPath ? Corvane::InvalidCharPath : Corvane::InvalidChar};
}

void ReconcileChanges::keepDeletedFolderThere(const ChangeSyncItem &remoteChange, ChangeItemList &localChanges) const
{
    const CacheSyncItem *folder = remoteChange.getCacheItem();
    if (!folder || remoteChange.getGuid().empty())
        return;
    const std::vector<ChangeSyncItem *> locals = localChanges.getNotVisitedItems();
    const auto deletedHere = [&](const ChangeSyncItem *local) {
        return local->isFolder() && local->getChangeType() == Deleted && local->getGuid() == remoteChange.getGuid();
    };
    if (std::none_of(locals.begin(), locals.end(), deletedHere))
        return;
    // The server's rename wins over the deletion, as for a folder it renames to a name shown
    // here; it is then left out, as if it had stood here and left: sent, the deletion would take
    // what the server holds in it, and what it changed there, to the trash.
    const std::string oldPath = folder->getPath();
    for (ChangeSyncItem *local : locals) {
        const CacheSyncItem *cached = local->getCacheItem();
        if (local->getChangeType() != Deleted || !cached
            || (cached->getPath() != oldPath && !PathUtils::isParentAndChild(oldPath, cached->getPath())))
            continue;
        LOG(INFO) << "Deletion here of GUID: " << local->getGuid()
                  << " not sent: the server gave the folder at or above it a name hidden here";
        local->setVisited(true);
    }
}

void ReconcileChanges::keepDeletedBelowHiddenNames(ChangeItemList &localChanges,
                                                   const ChangeItemList &remoteChanges)
{
    // A server item recorded at a name hidden here, or below one, is never read here: a folder
    // above it deleted here takes it from the disk unseen, and sent, the deletion would take the
    // server's copy, which no one here could see, to the trash. One the server changes in this
    // refresh is met with that change.
    std::unordered_set<std::string> changedOnServer;
    for (const ChangeSyncItem *remote : remoteChanges.getItems()) {
        if (remote && !remote->getGuid().empty())
            changedOnServer.insert(remote->getGuid());
    }
    std::vector<std::unique_ptr<ChangeSyncItem>> fetches;
    for (ChangeSyncItem *local : localChanges.getNotVisitedItems()) {
        const CacheSyncItem *cached = local->getCacheItem();
        if (local->getChangeType() != Deleted || !cached || cached->getGuid().empty() || cached->isMagic()
            || changedOnServer.count(cached->getGuid()))
            continue;
        const std::string path = pathAfterThisRefresh(*cached);
        if (!hiddenHere(cached->getPath(), cached->isFolder()) && !hiddenHere(path, cached->isFolder()))
            continue;
        LOG(INFO) << "Deletion here of GUID: " << local->getGuid()
                  << " not sent: it lies at or below a name hidden here";
        local->setVisited(true);
        // Where the server shows it now, it comes down.
        if (!hiddenHere(path, cached->isFolder())) {
            std::unique_ptr<ChangeSyncItem> fetch = ChangeItemUtils::createRedownloadItem(*cached);
            fetch->setNewPath(path);
            m_fetchedAgain.insert(cached->getGuid());
            fetches.push_back(std::move(fetch));
        }
    }
    for (auto &fetch : fetches)
        localChanges.addItem(std::move(fetch));
}

std::optional<ReconcileChanges::Unplaceable> ReconcileChanges::whyNotPlaceable(const ChangeSyncItem &change,
                                                                             const RemoteSyncItem &remote) const
{
    return whyNotPlaceable(change.getPath(), remote.isFile(), remote.getSize());
}

std::optional<ReconcileChanges::Unplaceable> ReconcileChanges::whyNotPlaceable(const std::string &path, bool isFile,
                                                                             int64_t size) const
{
    if (m_nameMax == 0)
        m_nameMax = longestNameBelow(m_rootPath);
    return whyNotPlaceable(m_rootPath, m_nameMax, path, isFile, size);
}

std::optional<ReconcileChanges::Unplaceable> ReconcileChanges::whyNotPlaceable(std::string_view rootPath,
                                                                             std::size_t nameMax,
                                                                             std::string_view path, bool isFile,
                                                                             int64_t size)
{
    switch (placementOf(rootPath, nameMax, path)) {
    case Placement::NameTooLong:
        return Unplaceable{Corvane::NameTooLong, true};
    case Placement::PathTooLong:
        return Unplaceable{Corvane::PathTooLong, true};
    case Placement::BelowLeftOut:
        return Unplaceable{Corvane::PathTooLong, false};
    case Placement::Fits:
        break;
    }
    // A size that is not a non-negative integer is read as -1: no file here could be given it.
    if (isFile && size < 0)
        return Unplaceable{Corvane::InvalidSize, true};
    return std::nullopt;
}

std::size_t ReconcileChanges::longestNameBelow(const std::string &rootPath)
{
    // The longest name the root folder's file system takes.
    return Corvane::FileSystemOS::longestName(rootPath);
}

ReconcileChanges::Placement ReconcileChanges::placementOf(const std::string &path) const
{
    if (m_nameMax == 0)
        m_nameMax = longestNameBelow(m_rootPath);
    return placementOf(m_rootPath, m_nameMax, path);
}

ReconcileChanges::Placement ReconcileChanges::placementOf(std::string_view rootPath, std::size_t nameMax,
                                                          std::string_view path)
{
    const std::size_t longestPath = Corvane::FileSystemOS::longestPath();
    // The root folder's own names are the user's.
    std::string_view root = rootPath;
    while (!root.empty() && root.back() == '/')
        root.remove_suffix(1);
    const bool belowRoot = !root.empty() && path.size() > root.size() + 1
                           && path.compare(0, root.size(), root) == 0 && path[root.size()] == '/';
    std::size_t start = belowRoot ? root.size() + 1 : 0;
    for (std::size_t end = path.find('/', start); end != std::string_view::npos; end = path.find('/', start)) {
        if (end - start > nameMax || end > longestPath)
            return Placement::BelowLeftOut;
        start = end + 1;
    }
    if (path.size() - start > nameMax)
        return Placement::NameTooLong;
    return path.size() <= longestPath ? Placement::Fits : Placement::PathTooLong;
}

void ReconcileChanges::tellWhatServerMovesTakePastTheLimit(const ChangeItemList &remoteChanges,
                                                          const CacheItemList &cacheItems)
{
    // A folder the server moves deeper is moved here whole: what lies below it may stand past the
    // limits there. The scan meets it so only next refresh, and this one would end without telling
    // it; the topmost such item is told now, as the scan tells it.
    std::set<std::string> told;
    // An item below the moved folder that the server moves out, or renames, in this refresh stands
    // where its own change puts it.
    std::unordered_map<std::string, const ChangeSyncItem *> ownMove;
    // One it deletes, and what lies below that, is gone after the refresh.
    std::unordered_set<std::string> deleted;
    for (const ChangeSyncItem *change : remoteChanges.getItems()) {
        if (change && change->getChangeType() == Deleted && change->getCacheItem())
            deleted.insert(change->getCacheItem()->getPath());
        else if (change && change->getChangeType() != Deleted && !change->getGuid().empty())
            ownMove.emplace(change->getGuid(), change);
    }
    const auto goesAway = [&deleted](const std::string &path) {
        for (std::size_t end = path.size(); !deleted.empty() && end != std::string::npos && end > 0;
             end = path.rfind('/', end - 1)) {
            if (deleted.count(path.substr(0, end)))
                return true;
        }
        return false;
    };
    for (const ChangeSyncItem *change : remoteChanges.getItems()) {
        const CacheSyncItem *cached = change ? change->getCacheItem() : nullptr;
        if (!cached || !change->isFolder() || change->getChangeType() != Modified
            || cached->getPath() == change->getPath())
            continue;
        const std::string prefix = cached->getPath() + "/";
        for (auto it = cacheItems.lowerBound(prefix);
             it != cacheItems.end() && it->first.compare(0, prefix.size(), prefix) == 0; ++it) {
            const CacheSyncItem &record = *it->second;
            const Corvane::EItemInfoStatus status = record.getStatus();
            // Those left out already are told by their records.
            if (record.getGuid().empty() || record.isMagic() || status == Corvane::ItemInvalidName
                || status == Corvane::ItemExcluded || status == Corvane::ItemToDownload
                || status == Corvane::ItemDisabled || goesAway(record.getPath()))
                continue;
            const auto own = ownMove.find(record.getGuid());
            const ChangeSyncItem *itsChange = own == ownMove.end() ? nullptr : own->second;
            const std::string path = itsChange ? itsChange->getPath() : pathAfterThisRefresh(record);
            const auto unplaceable = whyNotPlaceable(path, false, 0);
            if (!unplaceable || !unplaceable->told || !told.insert(path).second)
                continue;
            Corvane::ExcludedItemInfo info;
            info.itemName = itsChange ? itsChange->getName() : record.getName();
            info.path = path;
            info.itemId = record.getGuid();
            info.isFolder = record.isFolder();
            info.activityType = Corvane::ExcludedModify;
            info.reason = unplaceable->reason;
            m_excludedItemsReport.addExcludedItem(info);
        }
    }
}

std::string ReconcileChanges::pathAfterThisRefresh(const CacheSyncItem &record) const
{
    const std::string path = record.getPath();
    if (m_movedThisRefresh.empty())
        return path;
    const std::string moved = pathAfterFolderMoves(path, m_movedThisRefresh);
    return moved.empty() ? path : moved;
}

void ReconcileChanges::fetchLeftOutThatFitNow(ChangeItemList &localChanges, const ChangeItemList &remoteChanges,
                                              const CacheItemList &cacheItems)
{
    m_movedThisRefresh.clear();
    m_movedByTheServer.clear();
    m_fetchedAgain.clear();
    m_serverMovesThisRefresh.clear();
    std::unordered_set<std::string> changed;
    const ChangeItemList *lists[] = {&localChanges, &remoteChanges};
    for (const ChangeItemList *changes : lists) {
        for (const ChangeSyncItem *change : changes->getItems()) {
            if (!change)
                continue;
            if (!change->getGuid().empty())
                changed.insert(change->getGuid());
            const CacheSyncItem *cached = change->getCacheItem();
            const ChangeType type = change->getChangeType();
            if (change->isFolder() && cached && (type == Modified || type == ModifiedDisabled)
                && cached->getPath() != change->getPath()) {
                m_movedThisRefresh.emplace(cached->getPath(), change->getPath());
                if (changes == &remoteChanges)
                    m_movedByTheServer.emplace(cached->getPath(), change->getPath());
            }
            if (changes == &remoteChanges && cached && type != Deleted && !change->getGuid().empty()
                && cached->getPath() != change->getPath())
                m_serverMovesThisRefresh[change->getGuid()] = {cached->getPath(), change->getPath()};
        }
    }
    std::unordered_set<std::string> fetchedFolders;
    std::optional<std::unordered_map<std::string, const CacheSyncItem *>> foldersByGuid;
    for (const CacheSyncItem *record : cacheItems.getItems()) {
        if (!record || record->isMagic())
            continue;
        if (record->getStatus() == Corvane::ItemExcluded) {
            const CacheSyncItem *folder = folderLeftBehind(*record, cacheItems, foldersByGuid);
            if (!m_movedThisRefresh.empty())
                fetchIfShownNow(*record, folder, changed, localChanges);
            fetchIfLeftBehindShown(*record, folder, changed, cacheItems, fetchedFolders, localChanges);
            continue;
        }
        if (record->getStatus() != Corvane::ItemInvalidName)
            continue;
        const std::string guid = record->getGuid();
        if (guid.empty() || changed.count(guid))
            continue;
        // Only what was left out for its length alone: a name that is not text, that the filters
        // refuse, or that this refresh's folder moves put under a name hidden here, stays left out.
        const std::string path = pathAfterThisRefresh(*record);
        if (!placeableAt(*record, path))
            continue;
        LOG(INFO) << "Server item GUID: " << guid << " left out for its length fits now at "
                  << Obfuscator::filePath(path) << ": fetched";
        std::unique_ptr<ChangeSyncItem> fetch = ChangeItemUtils::createRedownloadItem(*record);
        if (path != record->getPath())
            fetch->setNewPath(path);
        localChanges.addItem(std::move(fetch));
        m_fetchedAgain.insert(guid);
    }
}

bool ReconcileChanges::placeableAt(const CacheSyncItem &record, const std::string &path) const
{
    // The lengths first: most records that wait do not fit yet, and they are asked at every
    // refresh, while the filters' patterns cost a good part of a quiet one.
    if (whyNotPlaceable(path, record.isFile(), record.getSize()))
        return false;
    const std::string name = record.getName();
    return Corvane::StringsUtils::isValidUtf8(name) && hasReadablePath(path) && !hiddenHere(path, record.isFolder())
           && !(m_invalidCharsFilter
                && (m_invalidCharsFilter->filterItem(name) || m_invalidCharsFilter->filterByPath(path)));
}

const CacheSyncItem *
ReconcileChanges::folderLeftBehind(const CacheSyncItem &record, const CacheItemList &cacheItems,
                                   std::optional<std::unordered_map<std::string, const CacheSyncItem *>> &foldersByGuid)
{
    // A server file changed while its folder went under a name hidden here: its record followed
    // the server there, while the folder's stayed here until a change made in it was sent. Once
    // the server moves the folder on, the folder's record goes with what lies below it here, and
    // this one, below neither, belongs where the folder's record is.
    const std::string parentGuid = record.getParentGuid();
    const std::string parentPath = PathUtils::getParentPath(record.getPath());
    if (parentGuid.empty() || cacheItems.getItem(parentPath))
        return nullptr;
    if (!foldersByGuid) {
        foldersByGuid.emplace();
        for (const CacheSyncItem *item : cacheItems.getItems()) {
            if (item && item->isFolder() && !item->getGuid().empty())
                foldersByGuid->emplace(item->getGuid(), item);
        }
    }
    const auto folder = foldersByGuid->find(parentGuid);
    if (folder == foldersByGuid->end() || folder->second->isMagic() || folder->second->getPath() == parentPath)
        return nullptr;
    return folder->second;
}

void ReconcileChanges::fetchIfShownNow(const CacheSyncItem &record, const CacheSyncItem *folderLeftBehind,
                                       const std::unordered_set<std::string> &changed, ChangeItemList &localChanges)
{
    // A server item below a folder whose name is hidden here was never made here: once the
    // server gives the folder a name this side shows, no change of the item itself comes.
    const std::string guid = record.getGuid();
    if (guid.empty() || changed.count(guid))
        return;
    std::string path = pathAfterThisRefresh(record);
    // One left behind its folder's record goes where this refresh moves that folder; one whose
    // folder stays is met by the pass for records left behind.
    if (folderLeftBehind) {
        const std::string folder = folderLeftBehind->getPath();
        const auto own = m_serverMovesThisRefresh.find(folderLeftBehind->getGuid());
        const std::string moved = own != m_serverMovesThisRefresh.end() && own->second.first == folder
                                      ? own->second.second
                                      : pathAfterThisRefresh(*folderLeftBehind);
        if (moved == folder)
            return;
        path = moved + "/" + record.getName();
    }
    if (path == record.getPath() || !hiddenHere(record.getPath(), record.isFolder()) || !placeableAt(record, path))
        return;
    if (record.isFile()
        && ((m_fileTypeFilter && m_fileTypeFilter->filterItem(record))
            || (m_fileSizeFilter && m_fileSizeFilter->leavesOut(record))))
        return;
    LOG(INFO) << "Server item GUID: " << guid << " left out for a hidden name is shown now at "
              << Obfuscator::filePath(path) << ": fetched";
    std::unique_ptr<ChangeSyncItem> fetch = ChangeItemUtils::createRedownloadItem(record);
    fetch->setNewPath(path);
    localChanges.addItem(std::move(fetch));
    m_fetchedAgain.insert(guid);
}

void ReconcileChanges::fetchIfLeftBehindShown(const CacheSyncItem &record, const CacheSyncItem *folderLeftBehind,
                                              const std::unordered_set<std::string> &changed,
                                              const CacheItemList &cacheItems,
                                              std::unordered_set<std::string> &fetchedFolders,
                                              ChangeItemList &localChanges)
{
    // The folder shown again is recorded made here once it is; what it holds comes down later in
    // that refresh. One that ends before (an upload fails, the engine is stopped) leaves those
    // records left out at shown paths, and no change of them or of the folder comes again.
    const std::string guid = record.getGuid();
    const std::string path = record.getPath();
    if (guid.empty() || changed.count(guid) || m_fetchedAgain.count(guid) || pathAfterThisRefresh(record) != path)
        return;
    // One left behind its folder's record is fetched into the folder where that record stands.
    const CacheSyncItem *parent =
        folderLeftBehind ? folderLeftBehind : cacheItems.getItem(PathUtils::getParentPath(path));
    const std::string parentPath = parent ? parent->getPath() : std::string();
    const std::string target = folderLeftBehind ? parentPath + "/" + record.getName() : path;
    if (!parent || !parent->isFolder())
        return;
    if (!fetchedFolders.count(parentPath) && !parent->isMagic()) {
        const Corvane::EItemInfoStatus status = parent->getStatus();
        if (status == Corvane::ItemExcluded || status == Corvane::ItemInvalidName || status == Corvane::ItemDisabled
            || status == Corvane::ItemToDownload || status == Corvane::ItemDeletionSent
            || status == Corvane::ItemDeletedOnServer)
            return;
    }
    // Most such records are of names hidden here beside synced items (".DS_Store"): their own
    // name first, the one pattern test they cost at a quiet refresh.
    if ((record.isFolder() ? *m_hiddenFolders : *m_hiddenFiles).leavesOutName(record.getName()))
        return;
    if (record.isFile()
        && ((m_fileSizeFilter && m_fileSizeFilter->leavesOut(record))
            || (m_fileTypeFilter && m_fileTypeFilter->filterItem(record))))
        return;
    if (!placeableAt(record, target)
        || (m_sharedFolderHelper && m_sharedFolderHelper->belongsToReadOnlyFolder(target)))
        return;
    // Whatever stands there is the user's (a pipe the scan leaves out, say), never written over.
    if (Corvane::FileSystemOS::readEntry(DiskPath::existing(target), false).kind != Corvane::PathEntry::Absent)
        return;
    // A folder above it that changes in this refresh settles first; the next one fetches it.
    for (const CacheSyncItem *above = parent; above && !above->isMagic();
         above = cacheItems.getItem(PathUtils::getParentPath(above->getPath()))) {
        if (!above->getGuid().empty() && changed.count(above->getGuid()))
            return;
        if (PathUtils::getParentPath(above->getPath()) == above->getPath())
            break;
    }
    LOG(INFO) << "Server item GUID: " << guid << " left out for a hidden name stands shown at "
              << Obfuscator::filePath(target) << ": fetched";
    std::unique_ptr<ChangeSyncItem> fetch = ChangeItemUtils::createRedownloadItem(record);
    if (target != path)
        fetch->setNewPath(target);
    localChanges.addItem(std::move(fetch));
    m_fetchedAgain.insert(guid);
    if (record.isFolder())
        fetchedFolders.insert(target);
}

std::map<std::string, std::string>
ReconcileChanges::sendFromDiskBelowFoldersLeaving(ChangeItemList &localChanges, ChangeItemList &remoteChanges) const
{
    std::map<std::string, std::string> leaving;
    std::optional<GuidMultimap<ChangeSyncItem>> localByGuid;
    for (const ChangeSyncItem *change : remoteChanges.getItems()) {
        const CacheSyncItem *cached = change ? change->getCacheItem() : nullptr;
        if (!cached || change->isVisited() || !change->isFolder() || change->getChangeType() != Modified
            || !change->getRemoteItem() || cached->getStatus() == Corvane::ItemInvalidName
            || cached->getStatus() == Corvane::ItemExcluded || cached->getPath() == change->getPath())
            continue;
        if (whyNotPlaceable(cached->getPath(), false, 0))
            continue;
        // Moved where it does not fit here, or under a name this side hides.
        if (!whyNotPlaceable(change->getPath(), false, 0)
            && (change->getRemoteItem()->isMagic() || !hiddenHere(change->getPath(), true)))
            continue;
        // A folder moved or deleted here too is settled with that change.
        if (!localByGuid)
            localByGuid = toGuidMultimap(localChanges);
        if (findByGuid(*localByGuid, change->getGuid(), Dir, true))
            continue;
        leaving.emplace(change->getPath(), cached->getPath());
    }
    if (leaving.empty())
        return leaving;
    std::map<std::string, std::string> movedHere;
    for (const ChangeSyncItem *change : localChanges.getItems()) {
        const CacheSyncItem *cached = change ? change->getCacheItem() : nullptr;
        const LocalSyncItem *local = change ? change->getLocalSyncItem() : nullptr;
        if (cached && local && change->isFolder() && cached->getPath() != local->getPath())
            movedHere.emplace(cached->getPath(), local->getPath());
    }
    // Where a recorded item stands, or stood, on disk: below a folder moved here, where that move
    // put it. One gone here has only its record, which that move did not follow.
    const auto onDiskOf = [&](const std::string &recorded) {
        std::string there = movedHere.empty() ? std::string() : pathAfterFolderMoves(recorded, movedHere);
        return there.empty() ? recorded : there;
    };
    // The moves of folders above one leaving, the server's and those made here, are made before
    // the transfers: the folder that stays goes along, and what is below it is sent from where it
    // is then. The server's move of a folder moved here too is the one made.
    std::map<std::string, std::string> movedAbove = m_movedByTheServer;
    movedAbove.insert(m_movedThisRefresh.begin(), m_movedThisRefresh.end());
    for (const auto &folder : leaving)
        movedAbove.erase(folder.second);
    // Each leaving folder where it stands on disk now -> where it stands once those moves are made.
    std::map<std::string, std::string> roots;
    for (const auto &folder : leaving) {
        const std::string then = pathAfterFolderMoves(folder.second, movedAbove);
        roots.emplace(onDiskOf(folder.second), then.empty() ? folder.second : then);
    }
    // The outermost of these folders that holds a path on disk, where it stands now and once those
    // moves are made; none when no folder holds it.
    const auto placedThen = [&](const std::string &path) -> std::optional<std::pair<std::string, std::string>> {
        const std::pair<const std::string, std::string> *outermost = nullptr;
        for (const auto &root : roots) {
            if (PathUtils::isParentAndChild(root.first, path)
                && (!outermost || root.first.size() < outermost->first.size()))
                outermost = &root;
        }
        if (!outermost)
            return std::nullopt;
        return *outermost;
    };
    bool placed = false;
    std::optional<std::unordered_set<std::string>> serverFiles;
    std::unordered_set<std::string> changedOnServer;
    for (ChangeSyncItem *change : localChanges.getItems()) {
        // A fetch has nothing here to send: it lands where the server has the item, which its
        // record's place below the leaving folder may not even fit.
        if (!change || change->isVisited() || change->getChangeType() == ReDownload)
            continue;
        const LocalSyncItem *local = change->getLocalSyncItem();
        const CacheSyncItem *cached = change->getCacheItem();
        const std::string onDisk = local ? local->getPath() : cached ? onDiskOf(cached->getPath()) : std::string();
        if (onDisk.empty())
            continue;
        const auto folder = placedThen(onDisk);
        if (!folder)
            continue;
        const auto then = [&](const std::string &path) { return folder->second + path.substr(folder->first.size()); };
        if (then(onDisk) == change->getPath())
            continue;
        std::string here = onDisk;
        if (change->isFile() && change->getChangeType() == Created) {
            if (!serverFiles) {
                // By the paths the server's moves of this refresh give them, which the list's
                // keys may not follow.
                serverFiles.emplace();
                for (const ChangeSyncItem *remote : remoteChanges.getItems()) {
                    if (!remote || !remote->isFile())
                        continue;
                    if (remote->getChangeType() != Deleted)
                        serverFiles->insert(remote->getPath());
                    if (!remote->getGuid().empty())
                        changedOnServer.insert(remote->getGuid());
                }
            }
            if (serverFiles->count(change->getPath()) || serverFileRecordedAt(change->getPath(), changedOnServer))
                here = setNewFileAside(*change, onDisk);
            if (here.empty()) {
                change->setVisited(true);
                continue;
            }
        }
        const std::string from = then(here);
        LOG(INFO) << "Local change at " << Obfuscator::filePath(from)
                  << " is sent from there: the server moved its folder where it cannot be placed here";
        change->setNewPath(from);
        placed = true;
    }
    if (placed)
        localChanges.update();
    // The server's deletions below it are made where it stands here: it leaves only once they are.
    placed = false;
    for (ChangeSyncItem *change : remoteChanges.getItems()) {
        const CacheSyncItem *cached = change ? change->getCacheItem() : nullptr;
        if (!cached || change->isVisited() || change->getChangeType() != Deleted || cached->getPath() == change->getPath())
            continue;
        // Where the moves of folders above put it, made before the deletions.
        const std::string onDisk = onDiskOf(cached->getPath());
        const auto folder = placedThen(onDisk);
        if (!folder)
            continue;
        const std::string at = folder->second + onDisk.substr(folder->first.size());
        if (at == change->getPath())
            continue;
        LOG(INFO) << "Server deletion of GUID: " << change->getGuid() << " is made at "
                  << Obfuscator::filePath(at) << ": the server moved its folder where it cannot be placed here";
        change->setNewPath(at);
        placed = true;
    }
    if (placed)
        remoteChanges.update();
    // The changes below are placed where the moves of folders above put each folder, and are
    // asked for there.
    for (auto &folder : leaving)
        folder.second = roots.at(onDiskOf(folder.second));
    return leaving;
}

bool ReconcileChanges::serverFileRecordedAt(const std::string &path,
                                            const std::unordered_set<std::string> &changedOnServer) const
{
    // A server file left out earlier (its folder hidden here) keeps its record at its server
    // place, and no change of this refresh names it; one this refresh moves or deletes is judged
    // by that change instead.
    const std::unique_ptr<Corvane::OVSyncItemInfo> record = m_cacheStore.getFileByPath(path);
    return record && !record->getGuid().empty() && !changedOnServer.count(record->getGuid());
}

std::string ReconcileChanges::setNewFileAside(ChangeSyncItem &change, const std::string &onDisk) const
{
    // The server has a file of its own where the folder went, which this side never gets: sent
    // under its name, this file would be a second one at that path, hiding the server's. It goes
    // up under a conflict name, as a file made on both sides does; failing that, it waits.
    const LocalSyncItem *local = change.getLocalSyncItem();
    const std::string aside = local ? SyncUtils::generateNameForConflictItem(change.getName(), onDisk,
                                                                             local->getModificationTime(),
                                                                             SyncUtils::takenInCache(m_cacheStore))
                                    : std::string();
    std::unique_ptr<LocalSyncItem> moved;
    if (!aside.empty() && Corvane::FileSystem::renameFile(DiskPath::existing(onDisk), DiskPath::forNew(aside)))
        moved = LocalScanner::scanItem(aside);
    if (!moved) {
        LOG(WARNING) << "New file " << Obfuscator::filePath(onDisk)
                     << " waits: the server has a file at its place, and no conflict name was given";
        return std::string();
    }
    LOG(INFO) << "New file " << Obfuscator::filePath(onDisk) << " meets a server file at its place, sent as "
              << Obfuscator::filePath(aside);
    change.resetLocalItem(std::move(moved));
    return aside;
}

std::string ReconcileChanges::serverPathOf(const CacheSyncItem &record) const
{
    const auto moved = record.getGuid().empty() ? m_serverMovesThisRefresh.end()
                                                : m_serverMovesThisRefresh.find(record.getGuid());
    if (moved == m_serverMovesThisRefresh.end() || moved->second.first != record.getPath())
        return record.getPath();
    return moved->second.second;
}

// The reasons in the order the filters of a refresh give them, for the item where the server has
// it: a record its server change left behind would tell a name or place the server no longer has.
std::optional<Corvane::ExcludedItemReasonType> ReconcileChanges::whyLeftOut(const CacheSyncItem &record) const
{
    const std::string path = serverPathOf(record);
    const std::string name = path == record.getPath() ? record.getName() : Corvane::FileSystem::baseName(path);
    if (record.getStatus() == Corvane::ItemExcluded) {
        if (m_sharedFolderHelper && m_sharedFolderHelper->belongsToReadOnlyFolder(path))
            return Corvane::InvalidPermissions;
        if (!record.getGuid().empty() && !record.isMagic()) {
            if (const auto hidden = hiddenHere(path, record.isFolder()))
                return hidden;
        }
        if (record.isFolder())
            return std::nullopt;
        if (m_fileTypeFilter && m_fileTypeFilter->filterItem(record))
            return Corvane::ExcludedType;
        if (m_fileSizeFilter && m_fileSizeFilter->leavesOut(record))
            return record.getSize() == 0 ? Corvane::EmptyFile : Corvane::TooLarge;
        return std::nullopt;
    }
    if (record.getStatus() == Corvane::ItemToDownload) {
        // Still to fetch, it never lands while its name, path or size does not fit here, nor
        // under a name hidden here.
        if (record.getGuid().empty() || record.isMagic())
            return std::nullopt;
        if (const auto unplaceable = whyNotPlaceable(path, record.isFile(), record.getSize()))
            return unplaceable->told ? std::optional(unplaceable->reason) : std::nullopt;
        return hiddenHere(path, record.isFolder());
    }
    if (record.getStatus() != Corvane::ItemInvalidName)
        return std::nullopt;
    if (!record.isMagic() && !Corvane::StringsUtils::isValidUtf8(name))
        return Corvane::InvalidChar;
    if (!hasReadablePath(path))
        return Corvane::InvalidCharPath;
    if (record.getGuid().empty() || record.isMagic())
        return Corvane::InvalidChar;
    // Fetched again in this refresh, it fits now; a fetch that failed is tried again next refresh.
    if (m_fetchedAgain.count(record.getGuid()))
        return std::nullopt;
    if (const auto unplaceable = whyNotPlaceable(path, record.isFile(), record.getSize())) {
        if (!unplaceable->told)
            return std::nullopt;
        return unplaceable->reason;
    }
    // Where it fits now (a folder above it moved), a name hidden here keeps it out.
    if (const auto hidden = hiddenHere(path, record.isFolder()))
        return hidden;
    if (m_invalidCharsFilter && m_invalidCharsFilter->filterByPath(path))
        return Corvane::InvalidCharPath;
    // Left where it was while its server change waits: only the name the server gives it counts.
    if (path != record.getPath() && !(m_invalidCharsFilter && m_invalidCharsFilter->filterItem(name)))
        return std::nullopt;
    return Corvane::InvalidChar;
}

std::vector<Corvane::ExcludedItemInfo> ReconcileChanges::linksLeftOut(const CacheItemList &cacheItems,
                                                                      const ChangeItemList &remoteChanges) const
{
    // Whether the server has an item at a link's path: the cache records one there, or this
    // refresh brings one there.
    const auto serverItemAt = [&](const std::string &path) {
        if (const CacheSyncItem *record = cacheItems.getItem(path)) {
            const int status = int(record->getStatus());
            if (!record->getGuid().empty() && status != Corvane::ItemDeletionSent
                && status != Corvane::ItemDeletedOnServer)
                return true;
        }
        for (const ChangeSyncItem *change : remoteChanges.getItemsByPath(path)) {
            if (change && change->getChangeType() != Deleted && !change->getGuid().empty())
                return true;
        }
        return false;
    };
    // The server's folders this refresh moves here carry the links in them along: a link is told
    // where it stands after the refresh, so not under a name hidden here, where the scan never
    // looks; and a folder that comes out from under such a name brings links the scan never met.
    // A folder moved past the limits here stays where it is, with its links.
    const std::map<std::string, std::string> &moved = m_movedByTheServer;
    const auto placeAfterMoves = [&](const std::string &path) -> std::optional<std::string> {
        const std::string carried = moved.empty() ? std::string() : pathAfterFolderMoves(path, moved);
        if (carried.empty())
            return path;
        if (hiddenHere(carried, true))
            return std::nullopt;
        return whyNotPlaceable(carried, false, 0) ? path : carried;
    };
    std::vector<PathsHeldByLinks::Link> found = m_heldByLinks.links();
    const std::size_t scanned = found.size();
    for (const auto &[from, to] : moved) {
        if (hiddenHere(from, true) && !hiddenHere(to, true))
            addLinksShownAgain(from, found);
    }
    // Each link is one item under its own path, told by what it is: a link to a file outside the
    // root folder, one in the place of a server item, or one where the server has nothing of its
    // name, told as a link and nothing more.
    std::vector<Corvane::ExcludedItemInfo> links;
    links.reserve(found.size());
    std::set<std::string> told;
    for (std::size_t i = 0; i < found.size(); ++i) {
        const PathsHeldByLinks::Link &link = found[i];
        const std::optional<std::string> path = placeAfterMoves(link.path);
        // One under a hidden name that stays there is not met by the scan.
        if (!path || (i >= scanned && *path == link.path) || !told.insert(*path).second)
            continue;
        Corvane::ExcludedItemInfo info;
        info.itemName = Corvane::FileSystem::baseName(*path);
        info.itemId = *path;
        info.path = *path;
        info.reason = link.fileOutside           ? Corvane::LinkOutsideRoot
                      : serverItemAt(link.path) ? Corvane::LinkInPlace
                                                : Corvane::Link;
        info.isFolder = link.folder;
        links.push_back(std::move(info));
    }
    return links;
}

void ReconcileChanges::addLinksShownAgain(const std::string &folder, std::vector<PathsHeldByLinks::Link> &links) const
{
    const std::string onDisk = DiskPath::existing(folder);
    QDirIterator it(QString::fromStdString(onDisk), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const std::string entry = it.next().toStdString();
        if (!it.fileInfo().isSymLink() || entry.size() <= onDisk.size())
            continue;
        // Named as the scan names it: each name in its composed form, below the folder's path.
        std::string path = folder;
        for (const QString &name : QString::fromStdString(entry.substr(onDisk.size() + 1)).split('/'))
            path += "/" + Corvane::FileSystem::normalizeFileName(name.toStdString());
        bool folderLink = true;
        bool fileOutside = false;
        if (LocalScanner::readLink(entry, m_rootPath, folderLink, fileOutside))
            links.push_back({path, folderLink, fileOutside});
    }
}

std::optional<Corvane::ExcludedItemReasonType> ReconcileChanges::hiddenHere(std::string_view path,
                                                                           bool isFolder) const
{
    if (m_rootPath.empty() || path.size() <= m_rootPath.size() || path.compare(0, m_rootPath.size(), m_rootPath) != 0)
        return std::nullopt;
    if (m_nameMax == 0)
        m_nameMax = longestNameBelow(m_rootPath);
    const std::size_t longestPath = Corvane::FileSystemOS::longestPath();
    std::size_t start = m_rootPath.size();
    while (start < path.size()) {
        if (path[start] == '/') {
            ++start;
            continue;
        }
        const std::size_t end = std::min(path.find('/', start), path.size());
        // No file system here takes it, so it hides nothing: its length is why it is left out.
        if (end - start > m_nameMax || end > longestPath)
            return std::nullopt;
        const std::string name(path.substr(start, end - start));
        const bool last = end == path.size();
        const ExcludedFilter &filter = last && !isFolder ? *m_hiddenFiles : *m_hiddenFolders;
        if (filter.leavesOutName(name))
            return name == SyncEngineConfiguration::getMetadataFilename() ? Corvane::ReservedName
                                                                          : Corvane::HiddenName;
        start = end;
    }
    return std::nullopt;
}

// The part of the path below the root folder is text: the root's own name is the user's.
bool ReconcileChanges::hasReadablePath(const std::string &path) const
{
    const bool belowRoot = !m_rootPath.empty() && path.size() > m_rootPath.size()
                           && path.compare(0, m_rootPath.size(), m_rootPath) == 0;
    return Corvane::StringsUtils::isValidUtf8(belowRoot ? std::string_view(path).substr(m_rootPath.size()) : path);
}

std::unique_ptr<ChangeSyncItem> ReconcileChanges::handleFilteredItem(ChangeSyncItem &change,
                                                                     Corvane::EItemInfoStatus status)
{
    change.setVisited(true);
    std::unique_ptr<ChangeSyncItem> copy = change.clone();
    copy->setCacheOnlyUpdate(true);
    copy->setItemStatus(status);
    return copy;
}

void ReconcileChanges::addExcludedItemToHistory(const ChangeSyncItem &change,
                                                Corvane::HistoryEvent::Result result) const
{
    Corvane::HistoryEvent event(change.getGuid(), change.getPath(), Corvane::HistoryEvent::Excluded);
    event.setResult(result);
    m_eventSender.fireHistoryEvent(event);
}

void ReconcileChanges::removeDeletedItemFromHistory(const ChangeSyncItem &change) const
{
    Corvane::HistoryEvent event(change.getGuid(), change.getPath(), Corvane::HistoryEvent::RemoteDelete);
    event.setResult(Corvane::HistoryEvent::Succeeded);
    m_eventSender.fireHistoryEvent(event);
}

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
    Corvane::ExcludedActivityType activity = Corvane::ExcludedAdd;
    switch (change.getChangeType()) {
    case Created:
    case ReDownload:
        activity = Corvane::ExcludedAdd;
        break;
    case Modified:
        activity = Corvane::ExcludedModify;
        break;
    case Deleted:
        activity = Corvane::ExcludedDelete;
        break;
    default:
        LOG(ERROR) << "addExcludedItemToReport" << " Change type: " << change.getChangeType()
                   << " cannot be processed for excluded item";
        return;
    }
    Corvane::ExcludedItemInfo info;
    info.itemName = change.getName();
    info.path = change.getPath();
    // A local item without a luid (it could not be read), or none at all (deleted here), falls
    // back to the server's id, from the server's record or the cache's.
    if (const LocalSyncItem *local = change.getLocalSyncItem())
        info.itemId = local->getLuid();
    if (info.itemId.empty() && (change.getRemoteStoreItem() || change.getCacheItem()))
        info.itemId = change.getGuid();
    // A local item whose id cannot be read (its path is too long to open) is known by its path.
    if (info.itemId.empty() && change.getLocalSyncItem())
        info.itemId = change.getLocalSyncItem()->getPath();
    info.isFolder = change.isFolder();
    info.activityType = activity;
    info.reason = reason;
    m_excludedItemsReport.addExcludedItem(info);
}

void ReconcileChanges::removeFromIncomingStore(const ChangeSyncItem &remoteChange,
                                               Corvane::HistoryEvent::Operation operation)
{
    const RemoteSyncItem *remote = remoteChange.getRemoteItem();
    if (!remote)
        return;
    m_incomingItemsStore.removeItem(*remote);
    if (const Corvane::OVSyncableItem *record = remoteChange.getRemoteStoreItem())
        sendHistoryEvent(*record, operation, remoteChange.getType());
}

} // namespace Sync
