#pragma once

#include "common/orvium/OVRequestStatus.h"
#include "sync/SyncItemLists.h"
#include "sync/propagation/ErrorItem.h"

#include <vector>

class EventSender;

namespace Corvane {
class AbstractSyncConfig;
class FileSystemStoreInterface;
} // namespace Corvane

namespace Sync {

class ChangeSyncItem;
class PropagateActionFactoryInterface;

// Carries out the reconciled change list of one refresh in a fixed order of phases: disable
// files; create, move and update folders; deletes; uploads; downloads; disable folders.
class PropagationManager
{
public:
    PropagationManager(const PropagateActionFactoryInterface &factory, EventSender &events,
                       Corvane::FileSystemStoreInterface &store, const Corvane::AbstractSyncConfig &config);

    // Success, the status that ended the refresh, or the status of the first failed change.
    Corvane::OVRequestStatus propagateChanges(ChangeItemList list);

    // The phases; each returns Success or the status that ended the refresh.
    Corvane::OVRequestStatus propagateFileDisable(const ChangeItemList &list, std::vector<ErrorItem> &errors);
    Corvane::OVRequestStatus propagateFolderUpdates(const ChangeItemList &list, std::vector<ErrorItem> &errors);
    Corvane::OVRequestStatus propagateDeletes(const ChangeItemList &list, std::vector<ErrorItem> &errors);
    Corvane::OVRequestStatus propagateFolderDisable(const ChangeItemList &list, std::vector<ErrorItem> &errors);

    // What becomes of the changes below a folder after its own change.
    void processChildsOfDeletedFolder(const ChangeSyncItem &folder, const ChangeItemList &list);
    void notifyFileDeleteInDeletedFolder(const ChangeSyncItem &file);
    void skipChangesOnChildren(const ChangeSyncItem &folder, const ChangeItemList &list);
    void duplicateOnMoveError(const ChangeSyncItem &folder, const ChangeItemList &list);
    bool processChildsOfOutOfBoundsFolder(const ChangeSyncItem &folder, const ChangeItemList &list);
    bool restoreLocalMoveAction(const ChangeSyncItem &folder);

private:
    enum class Outcome { GoOn, EndRefresh };
    // Runs the change's action; EndRefresh leaves the ending status in status.
    Outcome runAction(ChangeSyncItem &change, const char *phase, bool logEnd, Corvane::OVRequestStatus &status);
    void recordError(const ChangeSyncItem &change, Corvane::OVRequestStatus status, std::vector<ErrorItem> &errors);
    std::vector<std::string> markChildrenVisited(const ChangeSyncItem &folder, const ChangeItemList &list);
    void sendChanges(const ChangeItemList &list);
    Corvane::OVRequestStatus getResultStatus(const std::vector<ErrorItem> &errors) const;

    const PropagateActionFactoryInterface &m_factory;
    EventSender &m_events;
    Corvane::FileSystemStoreInterface &m_store;
    const Corvane::AbstractSyncConfig &m_config;
};

} // namespace Sync
