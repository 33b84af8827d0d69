#pragma once

#include "common/event/ExcludedItemInfo.h"
#include "common/event/HistoryEvent.h"
#include "common/orvium/store/EItemInfoStatus.h"
#include "sync/GuidMultimap.h"
#include "sync/PathsHeldByLinks.h"
#include "sync/SyncItemLists.h"
#include "sync/WatchFolder.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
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

class ExcludedFilter;
class FileSizeFilter;
class FileTypeFilter;
class IncomingItemsStoreInterface;
class InvalidCharsFilter;
class SharedFolderHelper;

// Merges the local changes (disk against cache) and the remote changes (server against cache) of
// one refresh into the one list that propagation carries out. On the way it settles conflicts,
// binds items created on both sides ("twins"), keeps read-only shares read-only, applies
// selective sync and the item filters, and settles some cases directly in the cache.
//
// One object per refresh. The input lists keep their changes; only their visited flags change.
// Every change of a result is a new object owned by that result. A handler that consumes a local
// change marks it visited; a local change left unvisited is propagated by the local pass. A
// remote change is propagated only when a handler hands back (a copy of) it.
class ReconcileChanges
{
public:
    // Which handler a change found on both sides by guid goes to; the first rule that matches
    // decides.
    enum class ConflictRule {
        RemoteMetadataOnly,
        BothDeleted,
        RemoteDeletedLocalModified,
        RemoteModifiedLocalDeleted,
        RemoteModifiedLocalRedownload,
        RemoteDeletedLocalRedownload,
        BothModified,
        NotHandled,
    };

    // The four collaborators are the caller's and must outlive the object.
    ReconcileChanges(Corvane::FileSystemStoreInterface &cacheStore, EventSender &eventSender,
                     Corvane::ExcludedItemsReport &excludedItemsReport, IncomingItemsStoreInterface &incomingItemsStore,
                     const std::string &rootPath);
    ~ReconcileChanges();
    ReconcileChanges(const ReconcileChanges &) = delete;
    ReconcileChanges &operator=(const ReconcileChanges &) = delete;

    // Settings, given before reconcile. A filter set again replaces the one before; a null
    // filter or helper switches its test off.
    void setFileTypeFilter(std::unique_ptr<FileTypeFilter> filter);
    void setFileSizeFilter(std::unique_ptr<FileSizeFilter> filter);
    void setInvalidCharsFilter(std::unique_ptr<InvalidCharsFilter> filter);
    void setWatchFolders(const std::vector<WatchFolder> &watchFolders);
    void setSelectedFolders(const std::vector<std::string> &selectedFolders);
    void setSharedFolderHelper(std::shared_ptr<SharedFolderHelper> helper);
    void setReconcileNotificationsEnabled(bool enabled);
    // The links here, as the scan found them.
    void setPathsHeldByLinks(PathsHeldByLinks held);
    // Marks the records of the server's items that links here hold (at or below a link's path,
    // where a folder moved here puts them) to wait for the links to go; each local change that
    // names a record it holds releases it. Called as soon as the local changes are known, before
    // the server is asked anything, so that a refresh that fails after meeting a link leaves them
    // waiting all the same; reconcile calls it again over the lists it is given.
    static void holdRecordsBehindLinks(PathsHeldByLinks &held, const ChangeItemList &localChanges,
                                       const CacheItemList &cacheItems, Corvane::FileSystemStoreInterface &store);

    // Folder moves on both sides, run by the engine before reconcile. False when something was
    // changed on disk or in the cache, so the changes must be built again.
    bool processFolderMoveConflicts(ChangeItemList &localChanges, ChangeItemList &remoteChanges,
                                    const CacheItemList &cacheItems);
    // Gives every change below a moved folder the path it has once both sides' moves are applied.
    void fixPathes(ChangeItemList &localChanges, ChangeItemList &remoteChanges, const CacheItemList &cacheItems);

    // The one list to propagate.
    ChangeItemList reconcile(ChangeItemList &localChanges, ChangeItemList &remoteChanges, CacheItemList &cacheItems);
    // Local items that a conflict had to move aside and that could not be moved, though still
    // there: both versions are kept and met again next refresh, which this one must not pass
    // for a success.
    std::size_t failedConflictMoves() const { return m_failedConflictMoves; }
    // Server items moved out from under a link here were recorded at their new place only: a
    // second pass of the refresh fetches them there.
    bool leftForAnotherPass() const { return m_leftForAnotherPass; }

