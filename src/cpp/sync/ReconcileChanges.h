#pragma once

#include "common/event/HistoryEvent.h"
#include "common/orvium/store/ExcludedItemInfo.h"
#include "sync/ChangeSyncItem.h"
#include "sync/SyncItemLists.h"
#include "sync/WatchFolder.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

class EventSender;

namespace Corvane {
class ExcludedItemsReport;
class FileSystemStoreInterface;
class OVFolderItemInfo;
class OVSyncItemInfo;
class OVSyncableItem;
} // namespace Corvane

namespace Sync {

class IncomingItemsStoreInterface;
class SharedFolderHelper;

// Merges the local and the remote changes of one refresh into the changes to propagate.
class ReconcileChanges
{
public:
    ReconcileChanges(Corvane::FileSystemStoreInterface &cacheStore, EventSender &eventSender,
                     Corvane::ExcludedItemsReport &excludedItemsReport, IncomingItemsStoreInterface &incomingItemsStore,
                     const std::string &rootPath);
    ~ReconcileChanges();

    void setWatchFolders(const std::vector<WatchFolder> &watchFolders);
    void setSharedFolderHelper(std::shared_ptr<SharedFolderHelper> helper);

    // Folders moved on both sides. False when something was changed on disk or in the cache: the
    // caller then builds its lists once more.
    bool processFolderMoveConflicts(ChangeItemList &localChanges, ChangeItemList &remoteChanges,
                                    const CacheItemList &cacheItems);
    // Gives every change the path it has once both sides' folder moves are applied.
    void fixPathes(ChangeItemList &localChanges, ChangeItemList &remoteChanges, const CacheItemList &cacheItems);

    // Local changes made inside a read-only share, or moving an item out of one.
    bool isModificationInReadOnlyFolder(const ChangeSyncItem &change) const;
    ChangeItemList handleModificatonInReadOnlyFolder(ChangeSyncItem &change);
    ChangeItemList handleModificatonOnReadOnlyItem(ChangeSyncItem &change);

    // A local and a remote change at one path that share no guid.
    ChangeItemList handlePathConflict(ChangeSyncItem &localChange, const ChangeSyncItem &remoteChange);
    ChangeItemList handleFirstSyncFilePathConflict(ChangeSyncItem &localChange, const ChangeSyncItem &remoteChange,
                                                   const std::vector<ChangeSyncItem *> &remoteChanges);
    bool isFirstSyncFileMultiPathConflict(const ChangeSyncItem &remoteChange,
                                          const std::vector<ChangeSyncItem *> &remoteChanges) const;
    // Moves the local file aside under a conflict name, so that both versions survive.
    ChangeItemList duplicateConflictedFile(ChangeSyncItem &localChange, const ChangeSyncItem &remoteChange);

    // Twins: the same item created on both sides.
    bool isTwinWeak(const ChangeSyncItem &localChange, const ChangeSyncItem &remoteChange) const;
    void mergeTwinFiles(ChangeSyncItem &localChange, const ChangeSyncItem &remoteChange);
    void mergeTwinFolders(ChangeSyncItem &localChange, const ChangeSyncItem &remoteChange);
    bool isMovedWatchFolder(const ChangeSyncItem &localChange) const;
    ChangeItemList handleMovedWatchFolder(ChangeSyncItem &localChange, const ChangeSyncItem &remoteChange);

    // Marks the change visited; a clone that only updates the cache with the status.
    std::unique_ptr<ChangeSyncItem> handleFilteredItem(ChangeSyncItem &change, Corvane::EItemInfoStatus status);
    void sendHistoryEvent(const Corvane::OVSyncableItem &record, Corvane::HistoryEvent::Operation operation,
                          ItemType type);
    void addExcludedItemToReport(const ChangeSyncItem &change, Corvane::ExcludedItemReasonType reason);

private:
    Corvane::FileSystemStoreInterface &m_cacheStore;
    EventSender &m_eventSender;
    Corvane::ExcludedItemsReport &m_excludedItemsReport;
    IncomingItemsStoreInterface &m_incomingItemsStore;
    std::shared_ptr<SharedFolderHelper> m_sharedFolderHelper;
    std::vector<WatchFolder> m_watchFolders;
    std::string m_rootPath;
    std::vector<std::pair<std::unique_ptr<Corvane::OVSyncItemInfo>, int>> m_pendingTwinFiles;
    std::vector<std::pair<std::unique_ptr<Corvane::OVFolderItemInfo>, int>> m_pendingTwinFolders;
};

} // namespace Sync
