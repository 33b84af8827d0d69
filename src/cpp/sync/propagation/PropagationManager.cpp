#include "sync/propagation/PropagationManager.h"

#include "sync/ReconcileChanges.h"

#include "common/event/EventSender.h"
#include "common/event/NotificationCodes.h"
#include "common/event/HistoryEvent.h"
#include "common/orvium/store/FileSystemStoreInterface.h"
#include "common/orvium/store/OVFolderItemInfo.h"
#include "common/orvium/store/OVSyncItemInfo.h"
#include "common/spdm/AbstractSyncConfig.h"
#include "common/utils/FileSystem.h"
#include "common/utils/Obfuscator.h"
#include "common/utils/PathUtils.h"
#include "sync/CacheSyncItem.h"
#include "sync/ChangeItemUtils.h"
#include "sync/ChangeSyncItem.h"
#include "sync/DiskPath.h"
#include "sync/FsStoreHelper.h"
#include "sync/LocalScanner.h"
#include "sync/LocalSyncItem.h"
#include "sync/SyncItemUtils.h"
#include "sync/SyncUtils.h"
#include "sync/propagation/DeleteLocalFolderAction.h"
#include "sync/propagation/LocalTreeGuard.h"
#include "sync/propagation/ParallelPropagation.h"
#include "sync/propagation/PropagateActionFactoryInterface.h"
#include "sync/propagation/SelectiveSyncCacheUpdateAction.h"

#include <easylogging++.h>

#include <algorithm>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <unordered_set>

namespace Sync {

using Corvane::OVRequestStatus;

namespace {

bool inSet(ChangeType type, unsigned bits)
{
    return type >= 0 && type < 32 && ((bits >> unsigned(type)) & 1u) != 0;
}

constexpr unsigned kFolderUpdateTypes = 0x374; // Created, Modified, ReDownload, RetryAdd, CreatedDisabled, ModifiedDisabled
constexpr unsigned kOutOfBoundsCreated = 0x144; // Created, RetryAdd, CreatedDisabled
constexpr unsigned kMovedOrUpdated = 0x210;     // Modified, ModifiedDisabled
constexpr unsigned kAnnouncedFileTypes = 0x34;  // Created, Modified, ReDownload

// The changes strictly below the folder, in path order. Keys below a folder share the
// folder's path and a "/" as prefix, so they sit together in the list.
std::vector<ChangeSyncItem *> childrenOf(const ChangeSyncItem &folder, const ChangeItemList &list)
{
    std::vector<ChangeSyncItem *> children;
    const std::string folderPath = folder.getPath();
    if (folderPath.empty())
        return children;
    const std::string prefix = folderPath.back() == '/' ? folderPath : folderPath + "/";
    for (auto it = list.lowerBound(prefix); it != list.end(); ++it) {
        if (it->first.compare(0, prefix.size(), prefix) != 0)
            break;
        ChangeSyncItem *change = it->second.get();
        if (change && change != &folder && PathUtils::isParentAndChild(folderPath, change->getPath()))
            children.push_back(change);
    }
    return children;
}

// Folders moved here, by the path the cache knows them at, to where the scan found them.
using MovedHere = std::map<std::string, std::string>;

MovedHere foldersMovedHere(const ChangeItemList &list)
{
    MovedHere moved;
    for (const ChangeSyncItem *change : list.getItems()) {
        const CacheSyncItem *cached = change ? change->getCacheItem() : nullptr;
        const LocalSyncItem *local = change ? change->getLocalSyncItem() : nullptr;
        if (cached && local && change->isFolder() && cached->getPath() != local->getPath())
            moved.emplace(cached->getPath(), local->getPath());
    }
    return moved;
}

// Read only for changes made here among the children: a deletion of many folders by the server
// then does not walk the whole list once per folder.
MovedHere foldersMovedHere(const std::vector<ChangeSyncItem *> &children, const ChangeItemList &list)
{
    if (std::none_of(children.begin(), children.end(),
                     [](const ChangeSyncItem *child) { return child->getChangeDesc().location == Local; }))
        return {};
    return foldersMovedHere(list);
}

// Where the change's item was on the disk at the scan: a change made here below a folder the
// server moved carries the folder's new path until the folder is moved here, and an item known
// only by its record went with a folder above it moved here, which its record does not show.
std::string pathOnDisk(const ChangeSyncItem &change, const MovedHere &movedHere)
{
    if (const LocalSyncItem *local = change.getLocalSyncItem())
        return local->getPath();
    const CacheSyncItem *cached = change.getCacheItem();
    if (!cached)
        return change.getPath();
    const std::string path = cached->getPath();
    const std::string moved = ReconcileChanges::pathAfterFolderMoves(path, movedHere);
    return moved.empty() ? path : moved;
}

// Whether a change made here is on the disk below the folder; changes below its path that are
// elsewhere on the disk are of a folder the server moves there.
bool madeHereBelow(const ChangeSyncItem &change, const ChangeSyncItem &folder, const MovedHere &movedHere)
{
    return change.getChangeDesc().location == Local
           && PathUtils::isParentAndChild(pathOnDisk(folder, movedHere), pathOnDisk(change, movedHere));
}

// Whether a change made here in the folder waits below the path it is to take; changes made
// here in the item holding that path are that item's.
bool localChangeBelow(const ChangeSyncItem &folder, const ChangeItemList &list)
{
    const std::vector<ChangeSyncItem *> children = childrenOf(folder, list);
    if (children.empty())
        return false;
    const MovedHere movedHere = foldersMovedHere(children, list);
    for (const ChangeSyncItem *child : children) {
        if (!child->isVisited() && madeHereBelow(*child, folder, movedHere))
            return true;
    }
    return false;
}

// Whether the folder holding the folder's path is still to leave it in this refresh (the server
// swapped their names): the clash name is then only a moment's, and the folder takes its own
// name once the other has left.
bool holderLeaves(const ChangeSyncItem &folder, const ChangeItemList &list)
{
    for (const ChangeSyncItem *change : list.getItems()) {
        const CacheSyncItem *cached = change ? change->getCacheItem() : nullptr;
        if (change != &folder && cached && !change->isVisited() && change->isFolder()
            && change->getChangeType() != Deleted && cached->getPath() == folder.getPath()
            && SyncItemUtils::isRemotelyMoved(*change))
            return true;
    }
    return false;
}

} // namespace

PropagationManager::PropagationManager(const PropagateActionFactoryInterface &factory, EventSender &events,
                                       Corvane::FileSystemStoreInterface &store,
                                       const Corvane::AbstractSyncConfig &config)
    : m_factory(factory)
    , m_events(events)
    , m_store(store)
    , m_config(config)
{
}

OVRequestStatus PropagationManager::propagateChanges(ChangeItemList list)
{
    std::vector<ErrorItem> errors;
    sendChanges(list);

    LOG(INFO) << "Propagate changes: disabling files...";
    OVRequestStatus status = propagateFileDisable(list, errors);
    if (status != OVRequestStatus::Success)
        return status;
    LOG(INFO) << "Propagate changes: creating folders...";
    status = propagateFolderUpdates(list, errors, true);
    if (status != OVRequestStatus::Success)
        return status;
    LOG(INFO) << "Propagate changes: deleting items...";
    status = propagateDeletes(list, errors);
    if (status != OVRequestStatus::Success)
        return status;
    // Folders inside one the server deleted: that one is back on the server now, or gone here.
    status = propagateFolderUpdates(list, errors, false);
    if (status != OVRequestStatus::Success)
        return status;

    std::vector<ChangeSyncItem *> uploads;
    std::vector<ChangeSyncItem *> downloads;
    // New server files left out here are recorded once the downloads are: a file the server
    // renamed away from a path keeps its record there until its download is placed, and a new
    // one at that path, finding it held, would get no record and never be told.
    std::vector<ChangeSyncItem *> newLeftOut;
    for (ChangeSyncItem *change : list.getItems()) {
        if (!change) {
            LOG(ERROR) << "propagateChanges" << ": invalid changeItem";
            continue;
        }
        if (change->isVisited() || change->isFolder())
            continue;
        const ChangeDescription description = change->getChangeDesc();
        const ChangeType type = description.changeType;
        if (description.location == Local
            && (type == Created || type == Modified || type == CreatedDisabled || type == ModifiedDisabled)) {
            change->setVisited(true);
            uploads.push_back(change);
        } else if (type == ReDownload || (description.location == Remote && (type == Created || type == Modified))) {
            change->setVisited(true);
            (type == Created && change->isCacheOnlyUpdate() ? newLeftOut : downloads).push_back(change);
        } else {
            LOG(ERROR) << "propagateChanges" << ": Change won't be propagated: " << *change;
        }
    }

    const ParallelPropagation transfers(m_factory, m_events, m_config);
    if (!uploads.empty()) {
        LOG(INFO) << "Start uploading " << uploads.size() << " files...";
        status = transfers.uploadFiles(uploads, errors);
        if (status != OVRequestStatus::Success)
            return status;
    }
    if (!downloads.empty()) {
        LOG(INFO) << "Start downloading " << downloads.size() << " files...";
        status = transfers.downloadFiles(downloads, errors);
        if (status != OVRequestStatus::Success)
            return status;
        placeUnderFreedNames(downloads, list);
    }
    if (!newLeftOut.empty()) {
        LOG(INFO) << "Recording " << newLeftOut.size() << " new files left out here...";
        status = transfers.downloadFiles(newLeftOut, errors);
        if (status != OVRequestStatus::Success)
            return status;
    }

    LOG(INFO) << "Propagate changes: leaving out folders...";
    status = propagateFoldersLeaving(list, errors);
    if (status != OVRequestStatus::Success)
        return status;

    LOG(INFO) << "Propagate changes: disabling folders...";
    status = propagateFolderDisable(list, errors);
    if (status != OVRequestStatus::Success)
        return status;

    status = getResultStatus(errors);
    // A cancel seen by the transfer loops stops them quietly; a cancelled refresh must still
    // say so rather than report success.
    if (m_config.isToAbort())
        SyncUtils::isEndSyncError(status, m_config);
    return status;
}

PropagationManager::Outcome PropagationManager::runAction(ChangeSyncItem &change, const char *phase, bool logEnd,
                                                          OVRequestStatus &status)
{
    change.setVisited(true);
    status = OVRequestStatus::Success;
    const std::unique_ptr<PropagateAction> action = m_factory.getPropagateAction(change);
    if (!action)
        return Outcome::GoOn;
    status = action->propagate(change);
    if (SyncUtils::isEndSyncError(status, m_config)) {
        if (logEnd)
            LOG(INFO) << phase << ": interrupting propagation loop on fatal error:" << status;
        return Outcome::EndRefresh;
    }
    return Outcome::GoOn;
}

void PropagationManager::recordError(const ChangeSyncItem &change, OVRequestStatus status,
                                     std::vector<ErrorItem> &errors)
{
    LOG(ERROR) << "Error during propagating changes on item: " << Obfuscator::filePath(change.getName())
               << " GUID = " << change.getGuid() << "; error: " << status;
    errors.push_back({change.getGuid(), change.getPath(), status});
}

OVRequestStatus PropagationManager::propagateFileDisable(const ChangeItemList &list, std::vector<ErrorItem> &errors)
{
    for (ChangeSyncItem *change : list.getItems()) {
        if (!change) {
            LOG(ERROR) << "propagateFileDisable" << ": invalid changeItem";
            continue;
        }
        if (change->isVisited() || change->isFolder() || change->getChangeType() != Disabled)
            continue;
        OVRequestStatus status;
        if (runAction(*change, "propagateFileDisable", true, status) == Outcome::EndRefresh)
            return status;
        if (status != OVRequestStatus::Success)
            recordError(*change, status, errors);
    }
    return OVRequestStatus::Success;
}

// One run of the folder-updates phase: which folders wait, and the order they go in where the
// list's path order would make one meet another still in its way.
class PropagationManager::FolderUpdates
{
public:
    FolderUpdates(PropagationManager &manager, const ChangeItemList &list, std::vector<ErrorItem> &errors,
                  bool deferBelowServerDeletions);