    // Why the cache records the item as left out (status 18 for its name, path or size, 15 for
    // the filters or a read-only share, 17 to fetch where its name, path or size does not fit),
    // asked of the records as they stand after the refresh.
    // Empty when the record is not one left out, or nothing explains it any more, or it lies
    // below a folder left out for its name's or path's length, which is told instead.
    std::optional<Corvane::ExcludedItemReasonType> whyLeftOut(const CacheSyncItem &record) const;
    // Where the server has the item of a record now: the path its server change of this refresh
    // gives, when that change left the record where it was (it waits for a link that stands
    // there, say, or for a folder here of that name); the record's own path otherwise.
    std::string serverPathOf(const CacheSyncItem &record) const;
    // Why this side hides an item at the path, by its name or a folder's above it below the
    // root: the metadata file's name is the engine's own, the others are hidden names. Only names
    // that could stand here count: from the first that does not fit on, the item is left out for
    // that length, and told so, whatever the name.
    std::optional<Corvane::ExcludedItemReasonType> hiddenHere(std::string_view path, bool isFolder) const;
    // The links here, one item each under its own path, told by what they lead to and whether the
    // server has an item in their place: asked after reconcile, with the lists it was given.
    std::vector<Corvane::ExcludedItemInfo> linksLeftOut(const CacheItemList &cacheItems,
                                                        const ChangeItemList &remoteChanges) const;

    void sendProgressNotification(int64_t done, int64_t total);

