#pragma once

#include "common/orvium/OVRequestStatus.h"
#include "sync/SyncItemLists.h"
#include "sync/propagation/ErrorItem.h"

#include <functional>
#include <map>
#include <memory>
#include <set>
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
    // Changes below a folder placed under a name of its own, or shown again from a name hidden
    // here, were left, to be found below it by another pass of the refresh.
    bool leftForAnotherPass() const { return m_leftForAnotherPass; }

    // The phases; each returns Success or the status that ended the refresh.
    Corvane::OVRequestStatus propagateFileDisable(const ChangeItemList &list, std::vector<ErrorItem> &errors);
    // Folders below a folder the server deleted wait, when asked, for the deletions phase, which
    // makes a kept one again on the server.
    Corvane::OVRequestStatus propagateFolderUpdates(const ChangeItemList &list, std::vector<ErrorItem> &errors,
                                                    bool deferBelowServerDeletions = false);
    Corvane::OVRequestStatus propagateDeletes(const ChangeItemList &list, std::vector<ErrorItem> &errors);
    // The records of folders leaving this side that lie below a folder deleted here follow the
    // server first. False when the refresh ends.
    bool recordsLeaveFirst(const ChangeSyncItem &deleted, const std::vector<ChangeSyncItem *> &leaving,
                           std::vector<ErrorItem> &errors, Corvane::OVRequestStatus &endStatus);
    // Synced folders the server moved where they cannot be placed here leave this side last.
    Corvane::OVRequestStatus propagateFoldersLeaving(const ChangeItemList &list, std::vector<ErrorItem> &errors);
    Corvane::OVRequestStatus propagateFolderDisable(const ChangeItemList &list, std::vector<ErrorItem> &errors);

    // What becomes of the changes below a folder after its own change.
    void processChildsOfDeletedFolder(const ChangeSyncItem &folder, const ChangeItemList &list);
    // An item moved here into a folder the server deleted goes back to where its record is.
    void placeMovedItemBack(const ChangeSyncItem &moved, const std::set<std::string> &deletedThere);
    // Its folders below go back with it, but for those deleted here (server paths).
    void placeFoldersBelowBack(const std::string &folder, const std::set<std::string> &deletedThere);
    void notifyFileDeleteInDeletedFolder(const ChangeSyncItem &file);
    void skipChangesOnChildren(const ChangeSyncItem &folder, const ChangeItemList &list);
    void duplicateOnMoveError(const ChangeSyncItem &folder, const ChangeItemList &list);
    bool processChildsOfOutOfBoundsFolder(const ChangeSyncItem &folder, const ChangeItemList &list);
    bool restoreLocalMoveAction(const ChangeSyncItem &folder);
    // A folder deleted on the server that stayed here for what it holds: created on the server
    // again under its record, its children's changes going on there. `path` is where it stands
    // on the disk now: its recorded path while the server's moves of the folders above it are
    // still to be made here. Success, or the status that ended the refresh.
    Corvane::OVRequestStatus restoreKeptFolder(const ChangeSyncItem &folder, const std::string &path,
                                               const ChangeItemList &list, std::vector<ErrorItem> &errors);

private:
    // One run of the folder-updates phase and the order it keeps among the folders.
    class FolderUpdates;

    enum class Outcome { GoOn, EndRefresh };
    // Runs the change's action; EndRefresh leaves the ending status in status.
    Outcome runAction(ChangeSyncItem &change, const char *phase, bool logEnd, Corvane::OVRequestStatus &status);
    // One folder of the folder-updates phase; false when its status ends the refresh.
    bool updateFolder(ChangeSyncItem &folder, const ChangeItemList &list, std::vector<ErrorItem> &errors,
                      Corvane::OVRequestStatus &endStatus);
    // A folder the server shows again that stood under a name hidden here, or below one.
    bool shownAgain(const ChangeSyncItem &folder) const;
    // What it took along there and never sent is made by another pass of the refresh.
    void noteWhatCameBack(const ChangeSyncItem &folder);
    enum class NameAside { Sent, NotSent, EndRefresh };
    // A folder new here, placed under a name of its own, gives the server that name, and the
    // server's changes below it follow it there.
    NameAside sendNameAside(ChangeSyncItem &folder, const ChangeItemList &list, std::vector<ErrorItem> &errors,
                            Corvane::OVRequestStatus &endStatus);
    // A folder the server moved into a folder that takes the path it leaves (new, or moved
    // there) moves aside first, recorded there, so that the other takes its own name and this
    // one then moves into it. NotDone leaves everything as it was; Failed when the cache could not
    // record it.
    enum class StepAside { Done, NotDone, Failed };
    StepAside stepAsideForNewParent(ChangeSyncItem &holder, const ChangeItemList &list);
    void recordError(const ChangeSyncItem &change, Corvane::OVRequestStatus status, std::vector<ErrorItem> &errors);
    // One deletion of the deletes phase; false when its status ends the refresh. atRecordedPath:
    // a folder is deleted where its record puts it (the folders above it have not moved yet).
    bool deleteItem(ChangeSyncItem &change, const ChangeItemList &list, std::vector<ErrorItem> &errors,
                    Corvane::OVRequestStatus &endStatus, bool atRecordedPath = false);
    // The server's deletion of the folder at the path the server moved this folder to, when it can
    // go first; else null.
    // keptByServer: the items the server changed and still has, by the path the cache knows.
    ChangeSyncItem *deletionHoldingPath(
        const ChangeSyncItem &folder, const ChangeItemList &list,
        const std::function<const std::multimap<std::string, ChangeSyncItem *> &()> &keptByServer);
    // Whether the server's deletion of the folder may go before the folder updates: nothing made
    // here waits in it, and the server keeps nothing of it that the deletion would take along.
    bool deletionMayGoFirst(
        const ChangeSyncItem &deleted, const ChangeItemList &list,
        const std::function<const std::multimap<std::string, ChangeSyncItem *> &()> &keptByServer);
    std::vector<std::string> markChildrenVisited(const ChangeSyncItem &folder, const ChangeItemList &list);
    // For a folder new on the server at the place of one the server deleted that still stands
    // here: the change that makes the folder here the new one under the old record; else null.
    std::unique_ptr<ChangeSyncItem> takeOverReplacedFolder(const ChangeSyncItem &created, const ChangeItemList &list);
    // The delete action left the folder and its record in place.
    bool isKeptFolder(const ChangeSyncItem &folder) const;
    void sendChanges(const ChangeItemList &list);
    // Files the server moved onto a path another of them left in the same change, placed under a
    // clash name while that one still held it, take their own name once it is free.
    void placeUnderFreedNames(const std::vector<ChangeSyncItem *> &downloads, const ChangeItemList &list);
    Corvane::OVRequestStatus getResultStatus(const std::vector<ErrorItem> &errors) const;

    const PropagateActionFactoryInterface &m_factory;
    EventSender &m_events;
    Corvane::FileSystemStoreInterface &m_store;
    const Corvane::AbstractSyncConfig &m_config;
    bool m_leftForAnotherPass = false;
};

} // namespace Sync