    OVRequestStatus run();

private:
    // What is left of a folder's turn after one of its steps.
    enum class Step { GoOn, Done, EndRefresh };

    void collectServerDeletions();
    void collectLeaving();
    void collectWaitingById();
    void collectMovedHere();
    void collectServerPlaced();
    bool belowDeletedFolder(const std::string &path) const;
    ChangeSyncItem *placedAbove(const std::string &path, bool inProgressOnly) const;
    bool waiting(const ChangeSyncItem &change) const;
    const std::multimap<std::string, ChangeSyncItem *> &keptByServer();

    // The folder's update after those that must go before it; false when the refresh ends.
    bool update(ChangeSyncItem &folder, OVRequestStatus &endStatus);
    bool updateParentFirst(ChangeSyncItem &folder, OVRequestStatus &endStatus);
    bool updateSourceMovedFirst(ChangeSyncItem &folder, OVRequestStatus &endStatus);
    bool updateLeavingBelowFirst(ChangeSyncItem &folder, OVRequestStatus &endStatus);
    bool placeStillToCome(const ChangeSyncItem &change) const;
    bool sourceMovedHereStillToCome(const ChangeSyncItem &change) const;
    // The nearest folder above the path that moved here this refresh, or none.
    ChangeSyncItem *movedHereAbove(const std::string &path) const;
    Step updateLeavingFirst(ChangeSyncItem &folder, ChangeSyncItem &leaving, OVRequestStatus &endStatus);
    Step stepAsideIntoFolder(ChangeSyncItem &folder, ChangeSyncItem &leaving, OVRequestStatus &endStatus);
    bool takeOwnName(ChangeSyncItem &folder, OVRequestStatus &endStatus);
    bool waitWhilePathRecorded(ChangeSyncItem &folder);
    bool updateAfterDeletionHoldingPath(ChangeSyncItem &folder, OVRequestStatus &endStatus);

    static Step finished(bool goesOn) { return goesOn ? Step::Done : Step::EndRefresh; }