    // Preprocessing: remote changes in folders that selective sync leaves out, and changes the
    // size, type and invalid-character filters leave out, become cache-only changes.
    ChangeItemList preprocessSelectiveSyncItems(ChangeItemList &remoteChanges, CacheItemList &cacheItems);
    // `keptFolders`: the folders deleted here that come back with the server's content.
    ChangeItemList preprocessFilteredItems(ChangeItemList &localChanges, ChangeItemList &remoteChanges,
                                           const std::set<std::string> &keptFolders);
    // Remote changes at or below a link here, and the records a link took the place of: nothing
    // of them is written through the link.
    ChangeItemList preprocessLinkedItems(ChangeItemList &remoteChanges, ChangeItemList &localChanges,
                                         const CacheItemList &cacheItems);
    // Local changes at or below the recorded paths of items the server moved under a link, or
    // placed below a link by the server's moves, wait.
    void holdLocalChangesMovedUnderLinks(const std::set<std::string> &recordedPaths,
                                         const std::set<std::string> &landing,
                                         ChangeItemList &localChanges) const;
    // Whether the path below the root folder is valid UTF-8 text.
    bool hasReadablePath(const std::string &path) const;
    // Marks the change visited; the copy is a cache-only change carrying the status.
    std::unique_ptr<ChangeSyncItem> handleFilteredItem(ChangeSyncItem &change, Corvane::EItemInfoStatus status);
    // How a path fits this computer: every name in it within the file system's length, and the
    // path within the system's; below a name or path that does not fit, it goes with that one.
    enum class Placement { Fits, NameTooLong, PathTooLong, BelowLeftOut };
    Placement placementOf(const std::string &path) const;
    // Why an item cannot be placed here: a name longer than the file system takes (NameTooLong),
    // a path longer than the system opens (PathTooLong), a file size that is not a non-negative
    // integer (InvalidSize). Below a folder left out for its length, the item goes with it
    // untold. Empty when it can.
    struct Unplaceable
    {
        Corvane::ExcludedItemReasonType reason;
        bool told;
    };
    std::optional<Unplaceable> whyNotPlaceable(const ChangeSyncItem &change, const RemoteSyncItem &remote) const;
    // Why the remote pass leaves the server's item, where the change puts it, out of this side,
    // by the first of its filters that does: the status it is recorded with, and the reason it
    // stands told for (none for the size and type filters, nor below a folder left out for its
    // length). Empty when none does.
    struct ServerItemLeftOut
    {
        enum Kind { NotText, Hidden, DoesNotFit, Size, Type, InvalidChars } kind;
        Corvane::EItemInfoStatus status;
        std::optional<Corvane::ExcludedItemReasonType> told;
        Unplaceable unplaceable{};
    };
    std::optional<ServerItemLeftOut> whyServerItemLeftOut(const ChangeSyncItem &change,
                                                          const RemoteSyncItem &remote) const;
    std::optional<Unplaceable> whyNotPlaceable(const std::string &path, bool isFile, int64_t size) const;
    // The same rules below a root folder whose file system takes names of `nameMax` bytes at most
    // (see longestNameBelow), without a reconcile of a refresh.
    static Placement placementOf(std::string_view rootPath, std::size_t nameMax, std::string_view path);
    static std::optional<Unplaceable> whyNotPlaceable(std::string_view rootPath, std::size_t nameMax,
                                                      std::string_view path, bool isFile, int64_t size);
    static std::size_t longestNameBelow(const std::string &rootPath);
    // Server items the cache records as left out that fit now, at the place this refresh's folder
    // moves give them (the server or the user shortened a name or path): fetched again, in this
    // refresh, as local changes to fetch.
    void fetchLeftOutThatFitNow(ChangeItemList &localChanges, const ChangeItemList &remoteChanges,
                                const CacheItemList &cacheItems);
    // Whether the server item a record left out names can be placed here at `path`: its names and
    // path fit, are text, are not hidden here and pass the names filter. Fetched otherwise, it
    // could not land, and the refresh would end in an error at every try.
    bool placeableAt(const CacheSyncItem &record, const std::string &path) const;
    // `path` with the old path of a folder in `moved` replaced by its path here; empty if none holds it.
    static std::string pathAfterFolderMoves(const std::string &path, const std::map<std::string, std::string> &moved);
    // The path the record has once this refresh's folder moves are made.
    std::string pathAfterThisRefresh(const CacheSyncItem &record) const;
    void tellWhatServerMovesTakePastTheLimit(const ChangeItemList &remoteChanges, const CacheItemList &cacheItems);
    // A synced folder the server moves where it cannot be placed here, or under a name this side
    // hides, leaves this side with the folder left out; the changes made here below it are first
    // sent from where they are on disk, into the folder where the server has it, and the server's
    // deletions below it are made there. Returns the folders leaving, the server's path -> the
    // path on disk once this refresh's moves of folders above it are made.
    std::map<std::string, std::string> sendFromDiskBelowFoldersLeaving(ChangeItemList &localChanges,
                                                                       ChangeItemList &remoteChanges) const;
    std::string setNewFileAside(ChangeSyncItem &change, const std::string &onDisk) const;
    bool serverFileRecordedAt(const std::string &path, const std::unordered_set<std::string> &changedOnServer) const;
    // A synced folder deleted here that the server gives a name this side hides stays on the
    // server as it is there: the deletions here at and below it are not sent.
    void keepDeletedFolderThere(const ChangeSyncItem &remoteChange, ChangeItemList &localChanges) const;
    // Deletions here of records at or below a name hidden here are not sent: nothing here read
    // them. Where the server shows such an item now, it is fetched instead.
    void keepDeletedBelowHiddenNames(ChangeItemList &localChanges, const ChangeItemList &remoteChanges);

    void addExcludedItemToHistory(const ChangeSyncItem &change, Corvane::HistoryEvent::Result result) const;
    void removeDeletedItemFromHistory(const ChangeSyncItem &change) const;
    void sendHistoryEvent(const Corvane::OVSyncableItem &record, Corvane::HistoryEvent::Operation operation,
                          ItemType type);
    void addExcludedItemToReport(const ChangeSyncItem &change, Corvane::ExcludedItemReasonType reason);

