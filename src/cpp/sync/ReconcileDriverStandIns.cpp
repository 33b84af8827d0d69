// Stand-ins for the members of ReconcileChanges that belong to the reconcile driver and its
// twin handling, written on another branch; this file goes once those are in the tree.

#include "common/orvium/ExcludedItemsReport.h"
#include "common/orvium/store/OVFolderItemInfo.h"
#include "common/orvium/store/OVSyncItemInfo.h"
#include "common/utils/PathUtils.h"
#include "sync/EventSender.h"
#include "sync/ReconcileChanges.h"
#include "sync/SharedFolderHelper.h"
#include "sync/filters/FileSizeFilter.h"
#include "sync/filters/FileTypeFilter.h"
#include "sync/filters/InvalidCharsFilter.h"

#include <easylogging++.h>

#include <utility>

namespace Sync {

// Settles single steps of matching local changes against remote ones: it spots twin creations and
// moved watch folders, turns filtered changes into cache-only ones, and reports history and
// exclusions. The merge, move and filter steps mark the change they handle as visited; merged
// twins gather in m_twinFiles and m_twinFolders for later use. Watch folders have to be set before
// isMovedWatchFolder can match one.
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

// Compares metadata only, never content: two creations at the same path with 120 bytes each match
// even if their bytes differ, while 120 against 121 does not.
bool ReconcileChanges::isTwinWeak(const ChangeSyncItem &localChange, const ChangeSyncItem &remoteChange)
{
    return localChange.getChangeType() == Created && remoteChange.getChangeType() == Created
           && localChange.getPath() == remoteChange.getPath() && localChange.getSize() == remoteChange.getSize();
}

// Marks only the local side as visited; the remote change is const here, so its state is left to
// the caller.
void ReconcileChanges::mergeTwinFiles(ChangeSyncItem &localChange, const ChangeSyncItem &remoteChange)
{
    localChange.setVisited(true);
    const Corvane::OVSyncItemInfo *record = remoteChange.getRemoteFileStoreItem();
    // The record is cloned so the list owns its own copy, whatever happens to the remote change
    // later. Without a record an entry is still added, with a null pointer and id 0, so readers
    // must check the pointer.
    m_twinFiles.emplace_back(record ? std::unique_ptr<Corvane::OVSyncItemInfo>(record->clone()) : nullptr,
                             record ? record->getId() : 0);
}

void ReconcileChanges::mergeTwinFolders(ChangeSyncItem &localChange, const ChangeSyncItem &remoteChange)
{
    localChange.setVisited(true);
    const Corvane::OVFolderItemInfo *record = remoteChange.getRemoteFolderStoreItem();
    // Folders follow the same rule as files: an owned clone, or null with id 0.
    m_twinFolders.emplace_back(record ? std::unique_ptr<Corvane::OVFolderItemInfo>(record->clone()) : nullptr,
                               record ? record->getId() : 0);
}

// Matches only direct children of the root: with root /r, a watch folder named Docs is found at
// /r/Docs but not at /r/x/Docs. With no watch folders set the result is false.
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

// The empty list adds no follow-up changes; marking the local change visited is the whole effect.
ChangeItemList ReconcileChanges::handleMovedWatchFolder(ChangeSyncItem &localChange, const ChangeSyncItem &)
{
    localChange.setVisited(true);
    return {};
}

// The status and the cache-only flag go on the clone, so the passed change keeps its own and is
// merely marked visited.
std::unique_ptr<ChangeSyncItem> ReconcileChanges::handleFilteredItem(ChangeSyncItem &change,
                                                                     Corvane::EItemInfoStatus status)
{
    change.setVisited(true);
    std::unique_ptr<ChangeSyncItem> copy = change.clone();
    copy->setCacheOnlyUpdate(true);
    copy->setItemStatus(status);
    return copy;
}

// The result is fixed to Succeeded, so call this only once the operation has gone through.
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
    default:
        // Other change types have no activity number, so they are logged and dropped before
        // anything reaches the report.
        LOG(ERROR) << "addExcludedItemToReport"
                   << " Change type: " << change.getChangeType() << " cannot be processed for excluded item";
        return;
    }
    std::string id;
    // The local id wins when both sides are present. With neither, the id stays empty and the item
    // is still reported.
    if (const LocalSyncItem *local = change.getLocalSyncItem())
        id = local->getLuid();
    else if (change.getRemoteStoreItem())
        id = change.getGuid();
    m_excludedItemsReport.addExcludedItem({change.getName(), id, reason, activity, change.isFolder()});
}

} // namespace Sync