    PropagationManager &m_manager;
    const ChangeItemList &m_list;
    std::vector<ErrorItem> &m_errors;
    // Folders deleted on the server whose folders below wait for the deletions phase.
    std::set<std::string> m_deletedOnServer;
    // Folders moved away from a path, by the path they leave: one moved to that path goes after
    // them, or it would meet the old one still there and take a clash name (and so would the old
    // one, at its own new path); moved here, its record would meet the old one's at that path.
    std::map<std::string, ChangeSyncItem *> m_leaving;
    // Waiting server folders by id: a folder that goes before its turn (one leaving a path) has
    // its parent made first when that parent is itself still to be made or moved, unless that
    // parent is what it goes before (a cycle: then it fails and is tried next time).
    std::map<std::string, ChangeSyncItem *> m_waitingById;
    // Folders moved here, by the path the cache knows: a folder the server moves out of one is
    // found where the cache puts it only once that move is recorded, so it goes first.
    std::map<std::string, ChangeSyncItem *> m_movedHere;
    // Folders the server makes or moves, by their new path: what goes below one waits for it,
    // or its path would be made for it by a folder of that name.
    std::map<std::string, ChangeSyncItem *> m_serverPlaced;
    // Items the server changed and still has, by the path the cache knows, made when first asked.
    std::unique_ptr<std::multimap<std::string, ChangeSyncItem *>> m_serverKeeps;
    // Folders the server moves and items it deletes, by the path the cache knows, made when first
    // asked.
    std::unique_ptr<std::multimap<std::string, ChangeSyncItem *>> m_serverMovesOrDeletes;
    std::set<const ChangeSyncItem *> m_deferred;
    std::set<const ChangeSyncItem *> m_parentFirst;
    std::set<const ChangeSyncItem *> m_inProgress;
};

PropagationManager::FolderUpdates::FolderUpdates(PropagationManager &manager, const ChangeItemList &list,
                                                 std::vector<ErrorItem> &errors, bool deferBelowServerDeletions)
    : m_manager(manager)
    , m_list(list)
    , m_errors(errors)
{
    if (deferBelowServerDeletions)
        collectServerDeletions();
    collectLeaving();
    collectWaitingById();
    collectMovedHere();
    collectServerPlaced();
}

OVRequestStatus PropagationManager::FolderUpdates::run()
{
    for (ChangeSyncItem *change : m_list.getItems()) {
        if (!change) {
            LOG(ERROR) << "propagateFolderUpdates" << ": invalid changeItem";
            continue;
        }
        if (!waiting(*change))
            continue;
        OVRequestStatus endStatus = OVRequestStatus::Success;
        if (!update(*change, endStatus))
            return endStatus;
    }
    return OVRequestStatus::Success;
}

void PropagationManager::FolderUpdates::collectServerDeletions()
{
    // A deleted folder that a server folder of its name replaces is taken over in this phase.
    std::set<std::string> createdOnServer;
    for (const ChangeSyncItem *change : m_list.getItems()) {
        if (!change || change->isVisited() || !change->isFolder())
            continue;
        if (change->getChangeDesc() == ChangeDescription{Deleted, Remote})
            m_deletedOnServer.insert(change->getPath());
        else if (change->getChangeDesc() == ChangeDescription{Created, Remote})
            createdOnServer.insert(change->getPath());
    }
    for (const std::string &path : createdOnServer)
        m_deletedOnServer.erase(path);
}

void PropagationManager::FolderUpdates::collectLeaving()
{
    for (ChangeSyncItem *change : m_list.getItems()) {
        if (!change || !waiting(*change) || !change->getCacheItem())
            continue;
        const bool moved = change->getChangeDesc().location == Remote
                               ? SyncItemUtils::isRemotelyMoved(*change)
                               : change->getChangeType() == Modified && SyncItemUtils::isLocallyMoved(*change);
        if (moved)
            m_leaving.emplace(change->getCacheItem()->getPath(), change);
    }
}

void PropagationManager::FolderUpdates::collectWaitingById()
{
    for (ChangeSyncItem *change : m_list.getItems()) {
        if (change && waiting(*change) && !change->getGuid().empty())
            m_waitingById.emplace(change->getGuid(), change);
    }
}

void PropagationManager::FolderUpdates::collectMovedHere()
{
    for (ChangeSyncItem *change : m_list.getItems()) {
        if (change && waiting(*change) && change->getChangeDesc() == ChangeDescription{Modified, Local}
            && change->getCacheItem() && SyncItemUtils::isLocallyMoved(*change))
            m_movedHere.emplace(change->getCacheItem()->getPath(), change);
    }
}

void PropagationManager::FolderUpdates::collectServerPlaced()
{
    for (ChangeSyncItem *change : m_list.getItems()) {
        if (change && waiting(*change)
            && (change->getChangeDesc() == ChangeDescription{Created, Remote}
                || (change->getChangeDesc() == ChangeDescription{Modified, Remote}
                    && SyncItemUtils::isRemotelyMoved(*change))))
            m_serverPlaced.emplace(change->getPath(), change);
    }
}

// The nearest folder above the path that the server makes or moves and that is still to go, or,
// with `inProgressOnly`, any such folder whose turn is under way.
ChangeSyncItem *PropagationManager::FolderUpdates::placedAbove(const std::string &path, bool inProgressOnly) const
{
    for (size_t slash = path.rfind('/'); !m_serverPlaced.empty() && slash != std::string::npos && slash > 0;
         slash = path.rfind('/', slash - 1)) {
        const auto above = m_serverPlaced.find(path.substr(0, slash));
        if (above == m_serverPlaced.end())
            continue;
        ChangeSyncItem *folder = above->second;
        if (folder->isVisited() || folder->getPath() != above->first)
            continue;
        if (!inProgressOnly || m_inProgress.count(folder))
            return folder;
    }
    return nullptr;
}

bool PropagationManager::FolderUpdates::belowDeletedFolder(const std::string &path) const
{
    for (size_t slash = path.rfind('/'); !m_deletedOnServer.empty() && slash != std::string::npos && slash > 0;
         slash = path.rfind('/', slash - 1)) {
        if (m_deletedOnServer.count(path.substr(0, slash)))
            return true;
    }
    return false;
}

bool PropagationManager::FolderUpdates::waiting(const ChangeSyncItem &change) const
{
    return !change.isVisited() && change.isFolder() && inSet(change.getChangeType(), kFolderUpdateTypes)
           && !belowDeletedFolder(change.getPath()) && !SelectiveSyncCacheUpdateAction::leavesHere(change);
}

const std::multimap<std::string, ChangeSyncItem *> &PropagationManager::FolderUpdates::keptByServer()
{
    if (!m_serverKeeps) {
        m_serverKeeps = std::make_unique<std::multimap<std::string, ChangeSyncItem *>>();
        for (ChangeSyncItem *change : m_list.getItems()) {
            const CacheSyncItem *cached = change ? change->getCacheItem() : nullptr;
            if (cached && change->getChangeDesc().location == Remote && change->getChangeType() != Deleted)
                m_serverKeeps->emplace(cached->getPath(), change);
        }
    }
    return *m_serverKeeps;
}

bool PropagationManager::FolderUpdates::update(ChangeSyncItem &folder, OVRequestStatus &endStatus)
{
    m_inProgress.insert(&folder);
    struct Leave {
        std::set<const ChangeSyncItem *> &set;
        const ChangeSyncItem *item;
        ~Leave() { set.erase(item); }
    } leave{m_inProgress, &folder};
    if (!updateParentFirst(folder, endStatus) || !updateSourceMovedFirst(folder, endStatus)
        || !updateLeavingBelowFirst(folder, endStatus))
        return false;
    if (folder.isVisited())
        return true;
    const auto previous = m_leaving.find(folder.getPath());
    ChangeSyncItem *leaving = previous != m_leaving.end() && previous->second != &folder ? previous->second : nullptr;
    if (leaving) {
        const Step step = updateLeavingFirst(folder, *leaving, endStatus);
        if (step != Step::GoOn)
            return step == Step::Done;
        if (folder.getChangeDesc() == ChangeDescription{Modified, Local} && waitWhilePathRecorded(folder))
            return true;
    }
    return updateAfterDeletionHoldingPath(folder, endStatus);
}

bool PropagationManager::FolderUpdates::updateParentFirst(ChangeSyncItem &folder, OVRequestStatus &endStatus)
{
    // The parent, or else the nearest folder above that the server still makes or moves: with
    // the folders between unchanged, the path below it does not exist yet either.
    const auto parent = m_waitingById.find(folder.getParentGuid());
    ChangeSyncItem *first = parent != m_waitingById.end() && waiting(*parent->second) ? parent->second : nullptr;
    if (!first)
        first = placedAbove(folder.getPath(), false);
    if (!first || first == &folder || !waiting(*first) || m_inProgress.count(first)
        || !m_parentFirst.insert(&folder).second)
        return true;
    return update(*first, endStatus);
}

bool PropagationManager::FolderUpdates::updateSourceMovedFirst(ChangeSyncItem &folder, OVRequestStatus &endStatus)
{
    const CacheSyncItem *cached = folder.getCacheItem();
    if (m_movedHere.empty() || !cached || folder.getChangeDesc().location != Remote
        || !SyncItemUtils::isRemotelyMoved(folder))
        return true;
    ChangeSyncItem *moved = movedHereAbove(cached->getPath());
    if (!moved || moved == &folder || !waiting(*moved) || m_inProgress.count(moved))
        return true;
    return update(*moved, endStatus);
}

ChangeSyncItem *PropagationManager::FolderUpdates::movedHereAbove(const std::string &path) const
{
    for (size_t slash = path.rfind('/'); slash != std::string::npos && slash > 0; slash = path.rfind('/', slash - 1)) {
        const auto above = m_movedHere.find(path.substr(0, slash));
        if (above != m_movedHere.end())
            return above->second;
    }
    return nullptr;
}

bool PropagationManager::FolderUpdates::updateLeavingBelowFirst(ChangeSyncItem &folder, OVRequestStatus &endStatus)
{
    // What the server moves out of a folder it moves, or deletes in it, goes first: the move could
    // take it past the path limit here, where no step reaches it any more.
    const CacheSyncItem *cached = folder.getCacheItem();
    if (!cached || folder.getChangeDesc() != ChangeDescription{Modified, Remote}
        || !SyncItemUtils::isRemotelyMoved(folder))
        return true;
    if (!m_serverMovesOrDeletes) {
        m_serverMovesOrDeletes = std::make_unique<std::multimap<std::string, ChangeSyncItem *>>();
        for (ChangeSyncItem *change : m_list.getItems()) {
            const CacheSyncItem *itsCached = change ? change->getCacheItem() : nullptr;
            if (!itsCached || change->isVisited())
                continue;
            if (change->getChangeDesc() == ChangeDescription{Deleted, Remote}
                || (change->isFolder() && change->getChangeDesc() == ChangeDescription{Modified, Remote}
                    && SyncItemUtils::isRemotelyMoved(*change)))
                m_serverMovesOrDeletes->emplace(itsCached->getPath(), change);
        }
    }
    const std::string prefix = cached->getPath() + "/";
    std::vector<ChangeSyncItem *> below;
    for (auto it = m_serverMovesOrDeletes->lower_bound(prefix);
         it != m_serverMovesOrDeletes->end() && it->first.compare(0, prefix.size(), prefix) == 0; ++it)
        below.push_back(it->second);
    // The moves out first: a deletion then no longer holds them.
    std::stable_partition(below.begin(), below.end(),
                          [](const ChangeSyncItem *change) { return change->getChangeType() != Deleted; });
    std::string deletedAbove;
    for (ChangeSyncItem *change : below) {
        if (change->isVisited() || m_inProgress.count(change))
            continue;
        if (change->getChangeType() != Deleted) {
            // One going below a folder whose turn is under way, or still to come, waits for its
            // own turn: going now, it would find its place missing and make it, and that folder
            // would then meet a folder of its name there.
            if (!PathUtils::isParentAndChild(folder.getPath(), change->getPath()) && waiting(*change)
                && !placedAbove(change->getPath(), true) && !placeStillToCome(*change)
                && !sourceMovedHereStillToCome(*change) && !update(*change, endStatus))
                return false;
            continue;
        }
        // The topmost deletions only: those below them go with them.
        const std::string path = change->getCacheItem()->getPath();
        if (!deletedAbove.empty() && PathUtils::isParentAndChild(deletedAbove, path))
            continue;
        deletedAbove = path;
        const auto kept = [this]() -> const std::multimap<std::string, ChangeSyncItem *> & { return keptByServer(); };
        if (change->isFolder() && !m_manager.deletionMayGoFirst(*change, m_list, kept))
            continue;
        if (!m_manager.deleteItem(*change, m_list, m_errors, endStatus, true))
            return false;
    }
    return true;
}

bool PropagationManager::FolderUpdates::placeStillToCome(const ChangeSyncItem &change) const
{
    // A folder moved into one still to come, new or moved (by the server or here), goes after it:
    // before, its move finds no place there, and what is made below it meanwhile holds that
    // folder's name, which then takes a clash name.
    const std::string path = change.getPath();
    for (size_t slash = path.rfind('/'); slash != std::string::npos && slash > 0;
         slash = path.rfind('/', slash - 1)) {
        for (const ChangeSyncItem *above : m_list.getItemsByPath(path.substr(0, slash))) {
            if (above == &change || !waiting(*above))
                continue;
            const ChangeDescription desc = above->getChangeDesc();
            if (inSet(desc.changeType, kOutOfBoundsCreated)
                || (desc == ChangeDescription{Modified, Remote} && SyncItemUtils::isRemotelyMoved(*above))
                || (desc == ChangeDescription{Modified, Local} && SyncItemUtils::isLocallyMoved(*above)))
                return true;
        }
    }
    return false;
}

bool PropagationManager::FolderUpdates::sourceMovedHereStillToCome(const ChangeSyncItem &change) const
{
    // A server folder moved out of one moved here is looked for where that move records it,
    // so that move goes first; but one recorded below a folder whose own move is under way would
    // be recorded where that folder is not yet, and the server's move out would find nothing
    // there. Both wait for their turns, after that folder's move.
    const CacheSyncItem *cached = change.getCacheItem();
    if (m_movedHere.empty() || !cached)
        return false;
    const ChangeSyncItem *moved = movedHereAbove(cached->getPath());
    return moved && moved != &change && waiting(*moved) && placedAbove(moved->getPath(), true) != nullptr;
}

PropagationManager::FolderUpdates::Step PropagationManager::FolderUpdates::updateLeavingFirst(
    ChangeSyncItem &folder, ChangeSyncItem &leaving, OVRequestStatus &endStatus)
{
    if (!waiting(leaving) || leaving.getCacheItem()->getPath() != folder.getPath()
        || !m_deferred.insert(&folder).second)
        return Step::GoOn;
    const Step asideStep = stepAsideIntoFolder(folder, leaving, endStatus);
    if (asideStep != Step::GoOn)
        return asideStep;
    if (!update(leaving, endStatus))
        return Step::EndRefresh;
    // A cycle of moves came back here: taken already, with a clash name while the other
    // folder held the path. That one has left it now: the folder takes its own name,
    // or the devices would settle on different folders under the clash name.
    if (folder.isVisited())
        return finished(takeOwnName(folder, endStatus));
    return Step::GoOn;
}

PropagationManager::FolderUpdates::Step PropagationManager::FolderUpdates::stepAsideIntoFolder(
    ChangeSyncItem &folder, ChangeSyncItem &leaving, OVRequestStatus &endStatus)
{
    // The server put the folder leaving this path into this one, or deeper below it, new or moved
    // here: waiting for each other, this one would take a clash name on every device.
    const bool fromServer = folder.getChangeDesc() == ChangeDescription{Created, Remote}
                            || (folder.getChangeDesc() == ChangeDescription{Modified, Remote}
                                && SyncItemUtils::isRemotelyMoved(folder));
    const bool goesBelow = leaving.getParentGuid() == folder.getGuid()
                           || PathUtils::isParentAndChild(folder.getPath(), leaving.getPath());
    if (!fromServer || folder.getGuid().empty() || !goesBelow)
        return Step::GoOn;
    switch (m_manager.stepAsideForNewParent(leaving, m_list)) {
    case StepAside::Done:
        return finished(m_manager.updateFolder(folder, m_list, m_errors, endStatus));
    case StepAside::Failed:
        // Both wait for the next refresh, which finds the cache as it was.
        m_manager.recordError(leaving, OVRequestStatus::GenericError, m_errors);
        folder.setVisited(true);
        leaving.setVisited(true);
        m_manager.skipChangesOnChildren(folder, m_list);
        return Step::Done;
    case StepAside::NotDone:
        break;
    }
    return Step::GoOn;
}

bool PropagationManager::FolderUpdates::takeOwnName(ChangeSyncItem &folder, OVRequestStatus &endStatus)
{
    if (LocalTreeGuard::readEntry(DiskPath::existing(folder.getPath())).kind != LocalTreeGuard::Entry::Absent)
        return true;
    OVRequestStatus status;
    if (m_manager.runAction(folder, "propagateFolderUpdates", false, status) == Outcome::EndRefresh) {
        endStatus = status;
        return false;
    }
    if (status != OVRequestStatus::Success)
        m_manager.recordError(folder, status, m_errors);
    return true;
}

bool PropagationManager::FolderUpdates::waitWhilePathRecorded(ChangeSyncItem &folder)
{
    // Moved here to where a folder moved here too could not leave (its update failed): the
    // two records would meet at that path. It waits for the next refresh.
    const std::string holding = m_manager.m_store.getFolderGuid(folder.getPath());
    if (holding.empty() || holding == folder.getGuid())
        return false;
    LOG(WARNING) << "Folder " << Obfuscator::filePath(folder.getPath()) << " is still recorded for GUID = " << holding
                 << "; GUID = " << folder.getGuid() << " moves there next refresh";
    m_manager.recordError(folder, OVRequestStatus::GenericError, m_errors);
    folder.setVisited(true);
    m_manager.skipChangesOnChildren(folder, m_list);
    return true;
}

bool PropagationManager::FolderUpdates::updateAfterDeletionHoldingPath(ChangeSyncItem &folder,
                                                                       OVRequestStatus &endStatus)
{
    // The server deleted the folder at this path and moved this one there: the deletion goes
    // first, or this one would take a clash name here and send it to every device.
    const auto kept = [this]() -> const std::multimap<std::string, ChangeSyncItem *> & { return keptByServer(); };
    if (ChangeSyncItem *deleted = m_manager.deletionHoldingPath(folder, m_list, kept)) {
        if (!m_manager.deleteItem(*deleted, m_list, m_errors, endStatus))
            return false;
    }
    return m_manager.updateFolder(folder, m_list, m_errors, endStatus);
}

OVRequestStatus PropagationManager::propagateFolderUpdates(const ChangeItemList &list, std::vector<ErrorItem> &errors,
                                                           bool deferBelowServerDeletions)
{
    return FolderUpdates(*this, list, errors, deferBelowServerDeletions).run();
}

bool PropagationManager::updateFolder(ChangeSyncItem &folder, const ChangeItemList &list,
                                      std::vector<ErrorItem> &errors, OVRequestStatus &endStatus)
{
    ChangeSyncItem *change = &folder;
    const ChangeType type = change->getChangeType();
    const std::unique_ptr<ChangeSyncItem> takeOver = takeOverReplacedFolder(*change, list);
    change->setVisited(true);
    const bool wasHidden = shownAgain(*change);
    OVRequestStatus status;
    if (runAction(takeOver ? *takeOver : *change, "propagateFolderUpdates", false, status) == Outcome::EndRefresh) {
        endStatus = status;
        return false;
    }
    if (wasHidden && (status == OVRequestStatus::Success || status == OVRequestStatus::DownloadedFolderWasMoved))
        noteWhatCameBack(*change);
    if (status == OVRequestStatus::Success) {
        if (type == CreatedDisabled || type == ModifiedDisabled) {
            // Sent to the server; switched off locally by the last phase.
            change->setChangeDesc({Disabled, Local});
            change->setVisited(false);
        }
        return true;
    }
    if (status == OVRequestStatus::FolderMaxCountReached || status == OVRequestStatus::FolderMaxNestingDepthReached) {
        if (inSet(type, kOutOfBoundsCreated)) {
            processChildsOfOutOfBoundsFolder(*change, list);
        } else if (inSet(type, kMovedOrUpdated)) {
            skipChangesOnChildren(*change, list);
            if (!restoreLocalMoveAction(*change))
                LOG(ERROR) << "error restoring folder move";
        }
        return true;
    }
    if (status == OVRequestStatus::DownloadedFolderWasMoved) {
        LOG(WARNING) << "during propagating changes file was moved: " << Obfuscator::filePath(change->getName())
                     << " GUID = " << change->getGuid() << "; status: " << status;
        // Another item holds the path: the folder is in place under a name of its own, recorded
        // so that the server gets that name. A folder new here, or one the server moved there,
        // sends it now, and the server's changes below it follow it; with changes made here
        // below that path (they may be of either folder), they wait for the next refresh, which
        // finds them below this one. Not a failure: taken for one, the folder would be fetched
        // again and again. The refresh makes that pass itself, so that its end tells the truth.
        const ChangeDescription desc = change->getChangeDesc();
        if (desc == ChangeDescription{Created, Remote}
            || (desc == ChangeDescription{Modified, Remote} && !localChangeBelow(*change, list)
                && !holderLeaves(*change, list))) {
            const NameAside sent = sendNameAside(*change, list, errors, endStatus);
            if (sent == NameAside::EndRefresh)
                return false;
            if (sent == NameAside::Sent)
                return true;
        }
        const std::vector<ChangeSyncItem *> children = childrenOf(*change, list);
        if (std::any_of(children.begin(), children.end(), [](const ChangeSyncItem *child) { return !child->isVisited(); }))
            m_leftForAnotherPass = true;
        skipChangesOnChildren(*change, list);
        return true;
    }
    recordError(*change, status, errors);
    if (inSet(type, kMovedOrUpdated))
        duplicateOnMoveError(*change, list);
    else
        skipChangesOnChildren(*change, list);
    return true;
}

bool PropagationManager::shownAgain(const ChangeSyncItem &folder) const
{
    // A record hidden here at or above the folder's place: the scan never looked in there.
    const CacheSyncItem *cached = folder.getCacheItem();
    if (!cached || folder.getChangeDesc() != ChangeDescription{Modified, Remote}
        || folder.getItemStatus() == Corvane::ItemExcluded)
        return false;
    const std::string root = m_config.getRootFolderPath();
    for (std::string path = cached->getPath(); PathUtils::isParentAndChild(root, path);
         path = PathUtils::getParentPath(path)) {
        const std::unique_ptr<Corvane::OVFolderItemInfo> record = m_store.getFolderByPath(path);
        if (record && record->getStatus() == Corvane::ItemExcluded)
            return true;
    }
    return false;
}

void PropagationManager::noteWhatCameBack(const ChangeSyncItem &folder)
{
    // What a folder took along under a name hidden here (a file that could not be read then, an
    // edit made meanwhile) was never scanned: left to the next refresh, it would wait for one
    // while this one reports all done.
    const std::unique_ptr<Corvane::OVFolderItemInfo> record = m_store.getFolderItemByGuid(folder.getGuid());
    const std::string path = record ? record->getLocalItemPath() : std::string();
    const std::string onDisk = DiskPath::existing(path);
    if (path.empty() || LocalTreeGuard::readEntry(onDisk).kind != LocalTreeGuard::Entry::Folder)
        return;
    const std::string unsent = DeleteLocalFolderAction::findKeptEntry(m_store, path, onDisk);
    if (unsent.empty())
        return;
    LOG(INFO) << "Folder " << Obfuscator::filePath(path) << " shown again holds what was never sent from under "
              << "the hidden name, made in a second pass: " << Obfuscator::filePath(unsent);
    m_leftForAnotherPass = true;
}

PropagationManager::StepAside PropagationManager::stepAsideForNewParent(ChangeSyncItem &holder,
                                                                       const ChangeItemList &list)
{
    const std::unique_ptr<Corvane::OVFolderItemInfo> record = m_store.getFolderItemByGuid(holder.getGuid());
    if (!record || holder.isCacheOnlyUpdate() || !holder.getCacheItem())
        return StepAside::NotDone;
    const std::string source = record->getLocalItemPath();
    // Only the folder the cache knows there, with nothing changed here at its place (a folder
    // made here after it was deleted is the user's own, not the one the server moved). One
    // deleted here, which comes down at its new place, steps aside by its records alone.
    const std::unique_ptr<LocalSyncItem> local = LocalScanner::scanItem(source);
    const bool gone =
        !local && LocalTreeGuard::readEntry(DiskPath::existing(source)).kind == LocalTreeGuard::Entry::Absent;
    if (!gone && (!local || !local->isFolder() || local->getLuid().empty() || local->getLuid() != record->getLuid()))
        return StepAside::NotDone;
    for (const ChangeSyncItem *change : list.getItems()) {
        if (change && !change->isVisited() && change->getChangeDesc().location == Local && change->getPath() == source)
            return StepAside::NotDone;
    }
    const std::string aside = SyncUtils::generateNameForConflictItem(
        record->getName(), source, int64_t(std::time(nullptr)), SyncUtils::takenInCache(m_store));
    if (aside.empty())
        return StepAside::NotDone;
    const std::string from = DiskPath::existing(source);
    const std::string to = DiskPath::forNew(aside);
    const LocalTreeGuard guard(m_config.getRootFolderPath());
    if (!gone
        && (!guard.mayChange(from, "stepAsideForNewParent") || !guard.mayChange(to, "stepAsideForNewParent")
            || !Corvane::FileSystem::renameFile(from, to)))
        return StepAside::NotDone;
    const FsStoreHelper helper(m_store);
    const std::string asideName = aside.substr(aside.rfind('/') + 1);
    record->setLocalItemPath(aside);
    record->setName(asideName);
    if (helper.updateChildrenWithParentPath(source, aside) && m_store.updateFolder(record.get())) {
        // What the folder holds went with it: no change takes it for still being at its old place.
        for (ChangeSyncItem *change : list.getItems()) {
            CacheSyncItem *cached = change ? change->getCacheItem() : nullptr;
            if (cached && PathUtils::isParentAndChild(source, cached->getPath()))
                cached->setPath(PathUtils::buildNewPath(cached->getPath(), source, aside));
        }
        holder.getCacheItem()->setPath(aside);
        holder.getCacheItem()->setName(asideName);
        LOG(INFO) << "Folder GUID = " << holder.getGuid() << " steps aside to " << Obfuscator::filePath(aside)
                  << " for the new folder it moves into";
        return StepAside::Done;
    }
    // Unrecorded there, it goes back to where the cache has it.
    LOG(ERROR) << "Cannot record folder GUID = " << holder.getGuid() << " aside";
    if ((!gone && !Corvane::FileSystem::renameFile(to, from)) || !helper.updateChildrenWithParentPath(aside, source))
        LOG(ERROR) << "Folder GUID = " << holder.getGuid() << " left at " << Obfuscator::filePath(aside);
    return StepAside::Failed;
}

PropagationManager::NameAside PropagationManager::sendNameAside(ChangeSyncItem &folder, const ChangeItemList &list,
                                                                 std::vector<ErrorItem> &errors,
                                                                 OVRequestStatus &endStatus)
{
    const std::unique_ptr<Corvane::OVFolderItemInfo> record = m_store.getFolderItemByGuid(folder.getGuid());
    const std::string aside = record ? record->getLocalItemPath() : std::string();
    if (aside.empty() || aside == folder.getPath())
        return NameAside::NotSent;
    const std::unique_ptr<LocalSyncItem> local = LocalScanner::scanItem(aside);
    if (!local || !local->isFolder())
        return NameAside::NotSent;
    const CacheSyncItem cached(Dir, std::unique_ptr<Corvane::OVSyncableItem>(record->clone()));
    const std::unique_ptr<ChangeSyncItem> rename = ChangeItemUtils::createItem(Modified, local.get(), &cached);
    if (!rename)
        return NameAside::NotSent;
    rename->setParentGuid(folder.getParentGuid());
    LOG(INFO) << "Folder GUID = " << folder.getGuid() << " placed as " << Obfuscator::filePath(aside)
              << " takes that name on the server now";
    OVRequestStatus status;
    if (runAction(*rename, "propagateFolderUpdates", true, status) == Outcome::EndRefresh) {
        endStatus = status;
        return NameAside::EndRefresh;
    }
    if (status != OVRequestStatus::Success) {
        // The record keeps the name to send: the next refresh sends it and finds the children.
        recordError(folder, status, errors);
        return NameAside::NotSent;
    }
    // The server's changes below the folder follow it; those of the item that holds the path
    // stay where they are.
    const std::string path = folder.getPath();
    std::set<std::string> inside{folder.getGuid()};
    for (ChangeSyncItem *child : childrenOf(folder, list)) {
        // A server item to be fetched again (its edit here went up as a new item) comes from
        // the server as well.
        const bool fromServer = child->getChangeDesc().location == Remote || child->getChangeType() == ReDownload;
        if (child->isVisited() || !fromServer || !inside.count(child->getParentGuid()))
            continue;
        if (child->isFolder())
            inside.insert(child->getGuid());
        const std::string was = child->getPath();
        child->setNewPath(aside + was.substr(path.size()));
        // Its record, written at the server's path when the edit went up as a new item, follows
        // too: a fetch that fails now is made again next refresh where the record says.
        if (child->getChangeType() == ReDownload && child->isFile()) {
            std::unique_ptr<Corvane::OVSyncItemInfo> record = m_store.getFileItemByGuid(child->getGuid());
            if (record && record->getLocalItemPath() == was) {
                record->setLocalItemPath(child->getPath());
                m_store.updateFile(record.get());
            }
        }
    }
    return NameAside::Sent;
}

OVRequestStatus PropagationManager::propagateDeletes(const ChangeItemList &list, std::vector<ErrorItem> &errors)
{
    // Files moved here out of a folder deleted here, by the path they had: their move reaches the
    // server before the folder goes to the trash there, or it would find them gone with it.
    std::multimap<std::string, ChangeSyncItem *> movedOut;
    for (ChangeSyncItem *change : list.getItems()) {
        if (change && !change->isVisited() && change->isFile()
            && change->getChangeDesc() == ChangeDescription{Modified, Local} && change->getCacheItem()
            && !change->getGuid().empty() && change->getCacheItem()->getPath() != change->getPath())
            movedOut.emplace(change->getCacheItem()->getPath(), change);
    }
    // So do the records of the server's folders moved out of it where this side leaves them out:
    // left for after the transfers, they would still lie below it, and its deletion takes the
    // folders recorded below it to the server's trash.
    std::vector<ChangeSyncItem *> leaving;
    for (ChangeSyncItem *change : list.getItems()) {
        if (change && !change->isVisited() && SelectiveSyncCacheUpdateAction::leavesHere(*change))
            leaving.push_back(change);
    }
    for (ChangeSyncItem *change : list.getItems()) {
        if (!change) {
            LOG(ERROR) << "propagateDeletes" << ": invalid changeItem";
            continue;
        }
        if (change->isVisited() || change->getChangeType() != Deleted)
            continue;
        OVRequestStatus status;
        if (change->isFolder() && change->getChangeDesc().location == Local && !movedOut.empty()) {
            const std::string prefix = change->getPath() + "/";
            for (auto it = movedOut.lower_bound(prefix);
                 it != movedOut.end() && it->first.compare(0, prefix.size(), prefix) == 0; ++it) {
                ChangeSyncItem *moved = it->second;
                if (moved->isVisited() || PathUtils::isParentAndChild(change->getPath(), moved->getPath()))
                    continue;
                if (runAction(*moved, "propagateDeletes", true, status) == Outcome::EndRefresh)
                    return status;
                if (status != OVRequestStatus::Success)
                    recordError(*moved, status, errors);
            }
        }
        if (change->isFolder() && change->getChangeDesc().location == Local && !leaving.empty()
            && !recordsLeaveFirst(*change, leaving, errors, status))
            return status;
        if (!deleteItem(*change, list, errors, status))
            return status;
    }
    return OVRequestStatus::Success;
}

bool PropagationManager::recordsLeaveFirst(const ChangeSyncItem &deleted, const std::vector<ChangeSyncItem *> &leaving,
                                           std::vector<ErrorItem> &errors, OVRequestStatus &endStatus)
{
    // Asked of the records as they are now: this refresh's moves here may have rewritten them.
    const FsStoreHelper helper(m_store);
    const std::string prefix = helper.recordedPath(deleted.getGuid(), Dir, deleted.getPath()) + "/";
    for (ChangeSyncItem *folder : leaving) {
        if (folder->isVisited()
            || helper.recordedPath(folder->getGuid(), Dir, folder->getCacheItem()->getPath()).compare(0, prefix.size(), prefix)
                   != 0)
            continue;
        OVRequestStatus status;
        if (runAction(*folder, "propagateDeletes", true, status) == Outcome::EndRefresh) {
            endStatus = status;
            return false;
        }
        if (status != OVRequestStatus::Success)
            recordError(*folder, status, errors);
    }
    return true;
}

bool PropagationManager::deleteItem(ChangeSyncItem &change, const ChangeItemList &list,
                                    std::vector<ErrorItem> &errors, OVRequestStatus &endStatus, bool atRecordedPath)
{
    // Before the server's moves of the folders above it are made here, an item stands where its
    // record puts it, not at the path the change has after those moves; moved along with the
    // folders above it moved here, which reach the record only later.
    std::unique_ptr<ChangeSyncItem> atRecord;
    if (atRecordedPath) {
        std::string recorded =
            FsStoreHelper(m_store).recordedPath(change.getGuid(), change.isFolder() ? Dir : File, change.getPath());
        const std::string moved = ReconcileChanges::pathAfterFolderMoves(recorded, foldersMovedHere(list));
        if (!moved.empty())
            recorded = moved;
        if (recorded != change.getPath()) {
            atRecord = change.clone();
            atRecord->setNewPath(recorded);
            change.setVisited(true);
        }
    }
    ChangeSyncItem &acting = atRecord ? *atRecord : change;
    OVRequestStatus status;
    if (runAction(acting, "propagateDeletes", true, status) == Outcome::EndRefresh) {
        endStatus = status;
        return false;
    }
    if (status != OVRequestStatus::Success) {
        recordError(change, status, errors);
    } else if (change.isFolder() && isKeptFolder(acting)) {
        status = restoreKeptFolder(change, acting.getPath(), list, errors);
        if (status != OVRequestStatus::Success) {
            endStatus = status;
            return false;
        }
    } else if (change.isFolder()) {
        processChildsOfDeletedFolder(change, list);
    }
    return true;
}

ChangeSyncItem *PropagationManager::deletionHoldingPath(
    const ChangeSyncItem &folder, const ChangeItemList &list,
    const std::function<const std::multimap<std::string, ChangeSyncItem *> &()> &keptByServer)
{
    if (folder.getChangeDesc() != ChangeDescription{Modified, Remote} || !SyncItemUtils::isRemotelyMoved(folder))
        return nullptr;
    for (ChangeSyncItem *deleted : list.getItemsByPath(folder.getPath())) {
        if (deleted == &folder || deleted->isVisited() || !deleted->isFolder() || !deleted->getCacheItem()
            || deleted->getChangeDesc() != ChangeDescription{Deleted, Remote})
            continue;
        return deletionMayGoFirst(*deleted, list, keptByServer) ? deleted : nullptr;
    }
    return nullptr;
}

bool PropagationManager::deletionMayGoFirst(
    const ChangeSyncItem &deleted, const ChangeItemList &list,
    const std::function<const std::multimap<std::string, ChangeSyncItem *> &()> &keptByServer)
{
    // Not while a change made here waits in it on the disk, which the deletion would settle.
    const std::vector<ChangeSyncItem *> children = childrenOf(deleted, list);
    const MovedHere movedHere = foldersMovedHere(children, list);
    for (const ChangeSyncItem *child : children) {
        if (!child->isVisited() && madeHereBelow(*child, deleted, movedHere))
            return false;
    }
    // Nor while the server still has a folder of it, moved out or into the moved folder, or
    // a file of it moved into the moved folder: the deletion would take them with it. A file
    // moved elsewhere is fetched again, as after the deletion in its own phase.
    const std::string prefix = deleted.getCacheItem()->getPath() + "/";
    const std::multimap<std::string, ChangeSyncItem *> &kept = keptByServer();
    for (auto it = kept.lower_bound(prefix); it != kept.end() && it->first.compare(0, prefix.size(), prefix) == 0;
         ++it) {
        const ChangeSyncItem &held = *it->second;
        if (!held.isVisited() && (held.isFolder() || PathUtils::isParentAndChild(deleted.getPath(), held.getPath())))
            return false;
    }
    return true;
}

OVRequestStatus PropagationManager::propagateFoldersLeaving(const ChangeItemList &list, std::vector<ErrorItem> &errors)
{
    // After the transfers: what was changed here below such a folder is on the server by now.
    for (ChangeSyncItem *change : list.getItems()) {
        if (!change || change->isVisited() || !SelectiveSyncCacheUpdateAction::leavesHere(*change))
            continue;
        change->setVisited(true);
        OVRequestStatus status;
        if (runAction(*change, "propagateFoldersLeaving", true, status) == Outcome::EndRefresh)
            return status;
        if (status != OVRequestStatus::Success)
            recordError(*change, status, errors);
    }
    return OVRequestStatus::Success;
}

OVRequestStatus PropagationManager::propagateFolderDisable(const ChangeItemList &list, std::vector<ErrorItem> &errors)
{
    std::vector<ChangeSyncItem *> folders;
    for (ChangeSyncItem *change : list.getItems()) {
        if (!change) {
            LOG(ERROR) << "propagateFolderDisable" << ": invalid changeItem";
            continue;
        }
        if (change->isVisited() || !change->isFolder() || change->getChangeType() != Disabled)
            continue;
        change->setVisited(true);
        folders.push_back(change);
    }
    // Deepest first, so a folder is switched off after everything below it.
    std::stable_sort(folders.begin(), folders.end(), [](const ChangeSyncItem *a, const ChangeSyncItem *b) {
        return a->getPath().size() > b->getPath().size();
    });
    for (ChangeSyncItem *change : folders) {
        OVRequestStatus status;
        if (runAction(*change, "propagateFolderDisable", true, status) == Outcome::EndRefresh)
            return status;
        if (status != OVRequestStatus::Success)
            recordError(*change, status, errors);
    }
    return OVRequestStatus::Success;
}

void PropagationManager::processChildsOfDeletedFolder(const ChangeSyncItem &folder, const ChangeItemList &list)
{
    LOG(INFO) << "Removing delete of child from change list";
    std::vector<ChangeSyncItem *> children = childrenOf(folder, list);
    // Changes made here in a folder the server moves to this one's path are not this one's: they
    // follow their folder.
    if (folder.getChangeDesc().location == Remote && !children.empty()) {
        const MovedHere movedHere = foldersMovedHere(children, list);
        children.erase(std::remove_if(children.begin(), children.end(),
                                      [&](const ChangeSyncItem *child) {
                                          return child->getChangeDesc().location == Local
                                                 && !madeHereBelow(*child, folder, movedHere);
                                      }),
                       children.end());
    }
    // Items moved into the folder here from elsewhere are still where they were on the server:
    // they go back there, and the server's changes below them land there, instead of the items
    // leaving the cache and this device for good.
    std::vector<std::pair<std::string, std::string>> movedBack; // path here, path on the server
    for (ChangeSyncItem *child : children) {
        const CacheSyncItem *cached = child->getCacheItem();
        if (child->getChangeDesc() == ChangeDescription{Modified, Local} && cached && !child->getGuid().empty()
            && !PathUtils::isParentAndChild(folder.getPath(), cached->getPath()))
            movedBack.emplace_back(child->getPath(), cached->getPath());
    }
    const auto serverPlace = [&](const std::string &path) {
        for (const auto &moved : movedBack) {
            if (PathUtils::isParentAndChild(moved.first, path))
                return moved.second + path.substr(moved.first.size());
        }
        return std::string();
    };
    std::vector<uint32_t> folderIds;
    std::vector<uint32_t> fileIds;
    std::string folderGuids;
    std::string fileGuids;
    std::string folderIdText;
    std::string fileIdText;
    const CacheSyncItem *folderCached = folder.getCacheItem();
    const std::string cachedPath = folderCached ? folderCached->getPath() : folder.getPath();
    // What the server has at the path of a folder it deleted belongs to another folder there
    // (moved there or new): its changes and records stay.
    const auto serverHoldsElsewhere = [&](const ChangeSyncItem &child) {
        const CacheSyncItem *cached = child.getCacheItem();
        return folder.getChangeDesc().location == Remote && child.getChangeDesc().location == Remote
               && (!cached || !PathUtils::isParentAndChild(cachedPath, cached->getPath()));
    };
    // A deletion made here below such an item follows it to the server's place; a folder to
    // fetch again there is made with the rest of the item's folders.
    std::set<std::string> deletedThere;
    for (ChangeSyncItem *child : children) {
        const std::string there = serverPlace(child->getPath());
        if (there.empty() || child->getChangeDesc().location != Local)
            continue;
        if (child->getChangeType() == Deleted) {
            child->setNewPath(there);
            deletedThere.insert(there);
        } else if (child->getChangeType() == ReDownload && child->isFolder()) {
            child->setVisited(true);
        }
    }
    for (ChangeSyncItem *child : children) {
        const auto moved = std::find_if(movedBack.begin(), movedBack.end(),
                                        [&](const auto &entry) { return entry.first == child->getPath(); });
        if (moved != movedBack.end()) {
            child->setVisited(true);
            placeMovedItemBack(*child, deletedThere);
            continue;
        }
        const std::string there = serverPlace(child->getPath());
        if (!there.empty() && child->getChangeDesc().location == Remote) {
            // Left for the later phases, at the place the server has it.
            child->setNewPath(there);
            continue;
        }
        if (child->isVisited() && child->getChangeType() == ReDownload)
            continue;
        if (deletedThere.count(child->getPath()))
            continue;
        if (serverHoldsElsewhere(*child))
            continue;
        child->setVisited(true);
        if (!child->getCacheItem())
            continue;
        const uint32_t id = uint32_t(child->getCacheId());
        if (child->isFolder()) {
            folderIds.push_back(id);
            folderGuids += " " + child->getGuid();
            folderIdText += " " + std::to_string(id);
        } else {
            notifyFileDeleteInDeletedFolder(*child);
            fileIds.push_back(id);
            fileGuids += " " + child->getGuid();
            fileIdText += " " + std::to_string(id);
        }
    }
    LOG(INFO) << "Removing folders :" << folderGuids << folderIdText << " from cache because parent was removed";
    LOG(INFO) << "Removing files :" << fileGuids << fileIdText << " from cache because parent was removed";
    if (!fileIds.empty())
        m_store.removeFiles(fileIds);
    if (!folderIds.empty())
        m_store.removeFolders(folderIds);
}

void PropagationManager::placeMovedItemBack(const ChangeSyncItem &moved, const std::set<std::string> &deletedThere)
{
    LOG(INFO) << "Item GUID: " << moved.getGuid() << " moved here into a folder the server deleted goes back to "
              << Obfuscator::filePath(moved.getCacheItem()->getPath());
    if (moved.isFolder()) {
        std::unique_ptr<ChangeSyncItem> again = ChangeItemUtils::createRedownloadItem(*moved.getCacheItem());
        OVRequestStatus status = OVRequestStatus::Success;
        runAction(*again, "propagateDeletes", true, status);
        if (status == OVRequestStatus::Success) {
            placeFoldersBelowBack(moved.getCacheItem()->getPath(), deletedThere);
            return;
        }
    }
    // A file, or a folder that could not be made now: the next refresh fetches it again.
    if (moved.isFolder()) {
        if (std::unique_ptr<Corvane::OVFolderItemInfo> record = m_store.getFolderItemByGuid(moved.getGuid())) {
            record->setStatus(Corvane::ItemToDownload);
            m_store.updateFolder(record.get());
        }
    } else if (std::unique_ptr<Corvane::OVSyncItemInfo> record = m_store.getFileItemById(int(moved.getCacheId()))) {
        record->setStatus(Corvane::ItemToDownload);
        m_store.updateFile(record.get());
    }
}

void PropagationManager::placeFoldersBelowBack(const std::string &folder, const std::set<std::string> &deletedThere)
{
    // The folders below it went from the disk with the deleted folder, their records stayed:
    // absent, they would pass for deletions made here next refresh and take the server's content
    // below them to the trash, and what the server adds below them could not be placed. Those
    // deleted here stay deleted.
    std::vector<std::unique_ptr<Corvane::OVSyncableItem>> below;
    const std::string prefix = folder + "/";
    const Corvane::CacheItemsList folders = m_store.getAllFolders();
    for (const Corvane::OVStoreEntry *entry : folders) {
        const auto *record = dynamic_cast<const Corvane::OVSyncableItem *>(entry);
        if (!record || record->getGuid().empty() || record->getLocalItemPath().compare(0, prefix.size(), prefix) != 0)
            continue;
        const std::string path = record->getLocalItemPath();
        if (std::any_of(deletedThere.begin(), deletedThere.end(), [&](const std::string &deleted) {
                return deleted == path || PathUtils::isParentAndChild(deleted, path);
            }))
            continue;
        below.emplace_back(record->clone());
    }
    // Parents first.
    std::sort(below.begin(), below.end(), [](const auto &a, const auto &b) {
        return a->getLocalItemPath().size() < b->getLocalItemPath().size();
    });
    for (std::unique_ptr<Corvane::OVSyncableItem> &record : below) {
        const CacheSyncItem cached(Dir, std::move(record));
        std::unique_ptr<ChangeSyncItem> again = ChangeItemUtils::createRedownloadItem(cached);
        OVRequestStatus status = OVRequestStatus::Success;
        runAction(*again, "propagateDeletes", true, status);
        if (status != OVRequestStatus::Success) {
            // The next refresh fetches it again.
            if (std::unique_ptr<Corvane::OVFolderItemInfo> left = m_store.getFolderItemByGuid(cached.getGuid())) {
                left->setStatus(Corvane::ItemToDownload);
                m_store.updateFolder(left.get());
            }
        }
    }
}

std::unique_ptr<ChangeSyncItem> PropagationManager::takeOverReplacedFolder(const ChangeSyncItem &created,
                                                                         const ChangeItemList &list)
{
    if (created.getChangeDesc() != ChangeDescription{Created, Remote} || !created.getRemoteItem())
        return nullptr;
    const std::string path = created.getPath();
    for (ChangeSyncItem *other : list.getItemsByPath(path)) {
        if (other == &created || other->isVisited() || !other->isFolder() || !other->getCacheStoreItem()
            || other->getChangeDesc() != ChangeDescription{Deleted, Remote})
            continue;
        const LocalTreeGuard guard(m_config.getRootFolderPath());
        if (!guard.isBelowRoot(path) || !guard.hasNoLinkAbove(path)
            || LocalTreeGuard::readEntry(DiskPath::existing(path)).kind != LocalTreeGuard::Entry::Folder)
            return nullptr;
        LOG(INFO) << "Folder " << Obfuscator::filePath(path)
                  << " was replaced on the server by another of its name: the folder here becomes the new one";
        // The deletion is settled here; what the old folder held goes by its own changes.
        other->setVisited(true);
        auto takeOver = std::make_unique<ChangeSyncItem>(
            Dir, created.getRemoteItem()->clone(),
            std::make_unique<CacheSyncItem>(Dir, std::unique_ptr<Corvane::OVSyncableItem>(
                                                     other->getCacheStoreItem()->clone())));
        takeOver->setChangeDesc({ReDownload, Local});
        ChangeItemUtils::followPath(*takeOver, created);
        return takeOver;
    }
    return nullptr;
}

bool PropagationManager::isKeptFolder(const ChangeSyncItem &folder) const
{
    if (folder.getChangeDesc().location != Remote || !folder.getCacheStoreItem())
        return false;
    const std::string path = folder.getPath();
    const LocalTreeGuard guard(m_config.getRootFolderPath());
    if (!guard.isBelowRoot(path) || !guard.hasNoLinkAbove(path))
        return false;
    return LocalTreeGuard::readEntry(DiskPath::existing(path)).kind == LocalTreeGuard::Entry::Folder
           && m_store.getFolderItemByGuid(folder.getGuid()) != nullptr;
}

OVRequestStatus PropagationManager::restoreKeptFolder(const ChangeSyncItem &folder, const std::string &path,
                                                      const ChangeItemList &list, std::vector<ErrorItem> &errors)
{
    LOG(INFO) << "Folder " << Obfuscator::filePath(path)
              << " was deleted on the server but holds what the server does not have: create it there again";
    std::unique_ptr<LocalSyncItem> local = LocalScanner::scanItem(path);
    if (!local || !local->isFolder()) {
        // Its record stays under the old guid, so the next refresh sees the deletion again; until
        // then the two sides differ, which this refresh does not hide.
        recordError(folder, OVRequestStatus::GenericError, errors);
        skipChangesOnChildren(folder, list);
        return OVRequestStatus::Success;
    }
    // The same record under a guid of its own: the old one is in the server's trash, and so is
    // any link to it.
    std::unique_ptr<Corvane::OVSyncableItem> record(folder.getCacheStoreItem()->clone());
    // From where the record is now: the server's move of a folder above it, earlier in this
    // refresh, took it along. From its old place, the records of whatever the server has there
    // now would be taken for its children.
    record->setLocalItemPath(
        FsStoreHelper(m_store).recordedPath(record->getGuid(), Dir, record->getLocalItemPath()));
    record->setGuid(std::string());
    if (auto *folderRecord = dynamic_cast<Corvane::OVFolderItemInfo *>(record.get()))
        folderRecord->setLinkId(0);
    // A move here of a folder above it, not yet sent, leaves the parent's record at its old
    // path: then the parent it had on the server, which the move takes along.
    std::string parentGuid = m_store.getFolderGuid(PathUtils::getParentPath(path));
    if (parentGuid.empty())
        parentGuid = !folder.getParentGuid().empty() ? folder.getParentGuid() : record->getParentFolderGuid();
    ChangeSyncItem again(Dir, std::move(local), std::make_unique<CacheSyncItem>(Dir, std::move(record)));
    again.setChangeDesc({RetryAdd, Local});
    again.setParentGuid(parentGuid);
    OVRequestStatus status;
    if (runAction(again, "propagateDeletes", true, status) == Outcome::EndRefresh)
        return status;
    if (status != OVRequestStatus::Success) {
        // The record keeps the old guid, so the next refresh sees the deletion and tries again.
        recordError(folder, status, errors);
        skipChangesOnChildren(folder, list);
        return OVRequestStatus::Success;
    }
    // Changes found below the folder name it as their parent by the guid it had.
    const std::string oldGuid = folder.getGuid();
    const std::string newGuid = m_store.getFolderGuid(path);
    for (ChangeSyncItem *child : childrenOf(folder, list)) {
        if (!oldGuid.empty() && child->getParentGuid() == oldGuid)
            child->setParentGuid(newGuid);
    }
    return OVRequestStatus::Success;
}

void PropagationManager::notifyFileDeleteInDeletedFolder(const ChangeSyncItem &file)
{
    const bool local = file.getChangeDesc().location == Local;
    m_events.fireSyncItemEvent(std::to_string(uint32_t(file.getCacheId())),
                               local ? Corvane::RemoteDeleteItemEvent : Corvane::LocalDeleteItemEvent, file.getName());
    Corvane::HistoryEvent event(file.getGuid(), file.getPath(),
                                local ? Corvane::HistoryEvent::RemoteDelete : Corvane::HistoryEvent::LocalDelete);
    event.setResult(Corvane::HistoryEvent::Succeeded);
    m_events.fireHistoryEvent(event);
}

std::vector<std::string> PropagationManager::markChildrenVisited(const ChangeSyncItem &folder,
                                                                 const ChangeItemList &list)
{
    LOG(INFO) << "Unable to process parent folder, skipping changes on it's child";
    std::vector<std::string> paths;
    for (ChangeSyncItem *child : childrenOf(folder, list)) {
        child->setVisited(true);
        paths.push_back(Obfuscator::filePath(child->getPath()));
    }
    return paths;
}

namespace {
std::string joined(const std::vector<std::string> &paths)
{
    std::string text;
    for (const std::string &path : paths)
        text += " " + path;
    return text;
}
} // namespace

void PropagationManager::skipChangesOnChildren(const ChangeSyncItem &folder, const ChangeItemList &list)
{
    const std::vector<std::string> paths = markChildrenVisited(folder, list);
    LOG(INFO) << "Ignore updates on items :" << joined(paths);
}

void PropagationManager::duplicateOnMoveError(const ChangeSyncItem &folder, const ChangeItemList &list)
{
    const std::vector<std::string> paths = markChildrenVisited(folder, list);
    LOG(WARNING) << "cannot move folder, duplicate it (schedule to download)";
    // A folder never synchronised has no old place to fetch again.
    const Corvane::OVSyncableItem *cached = folder.getCacheStoreItem();
    if (cached && folder.getCacheItem()) {
        std::unique_ptr<Corvane::OVSyncableItem> record(cached->clone());
        // Fetched where the record is now: the server's move of a folder above it, earlier in
        // this refresh, took it along. At its old place it would come back where the server has
        // nothing, and what it stands in would go up as new folders.
        const FsStoreHelper helper(m_store);
        const std::string path = helper.recordedPath(record->getGuid(), Dir, folder.getCacheItem()->getPath());
        record->setLocalItemPath(path);
        record->setStatus(Corvane::ItemToDownload);
        m_store.updateFolder(record.get());
        helper.updateChildrenWithParentPathAndStatus(path, path, Corvane::ItemToDownload);
    }
    LOG(INFO) << "Ignore updates on items :" << joined(paths);
}

bool PropagationManager::processChildsOfOutOfBoundsFolder(const ChangeSyncItem &folder, const ChangeItemList &list)
{
    LOG(INFO) << "Folder " << Obfuscator::filePath(folder.getPath()) << " out of bounds, processing children...";
    std::vector<std::unique_ptr<Corvane::OVSyncableItem>> owned;
    std::vector<Corvane::OVStoreEntry *> files;
    std::vector<Corvane::OVStoreEntry *> folders;
    for (ChangeSyncItem *child : childrenOf(folder, list)) {
        child->setVisited(true);
        if (child->getCacheItem())
            continue;
        std::unique_ptr<Corvane::OVSyncableItem> record;
        if (child->isFolder())
            record = std::make_unique<Corvane::OVFolderItemInfo>();
        else
            record = std::make_unique<Corvane::OVSyncItemInfo>();
        record->setLocalItemPath(child->getPath());
        record->setName(child->getName());
        record->setStatus(Corvane::ItemOutOfBounds);
        if (child->getLocalSyncItem())
            record->setLuid(child->getLocalSyncItem()->getLuid());
        (child->isFolder() ? folders : files).push_back(record.get());
        owned.push_back(std::move(record));
    }
    if (!m_store.addFiles(files))
        return false;
    return m_store.addFolders(folders);
}

bool PropagationManager::restoreLocalMoveAction(const ChangeSyncItem &folder)
{
    const CacheSyncItem *cached = folder.getCacheItem();
    if (!cached)
        return false;
    if (folder.getPath() == cached->getPath())
        return true;
    const std::string from = DiskPath::existing(folder.getPath());
    const std::string to = DiskPath::forNew(cached->getPath());
    // Both places come from the scan and the cache; never move anything outside the synchronised
    // folder, and never onto something that appeared at the old place meanwhile.
    const LocalTreeGuard guard(m_config.getRootFolderPath());
    if (!guard.mayChange(from, "restoreLocalMoveAction") || !guard.mayChange(to, "restoreLocalMoveAction"))
        return false;
    if (LocalTreeGuard::readEntry(to).kind != LocalTreeGuard::Entry::Absent)
        return false;
    return Corvane::FileSystem::moveRecursively(from, to);
}

void PropagationManager::placeUnderFreedNames(const std::vector<ChangeSyncItem *> &downloads,
                                              const ChangeItemList &list)
{
    std::unordered_set<std::string> left;
    for (const ChangeSyncItem *change : downloads) {
        const CacheSyncItem *cached = change->getCacheItem();
        if (cached && change->getChangeDesc() == ChangeDescription{Modified, Remote} && cached->getPath() != change->getPath())
            left.insert(cached->getPath());
    }
    if (left.empty())
        return;
    // A file the server renamed in a folder it moved left its name where that folder now is.
    MovedHere movedByServer;
    for (const ChangeSyncItem *change : list.getItems()) {
        const CacheSyncItem *cached = change ? change->getCacheItem() : nullptr;
        if (cached && change->isFolder() && change->getChangeDesc() == ChangeDescription{Modified, Remote}
            && cached->getPath() != change->getPath())
            movedByServer.emplace(cached->getPath(), change->getPath());
    }
    for (const ChangeSyncItem *change : downloads) {
        const CacheSyncItem *cached = change->getCacheItem();
        if (movedByServer.empty() || !cached || change->getChangeDesc() != ChangeDescription{Modified, Remote})
            continue;
        const std::string there = ReconcileChanges::pathAfterFolderMoves(cached->getPath(), movedByServer);
        if (!there.empty() && there != change->getPath())
            left.insert(there);
    }
    const LocalTreeGuard guard(m_config.getRootFolderPath());
    for (const ChangeSyncItem *change : downloads) {
        const std::string path = change->getPath();
        if (!left.count(path) || change->getGuid().empty())
            continue;
        std::unique_ptr<Corvane::OVSyncItemInfo> record = m_store.getFileItemByGuid(change->getGuid());
        if (!record || record->getLocalItemPath() == path || int(record->getStatus()) != Corvane::ItemWrittenLocally)
            continue;
        const std::string from = DiskPath::existing(record->getLocalItemPath());
        const std::string to = DiskPath::forNew(path);
        const LocalTreeGuard::Entry entry = LocalTreeGuard::readEntry(from);
        if (LocalTreeGuard::readEntry(DiskPath::existing(path)).kind != LocalTreeGuard::Entry::Absent
            || !LocalTreeGuard::isUnchanged(entry, record->getSize(), record->getModificationDateSecs())
            || !guard.mayChange(from, "placeUnderFreedNames") || !guard.mayChange(to, "placeUnderFreedNames")
            || !Corvane::FileSystem::renameFile(from, to))
            continue;
        const std::string clashPath = record->getLocalItemPath();
        record->setLocalItemPath(path);
        record->setName(change->getName());
        record->setStatus(Corvane::ItemInSync);
        if (!m_store.updateFile(record.get())) {
            // The record names the clash name still: so must the disk.
            Corvane::FileSystem::renameFile(to, from);
            continue;
        }
        LOG(INFO) << "File " << Obfuscator::filePath(clashPath) << " GUID = " << change->getGuid()
                  << " takes its name " << Obfuscator::filePath(path) << ", left by another file";
    }
}

void PropagationManager::sendChanges(const ChangeItemList &list)
{
    std::vector<std::string> paths;
    for (const ChangeSyncItem *change : list.getItems()) {
        if (change && !change->isFolder() && inSet(change->getChangeType(), kAnnouncedFileTypes))
            paths.push_back(change->getPath());
    }
    if (!paths.empty())
        m_events.fireSourceChangesEvent(paths);
}

OVRequestStatus PropagationManager::getResultStatus(const std::vector<ErrorItem> &errors) const
{
    if (errors.empty())
        return OVRequestStatus::Success;
    LOG(INFO) << "Next " << errors.size() << " error(s) occured while propagation: ";
    for (const ErrorItem &error : errors)
        LOG(ERROR) << "Item: " << error.guid << " " << Obfuscator::filePath(error.path) << " - " << error.status;
    return errors.front().status;
}

} // namespace Sync