    // Changes matched by guid.
    static ConflictRule conflictRule(const ChangeSyncItem &localChange, const ChangeSyncItem &remoteChange);
    ChangeItemList handleConflict(ChangeSyncItem &localChange, const ChangeSyncItem &remoteChange);
    ChangeItemList handleRemoteMetadataOnlyModificationConflict(ChangeSyncItem &localChange,
                                                                const ChangeSyncItem &remoteChange);
    ChangeItemList handleBothDeletedConflict(ChangeSyncItem &localChange, const ChangeSyncItem &remoteChange);
    ChangeItemList handleRemoteDeletedLocalModifiedConflict(ChangeSyncItem &localChange,
                                                            const ChangeSyncItem &remoteChange);
    // Deleted on the server while edited here, and a new server file took the path meanwhile: the
    // edit goes up as a new file under a conflict name and the new file comes here, so the server
    // never holds two files at one path. Empty (nothing done) when the edit could not move aside.
    ChangeItemList handleDeletedEditMeetingNewServerFile(ChangeSyncItem &localChange,
                                                         const ChangeSyncItem &remoteChange,
                                                         ChangeSyncItem &newServerFile);
    void forgetDeletedItem(const ChangeSyncItem &remoteChange);
    // Below a folder moved here while the server deleted it, the folder goes up again with what
    // it holds: an unchanged item the server deleted with it goes up as new from where the move
    // took it, instead of a deletion aimed at its old path.
    ChangeItemList handleDeletedBelowKeptMovedFolder(const ChangeSyncItem &remoteChange, const std::string &newPath,
                                                     const std::string &pathOnDisk);
    // The record of an item untouched here below a folder moved here whose server item is gone
    // names the folder's new place, where the server's move of the item takes it from.
    void recordAtKeptMovedFolder(const ChangeSyncItem &remoteChange);
    // A file moved here to the place the server moved it to as well, and edited on the way: the
    // file there is a new version of the item, not a new file beside it. The edit wins when the
    // server kept the content; otherwise both versions are kept as for an edit on both sides.
    ChangeItemList handleMovedHereAndOnTheServer(ChangeSyncItem &localDeletion, ChangeSyncItem &createdHere,
                                                 const ChangeSyncItem &remoteChange);
    ChangeItemList handleRemoteModifiedLocalDeleteConflict(ChangeSyncItem &localChange,
                                                           const ChangeSyncItem &remoteChange);
    ChangeItemList handleRemoteModifiedLocalRedownload(ChangeSyncItem &localChange, const ChangeSyncItem &remoteChange);
    ChangeItemList handleRemoteDeleteLocalRedownload(ChangeSyncItem &localChange, const ChangeSyncItem &remoteChange);
    ChangeItemList handleModificationConflict(ChangeSyncItem &localChange, const ChangeSyncItem &remoteChange);
    ChangeItemList handleFileModificationConflict(ChangeSyncItem &localChange, const ChangeSyncItem &remoteChange);
    static bool isMetadataUpdateOnly(const ChangeSyncItem &remoteChange);
    static bool isResumeUploadConflict(const ChangeSyncItem &localChange, const ChangeSyncItem &remoteChange);
    // The local change is only the name this device gave the file because another item held its
    // path: the file is untouched since it was written here.
    static bool isUntouchedUnderANameOfItsOwn(const ChangeSyncItem &localChange, const ChangeSyncItem &remoteChange);
    void mergeResumeUploadDuplicate(ChangeSyncItem &localChange, const ChangeSyncItem &remoteChange);
    // The file was moved here and on the server to one path, its content untouched on both sides:
    // one move, made twice.
    static bool isSameMoveOnBothSides(const ChangeSyncItem &localChange, const ChangeSyncItem &remoteChange);
    void takeSameMoveOnBothSides(ChangeSyncItem &localChange, const ChangeSyncItem &remoteChange);
    // The file here, changed since its record, holds what the server's new version holds, at
    // the same path: a download whose record failed, or one edit made on both sides.
    static bool isSameEditOnBothSides(const ChangeSyncItem &localChange, const ChangeSyncItem &remoteChange);
    bool takeSameEditOnBothSides(ChangeSyncItem &localChange, const ChangeSyncItem &remoteChange);
    // The file was moved here, unedited, to the path the server moved it to: only the server's
    // side holds an edit.
    static bool isMovedUntouchedWhereTheServerMovedIt(const ChangeSyncItem &localChange,
                                                      const ChangeSyncItem &remoteChange);
    // The cache record follows the move made here, keeping the version it names.
    bool recordMoveHere(const ChangeSyncItem &localChange, const ChangeSyncItem &remoteChange);

    // A file made here, which no record holds, that is what the server had for its new item at
    // this path before its newest version, as an earlier fetch tells: a download whose record
    // failed. Recorded as that version, it gives the change that brings the newest over it; null
    // when it is none such, or its record fails.
    std::unique_ptr<ChangeSyncItem> takeEarlierVersionHere(ChangeSyncItem &localChange,
                                                           const ChangeSyncItem &remoteChange);

    // Changes matched by path. `keepServerItem` as for duplicateConflictedFile.
    ChangeItemList handlePathConflict(ChangeSyncItem &localChange, const ChangeSyncItem &remoteChange,
                                      bool keepServerItem = true);
    ChangeItemList handleFirstSyncFilePathConflict(ChangeSyncItem &localChange, const ChangeSyncItem &remoteChange,
                                                   const std::vector<ChangeSyncItem *> &remoteChangesAtPath,
                                                   bool keepServerItem = true);
    bool isFirstSyncFileMultiPathConflict(const ChangeSyncItem &remoteChange,
                                          const std::vector<ChangeSyncItem *> &remoteChangesAtPath) const;
    // A file moved here keeps its server item unless `keepServerItem` is false (the item is gone,
    // or the server changed it too and that change is applied here).
    ChangeItemList duplicateConflictedFile(ChangeSyncItem &localChange, const ChangeSyncItem &remoteChange,
                                           bool keepServerItem = true);
    // A folder made here where the server moves one of the same name is that folder: what it
    // holds goes into the server's folder before the move, instead of two folders meeting there.
    static bool isNewFolderMetByServerMove(const ChangeSyncItem &localChange, const ChangeSyncItem &remoteChange);
    ChangeItemList mergeNewFolderIntoMovedServerFolder(ChangeSyncItem &localChange, const ChangeSyncItem &remoteChange,
                                                       const ChangeItemList &localChanges);
    // A folder moved or made here onto the path that a server folder takes meanwhile yields: it
    // moves aside under a conflict name. Empty (nothing done) when changes below it or the disk
    // do not allow that.
    // The server's changes of items in that folder, placed below it by its move here, follow it.
    // With its server item deleted (serverDeletion), it goes up as a new folder.
    ChangeItemList moveLocalFolderAside(ChangeSyncItem &localChange, const ChangeSyncItem &remoteChange,
                                        const ChangeItemList &localChanges, const ChangeItemList &remoteChanges,
                                        const GuidMultimap<ChangeSyncItem> &remoteByGuid,
                                        ChangeSyncItem *serverDeletion);

    // Twins: the same item created on both sides at one path.
    static bool isTwinWeak(const ChangeSyncItem &localChange, const ChangeSyncItem &remoteChange);
    // Weak twins whose contents are known to be equal: only these are bound without a transfer.
    static bool isTwin(const ChangeSyncItem &localChange, const ChangeSyncItem &remoteChange);
    void mergeTwinFiles(ChangeSyncItem &localChange, const ChangeSyncItem &remoteChange);
    void mergeTwinFolders(ChangeSyncItem &localChange, const ChangeSyncItem &remoteChange);
    bool isMovedWatchFolder(const ChangeSyncItem &localChange) const;
    ChangeItemList handleMovedWatchFolder(ChangeSyncItem &localChange, const ChangeSyncItem &remoteChange);
    // Writes the pending twin records to the cache and removes their incoming entries.
    // The paths of twin folders whose records could not be written.
    std::vector<std::string> processTwins();
    void calculateChecksumForTwins(const std::vector<Corvane::OVSyncItemInfo *> &records);

    // Read-only shares.
    bool isModificationInReadOnlyFolder(const ChangeSyncItem &change) const;
    ChangeItemList handleModificatonInReadOnlyFolder(ChangeSyncItem &change);
    ChangeItemList handleModificatonOnReadOnlyItem(ChangeSyncItem &change);

    // The remote changes in list order, those at one path by the time the server got them.
    static std::vector<ChangeSyncItem *> inArrivalOrder(std::vector<ChangeSyncItem *> changes);

private:
    // Whether the cache records the folder below the path prefix.
    bool recordedBelow(const std::string &folderGuid, const std::string &prefix) const;
    // Counts a failed conflict move of a local item that is still at the path.
    void noteFailedConflictMove(const std::string &path);
    void noteNoConflictName(const ChangeSyncItem &localChange);
    // The paths of the folders deleted here that the server gained or changed something below, or
    // that hold a server item left out here, which this device never had to delete. Below a
    // folder `leaving` (server path -> path on disk) they are asked at the path on disk too.
    std::set<std::string> deletedFoldersWithNewServerContent(const ChangeItemList &localChanges,
                                                             const ChangeItemList &remoteChanges,
                                                             const CacheItemList &cacheItems,
                                                             const std::map<std::string, std::string> &leaving) const;
    // Old path -> path here of the folders moved here whose server item was deleted; with
    // `onDisk`, also old path -> where the scan found them, until the server's folder moves of
    // this refresh are made here.
    static std::map<std::string, std::string>
    foldersMovedHereAndDeletedThere(const ChangeItemList &localChanges, const GuidMultimap<ChangeSyncItem> &remoteByGuid,
                                    std::map<std::string, std::string> *onDisk = nullptr);
    // The remote pass of reconcile for one remote change.
    ChangeItemList reconcileRemoteChange(ChangeSyncItem &remoteChange, const GuidMultimap<ChangeSyncItem> &localByGuid,
                                         const GuidMultimap<ChangeSyncItem> &remoteByGuid,
                                         ChangeItemList &localChanges, ChangeItemList &remoteChanges);
    void removeFromIncomingStore(const ChangeSyncItem &remoteChange, Corvane::HistoryEvent::Operation operation);
    // The links on the disk below a folder left out for a name hidden here, which the scan never
    // enters, at their paths there (hidden ones too: the caller asks where they are shown).
    void addLinksShownAgain(const std::string &folder, std::vector<PathsHeldByLinks::Link> &links) const;
    // The folder whose record a record left out stands apart from, below a name the server gave
    // the folder before, which the folder's record never took (its move here waited for a change
    // made in it to be sent); none for most (`foldersByGuid`, made at the first record asked).
    static const CacheSyncItem *
    folderLeftBehind(const CacheSyncItem &record, const CacheItemList &cacheItems,
                     std::optional<std::unordered_map<std::string, const CacheSyncItem *>> &foldersByGuid);
    // Fetches a server item left out below a hidden folder name that this refresh's folder moves
    // give a shown path, or one left behind `folderLeftBehind` that this refresh moves it to.
    void fetchIfShownNow(const CacheSyncItem &record, const CacheSyncItem *folderLeftBehind,
                         const std::unordered_set<std::string> &changed, ChangeItemList &localChanges);
    // Fetches a server item recorded as left out for a hidden name that stands at a shown path in
    // a folder made here (or fetched with it in this pass, `fetchedFolders`): a refresh that ended
    // between making the folder and fetching what it holds left it so. So too one left behind
    // `folderLeftBehind`, into the folder where its record stands.
    void fetchIfLeftBehindShown(const CacheSyncItem &record, const CacheSyncItem *folderLeftBehind,
                                const std::unordered_set<std::string> &changed, const CacheItemList &cacheItems,
                                std::unordered_set<std::string> &fetchedFolders, ChangeItemList &localChanges);

    Corvane::FileSystemStoreInterface &m_cacheStore;
    EventSender &m_eventSender;
    Corvane::ExcludedItemsReport &m_excludedItemsReport;
    IncomingItemsStoreInterface &m_incomingItemsStore;
    std::unique_ptr<FileTypeFilter> m_fileTypeFilter;
    std::unique_ptr<FileSizeFilter> m_fileSizeFilter;
    std::unique_ptr<InvalidCharsFilter> m_invalidCharsFilter;
    // The names the scan hides here, asked of the server's items too.
    std::unique_ptr<ExcludedFilter> m_hiddenFiles;
    std::unique_ptr<ExcludedFilter> m_hiddenFolders;
    std::shared_ptr<SharedFolderHelper> m_sharedFolderHelper;
    std::vector<WatchFolder> m_watchFolders;
    std::string m_rootPath;
    std::vector<std::pair<std::unique_ptr<Corvane::OVSyncItemInfo>, int>> m_twinFiles;
    std::vector<std::pair<std::unique_ptr<Corvane::OVFolderItemInfo>, int>> m_twinFolders;
    bool m_reconcileNotificationsEnabled = false;
    std::vector<std::string> m_selectedFolders;
    std::map<std::string, std::string> m_keptMovedFolders;
    std::map<std::string, std::string> m_keptMovedFoldersOnDisk;
    std::size_t m_failedConflictMoves = 0;
    PathsHeldByLinks m_heldByLinks;
    bool m_leftForAnotherPass = false;
    mutable std::size_t m_nameMax = 0;
    // Old path -> new path of the folders this refresh moves, here or on the server; and of those
    // the server moves, which this side follows on the disk.
    std::map<std::string, std::string> m_movedThisRefresh;
    std::map<std::string, std::string> m_movedByTheServer;
    // Server items left out that fit now and are fetched in this refresh.
    std::set<std::string> m_fetchedAgain;
    // Guid -> the path the cache had and the one the server gives, of the server's items this
    // refresh's changes move or rename.
    std::map<std::string, std::pair<std::string, std::string>> m_serverMovesThisRefresh;
};

} // namespace Sync
