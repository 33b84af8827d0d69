// Changes found on both sides by guid: which side wins, what is settled in the cache at once, and
// how both versions of a file edited on both sides survive.
#include "sync/ReconcileChanges.h"

#include "common/event/EventSender.h"
#include "common/orvium/store/FileSystemStoreInterface.h"
#include "common/orvium/store/OVSyncItemInfo.h"
#include "common/utils/FileSystem.h"
#include "common/utils/Obfuscator.h"
#include "common/utils/PathUtils.h"
#include "sync/ChangeItemUtils.h"
#include "sync/DiskPath.h"
#include "sync/FsStoreHelper.h"
#include "sync/IncomingItemsStoreInterface.h"
#include "sync/LocalScanner.h"
#include "sync/StoreItemsUtils.h"
#include "sync/SyncUtils.h"
#include "sync/validation/Validation.h"

#include <easylogging++.h>

namespace Sync {

ReconcileChanges::ConflictRule ReconcileChanges::conflictRule(const ChangeSyncItem &localChange,
                                                              const ChangeSyncItem &remoteChange)
{
    if (localChange.isFile() && Validation::isUploadStatusUpdateOnly(remoteChange)
        && Validation::isFileUnderValidation(localChange))
        return ConflictRule::RemoteMetadataOnly;
    const ChangeType remote = remoteChange.getChangeType();
    const ChangeType local = localChange.getChangeType();
    if (remote == Deleted && local == Deleted)
        return ConflictRule::BothDeleted;
    if (remote == Deleted && local == Modified)
        return ConflictRule::RemoteDeletedLocalModified;
    if (remote == Modified && local == Deleted)
        return ConflictRule::RemoteModifiedLocalDeleted;
    if (remote == Modified && local == ReDownload)
        return ConflictRule::RemoteModifiedLocalRedownload;
    if (remote == Deleted && local == ReDownload)
        return ConflictRule::RemoteDeletedLocalRedownload;
    if (remote == Modified && local == Modified)
        return ConflictRule::BothModified;
    return ConflictRule::NotHandled;
}

ChangeItemList ReconcileChanges::handleConflict(ChangeSyncItem &localChange, const ChangeSyncItem &remoteChange)
{
    switch (conflictRule(localChange, remoteChange)) {
    case ConflictRule::RemoteMetadataOnly:
        return handleRemoteMetadataOnlyModificationConflict(localChange, remoteChange);
    case ConflictRule::BothDeleted:
        return handleBothDeletedConflict(localChange, remoteChange);
    case ConflictRule::RemoteDeletedLocalModified:
        return handleRemoteDeletedLocalModifiedConflict(localChange, remoteChange);
    case ConflictRule::RemoteModifiedLocalDeleted:
        return handleRemoteModifiedLocalDeleteConflict(localChange, remoteChange);
    case ConflictRule::RemoteModifiedLocalRedownload:
        return handleRemoteModifiedLocalRedownload(localChange, remoteChange);
    case ConflictRule::RemoteDeletedLocalRedownload:
        return handleRemoteDeleteLocalRedownload(localChange, remoteChange);
    case ConflictRule::BothModified:
        return handleModificationConflict(localChange, remoteChange);
    case ConflictRule::NotHandled:
        break;
    }
    LOG(ERROR) << "handleConflict" << "Not implemented conflict handling: Remote change - "
               << remoteChange.getChangeType() << "; local change - " << localChange.getChangeType();
    return ChangeItemList();
}

ChangeItemList ReconcileChanges::handleRemoteMetadataOnlyModificationConflict(ChangeSyncItem &localChange,
                                                                              const ChangeSyncItem &remoteChange)
{
    LOG(INFO) << "Item " << Obfuscator::filePath(localChange.getPath()) << " GUID = " << localChange.getGuid()
              << " has local update and remotely only metadata changed, proceed with local update only";
    localChange.setVisited(true);
    ChangeItemList result;
    result.addItem(localChange.clone());
    removeFromIncomingStore(remoteChange, Corvane::HistoryEvent::LocalDelete);
    return result;
}

ChangeItemList ReconcileChanges::handleBothDeletedConflict(ChangeSyncItem &localChange,
                                                           const ChangeSyncItem &remoteChange)
{
    LOG(INFO) << "Item with GUID: " << remoteChange.getGuid() << " was deleted locally and remotely: no action needed";
    localChange.setVisited(true);
    if (const Corvane::OVSyncableItem *record = localChange.getCacheStoreItem()) {
        const bool folder = localChange.isFolder();
        const bool removed = folder ? m_cacheStore.removeFolder(record) : m_cacheStore.removeFile(record);
        // A record the cache could not drop keeps the server's deletion in the incoming store for
        // the next refresh: dropped, the feed never names it again and the record stands for an
        // item the server no longer has (a new folder at its path would be taken for it).
        const std::string &guid = record->getGuid();
        if (!removed
            && (folder ? bool(m_cacheStore.getFolderItemByGuid(guid)) : bool(m_cacheStore.getFileItemByGuid(guid))))
            return ChangeItemList();
    }
    removeFromIncomingStore(remoteChange, Corvane::HistoryEvent::LocalDelete);
    return ChangeItemList();
}

ChangeItemList ReconcileChanges::handleRemoteDeletedLocalModifiedConflict(ChangeSyncItem &localChange,
                                                                          const ChangeSyncItem &remoteChange)
{
    LOG(INFO) << "Item with GUID: " << remoteChange.getGuid()
              << " was deleted remotely but locally modified: upload item as new one";
    localChange.setVisited(true);
    ChangeItemList result;
    const LocalSyncItem *local = localChange.getLocalSyncItem();
    auto upload = std::make_unique<ChangeSyncItem>(localChange.getType(),
                                                   local ? local->clone() : std::unique_ptr<LocalSyncItem>(),
                                                   std::unique_ptr<CacheSyncItem>());
    upload->setChangeDesc({Created, Local});
    // Where this refresh's folder moves take it, not where the scan found it.
    ChangeItemUtils::followPath(*upload, localChange);
    result.addItem(std::move(upload));
    forgetDeletedItem(remoteChange);
    return result;
}

ChangeItemList ReconcileChanges::handleDeletedEditMeetingNewServerFile(ChangeSyncItem &localChange,
                                                                      const ChangeSyncItem &remoteChange,
                                                                      ChangeSyncItem &newServerFile)
{
    LOG(INFO) << "Item with GUID: " << remoteChange.getGuid()
              << " was deleted remotely but locally modified, and GUID: " << newServerFile.getGuid()
              << " took its path: upload item as new one under a conflict name";
    ChangeItemList result = duplicateConflictedFile(localChange, newServerFile, false);
    if (result.empty())
        return result;
    localChange.setVisited(true);
    newServerFile.setVisited(true);
    forgetDeletedItem(remoteChange);
    return result;
}

ChangeItemList ReconcileChanges::handleMovedHereAndOnTheServer(ChangeSyncItem &localDeletion, ChangeSyncItem &createdHere,
                                                              const ChangeSyncItem &remoteChange)
{
    localDeletion.setVisited(true);
    createdHere.setVisited(true);
    if (remoteChange.isFolder()) {
        // The server's move is made here by taking the folder found in place.
        LOG(INFO) << "Folder with GUID: " << remoteChange.getGuid() << " was moved here and on the server to "
                  << Obfuscator::filePath(remoteChange.getPath());
        ChangeItemList result;
        result.addItem(remoteChange.clone());
        return result;
    }
    std::unique_ptr<ChangeSyncItem> edit =
        ChangeItemUtils::createItem(Modified, createdHere.getLocalSyncItem(), localDeletion.getCacheItem());
    if (!edit)
        return ChangeItemList();
    edit->setParentGuid(remoteChange.getParentGuid());
    // The file is sent from where this refresh's folder moves take it, not where the scan found it.
    ChangeItemUtils::followPath(*edit, createdHere);
    const Corvane::OVSyncItemInfo *cached = localDeletion.getCacheFileStoreItem();
    const Corvane::OVSyncItemInfo *server = remoteChange.getRemoteFileStoreItem();
    const std::string etag = server ? server->getRemoteItemETag() : std::string();
    if (!cached || etag.empty() || etag != cached->getRemoteItemETag()) {
        LOG(INFO) << "Item with GUID: " << remoteChange.getGuid() << " was moved here and on the server to "
                  << Obfuscator::filePath(remoteChange.getPath()) << ", and edited on both sides";
        return handleFileModificationConflict(*edit, remoteChange);
    }
    LOG(INFO) << "Item with GUID: " << remoteChange.getGuid() << " was moved here and on the server to "
              << Obfuscator::filePath(remoteChange.getPath()) << "; the edit made here is its new version";
    if (const RemoteSyncItem *remote = remoteChange.getRemoteItem())
        m_incomingItemsStore.removeItem(*remote);
    ChangeItemList result;
    result.addItem(std::move(edit));
    return result;
}

ChangeItemList ReconcileChanges::handleDeletedBelowKeptMovedFolder(const ChangeSyncItem &remoteChange,
                                                                  const std::string &newPath,
                                                                  const std::string &pathOnDisk)
{
    forgetDeletedItem(remoteChange);
    ChangeItemList result;
    std::unique_ptr<LocalSyncItem> scanned = LocalScanner::scanItem(newPath);
    // A server move of a folder above it, made later in this refresh, takes it to that path.
    if (!scanned && !pathOnDisk.empty() && pathOnDisk != newPath)
        scanned = LocalScanner::scanItem(pathOnDisk);
    if (!scanned)
        return result;
    LOG(INFO) << "Item with GUID: " << remoteChange.getGuid()
              << " was deleted remotely with a folder moved here: upload item as new one from "
              << Obfuscator::filePath(newPath);
    std::unique_ptr<ChangeSyncItem> upload = ChangeItemUtils::createItem(Created, scanned.get(), nullptr);
    if (upload) {
        if (upload->getPath() != newPath)
            upload->setNewPath(newPath);
        result.addItem(std::move(upload));
    }
    return result;
}

void ReconcileChanges::recordAtKeptMovedFolder(const ChangeSyncItem &remoteChange)
{
    const Corvane::OVSyncableItem *record = remoteChange.getCacheStoreItem();
    const CacheSyncItem *cached = remoteChange.getCacheItem();
    if (!record || !cached)
        return;
    const std::string was = cached->getPath();
    const std::string here = pathAfterFolderMoves(was, m_keptMovedFolders);
    const std::string onDisk = here.empty() ? here : DiskPath::existing(here);
    if (here.empty()
        || (remoteChange.isFolder() ? !Corvane::FileSystem::dirExists(onDisk) : !Corvane::FileSystem::fileExists(onDisk)))
        return;
    std::unique_ptr<Corvane::OVSyncableItem> moved(record->clone());
    moved->setLocalItemPath(here);
    const bool written = remoteChange.isFolder()
                             ? m_cacheStore.updateFolder(moved.get())
                                   && FsStoreHelper(m_cacheStore).updateChildrenWithParentPath(was, here)
                             : m_cacheStore.updateFile(moved.get());
    if (written)
        LOG(INFO) << "Item with GUID: " << remoteChange.getGuid() << " moved on the server is taken from "
                  << Obfuscator::filePath(here) << ", where its folder was moved here";
    else
        LOG(ERROR) << "Cannot record item with GUID: " << remoteChange.getGuid() << " at "
                   << Obfuscator::filePath(here);
}

void ReconcileChanges::forgetDeletedItem(const ChangeSyncItem &remoteChange)
{
    const Corvane::OVSyncableItem *record = remoteChange.getCacheStoreItem();
    const bool removed = record
        && (remoteChange.isFolder() ? m_cacheStore.removeFolder(record) : m_cacheStore.removeFile(record));
    if (removed)
        removeDeletedItemFromHistory(remoteChange);
    else
        LOG(ERROR) << "Error removing item with GUID: " << remoteChange.getGuid() << " from local store";
}

namespace {

ChangeItemList remoteWins(ChangeSyncItem &localChange, const ChangeSyncItem &remoteChange, const char *text)
{
    LOG(INFO) << "Item with GUID: " << remoteChange.getGuid() << text;
    localChange.setVisited(true);
    ChangeItemList result;
    result.addItem(remoteChange.clone());
    return result;
}

} // namespace

ChangeItemList ReconcileChanges::handleRemoteModifiedLocalDeleteConflict(ChangeSyncItem &localChange,
                                                                         const ChangeSyncItem &remoteChange)
{
    // Nothing of the file changed on the server: there is nothing to restore, and restored as
    // such the deletion would be neither carried out nor undone.
    if (localChange.isFile() && isMetadataUpdateOnly(remoteChange))
        return handleRemoteMetadataOnlyModificationConflict(localChange, remoteChange);
    return remoteWins(localChange, remoteChange, " was deleted locally but remotely has an update: restore item");
}

ChangeItemList ReconcileChanges::handleRemoteModifiedLocalRedownload(ChangeSyncItem &localChange,
                                                                     const ChangeSyncItem &remoteChange)
{
    // A file still to come that is not here comes down as the server now has it, wherever that
    // is: taken as an update, a rename or a description change alone (new content is downloaded
    // either way) would leave it missing.
    const CacheSyncItem *cached = localChange.getCacheItem();
    const Corvane::OVSyncItemInfo *cachedRecord = localChange.getCacheFileStoreItem();
    const Corvane::OVSyncItemInfo *server = remoteChange.getRemoteFileStoreItem();
    const bool sameContent =
        cachedRecord && server && cachedRecord->getRemoteItemETag() == server->getRemoteItemETag();
    if (localChange.isFile() && cached && sameContent
        && !Corvane::FileSystem::exists(DiskPath::existing(cached->getPath()))) {
        LOG(INFO) << "Item with GUID: " << remoteChange.getGuid()
                  << " was scheduled to redownload locally and remotely has an update: download the update";
        localChange.setVisited(true);
        std::unique_ptr<ChangeSyncItem> download = remoteChange.clone();
        download->setChangeDesc({ReDownload, Local});
        ChangeItemList result;
        result.addItem(std::move(download));
        return result;
    }
    return remoteWins(localChange, remoteChange,
                      " was scheduled to redownload locally but remotely has an update: use remote item");
}

ChangeItemList ReconcileChanges::handleRemoteDeleteLocalRedownload(ChangeSyncItem &localChange,
                                                                   const ChangeSyncItem &remoteChange)
{
    return remoteWins(localChange, remoteChange,
                      " was scheduled to redownload locally but remotely was deleted: just remove");
}

ChangeItemList ReconcileChanges::handleModificationConflict(ChangeSyncItem &localChange,
                                                            const ChangeSyncItem &remoteChange)
{
    if (!localChange.isFile()) {
        LOG(ERROR) << "handleModificationConflict" << "Not implemented conflict handling: Remote change - "
                   << remoteChange.getChangeType() << "; local change - " << localChange.getChangeType();
        return ChangeItemList();
    }
    if (isMetadataUpdateOnly(remoteChange))
        return handleRemoteMetadataOnlyModificationConflict(localChange, remoteChange);
    if (isUntouchedUnderANameOfItsOwn(localChange, remoteChange)) {
        // The local change is only the name this device gave the file; the server renamed or
        // edited it since. Taking the server's side keeps one copy: taken for an edit, the file
        // would be sent again as a new one, its old content beside the server's.
        LOG(INFO) << "Item " << Obfuscator::filePath(localChange.getPath()) << " GUID = " << localChange.getGuid()
                  << " stored here under a name of its own, untouched since, changed on the server; taking the "
                     "server's version of "
                  << Obfuscator::filePath(remoteChange.getPath());
        localChange.setVisited(true);
        ChangeItemList result;
        result.addItem(remoteChange.clone());
        return result;
    }
    if (isSameMoveOnBothSides(localChange, remoteChange)) {
        // Kept aside as a conflict, the one file would stand twice at its new place.
        takeSameMoveOnBothSides(localChange, remoteChange);
        return ChangeItemList();
    }
    if (isMovedUntouchedWhereTheServerMovedIt(localChange, remoteChange) && recordMoveHere(localChange, remoteChange)) {
        // Only the server edited it: its version comes in place of the unedited file.
        LOG(INFO) << "Item " << Obfuscator::filePath(localChange.getPath()) << " GUID = " << localChange.getGuid()
                  << " was moved here and on the server to the same place, edited on the server only";
        localChange.setVisited(true);
        ChangeItemList result;
        result.addItem(remoteChange.clone());
        return result;
    }
    if (isResumeUploadConflict(localChange, remoteChange)) {
        LOG(INFO) << "File was uploaded update the cache: " << localChange << " remote: " << remoteChange;
        mergeResumeUploadDuplicate(localChange, remoteChange);
        return ChangeItemList();
    }
    // Named aside, the one content would stand twice, once under a conflict name.
    if (isSameEditOnBothSides(localChange, remoteChange) && takeSameEditOnBothSides(localChange, remoteChange))
        return ChangeItemList();
    return handleFileModificationConflict(localChange, remoteChange);
}

bool ReconcileChanges::isSameEditOnBothSides(const ChangeSyncItem &localChange, const ChangeSyncItem &remoteChange)
{
    if (!localChange.isFile() || localChange.getChangeType() != Modified || remoteChange.getChangeType() != Modified
        || localChange.getPath() != remoteChange.getPath())
        return false;
    const LocalSyncItem *local = localChange.getLocalSyncItem();
    const Corvane::OVSyncItemInfo *server = remoteChange.getRemoteFileStoreItem();
    return local && server && localChange.getCacheFileStoreItem() && local->getSize() == server->getSize()
        && SyncUtils::isSameContent(local->getChecksum(), server->getRemoteItemETag());
}

bool ReconcileChanges::takeSameEditOnBothSides(ChangeSyncItem &localChange, const ChangeSyncItem &remoteChange)
{
    const LocalSyncItem *local = localChange.getLocalSyncItem();
    const RemoteSyncItem *remote = remoteChange.getRemoteItem();
    const Corvane::OVSyncItemInfo *cached = localChange.getCacheFileStoreItem();
    std::unique_ptr<Corvane::OVSyncItemInfo> record =
        local && remote && cached ? StoreItemsUtils::createFileCacheItemToUpdate(*local, *remote, *cached) : nullptr;
    if (!record)
        return false;
    LOG(INFO) << "Item " << Obfuscator::filePath(localChange.getPath()) << " GUID = " << localChange.getGuid()
              << " holds here what the server's new version holds: recorded as in sync";
    localChange.setVisited(true);
    record->setLocalItemPath(localChange.getPath());
    // The incoming entry goes only with the record that takes it in; else both meet again.
    if (m_cacheStore.updateFile(record.get()))
        m_incomingItemsStore.removeItem(*remote);
    else
        LOG(ERROR) << "Cannot record GUID: " << localChange.getGuid() << " as in sync; try again next sync";
    return true;
}

bool ReconcileChanges::isMetadataUpdateOnly(const ChangeSyncItem &remoteChange)
{
    if (remoteChange.getChangeDesc() != ChangeDescription{Modified, Remote} || !remoteChange.isFile())
        return false;
    const Corvane::OVSyncItemInfo *cached = remoteChange.getCacheFileStoreItem();
    const Corvane::OVSyncItemInfo *remote = remoteChange.getRemoteFileStoreItem();
    if (!cached || !remote)
        return false;
    // Two missing ETags say nothing about the content: taken as equal, the local edit would be
    // uploaded over a server version nobody has seen here.
    const std::string etag = remote->getRemoteItemETag();
    return !etag.empty() && etag == cached->getRemoteItemETag()
        && remote->getParentFolderGuid() == cached->getParentFolderGuid() && remote->getName() == cached->getName();
}

bool ReconcileChanges::isUntouchedUnderANameOfItsOwn(const ChangeSyncItem &localChange,
                                                     const ChangeSyncItem &remoteChange)
{
    const CacheSyncItem *cache = localChange.getCacheItem();
    const LocalSyncItem *local = localChange.getLocalSyncItem();
    if (!cache || !local || !localChange.getCacheFileStoreItem() || !remoteChange.getRemoteFileStoreItem()
        || cache->getStatus() != Corvane::ItemWrittenLocally)
        return false;
    return local->getSize() == cache->getSize() && local->hasModificationTime(cache->getModificationTimeMs());
}

bool ReconcileChanges::isResumeUploadConflict(const ChangeSyncItem &localChange, const ChangeSyncItem &remoteChange)
{
    if (localChange.getChangeType() != Modified || remoteChange.getChangeType() != Modified)
        return false;
    const Corvane::OVSyncableItem *record = localChange.getCacheStoreItem();
    const LocalSyncItem *local = localChange.getLocalSyncItem();
    if (!record || !local || record->getStatus() != Corvane::ItemUploading)
        return false;
    // A server file of the same size is this upload only when it holds this content; another
    // device's version of that size is a conflict.
    const Corvane::OVSyncItemInfo *server = remoteChange.getRemoteFileStoreItem();
    return record->getModificationDateSecs() == local->getModificationTime() && record->getSize() == local->getSize()
        && remoteChange.getSize() == localChange.getSize() && localChange.getPath() == remoteChange.getPath()
        && server && SyncUtils::isSameContent(local->getChecksum(), server->getRemoteItemETag());
}

void ReconcileChanges::mergeResumeUploadDuplicate(ChangeSyncItem &localChange, const ChangeSyncItem &remoteChange)
{
    const Corvane::OVSyncItemInfo *cached = localChange.getCacheFileStoreItem();
    const Corvane::OVSyncItemInfo *server = remoteChange.getRemoteFileStoreItem();
    if (!cached || !server)
        return;
    localChange.setVisited(true);
    std::unique_ptr<Corvane::OVSyncItemInfo> record(cached->clone());
    StoreItemsUtils::updateFileCacheItemAfterUpload(*record, *server);
    // Unrecorded, the server's copy stays incoming and is merged next refresh: dropped, the record
    // would wait as an upload under way that the feed never names again.
    if (!m_cacheStore.updateFile(record.get())) {
        LOG(ERROR) << "mergeResumeUploadDuplicate" << ": the cache did not take the uploaded file GUID "
                   << cached->getGuid() << ", left for the next refresh";
        return;
    }
    m_incomingItemsStore.removeItem(*remoteChange.getRemoteItem());
    sendHistoryEvent(*cached, Corvane::HistoryEvent::RemoteAdd, File);
}

bool ReconcileChanges::isSameMoveOnBothSides(const ChangeSyncItem &localChange, const ChangeSyncItem &remoteChange)
{
    if (!localChange.isFile() || localChange.getChangeType() != Modified || remoteChange.getChangeType() != Modified
        || localChange.getPath() != remoteChange.getPath())
        return false;
    const CacheSyncItem *cache = localChange.getCacheItem();
    const LocalSyncItem *local = localChange.getLocalSyncItem();
    const Corvane::OVSyncItemInfo *cached = localChange.getCacheFileStoreItem();
    const Corvane::OVSyncItemInfo *server = remoteChange.getRemoteFileStoreItem();
    if (!cache || !local || !cached || !server || cache->getPath() == localChange.getPath())
        return false;
    const std::string etag = server->getRemoteItemETag();
    if (etag.empty() || local->getSize() != server->getSize())
        return false;
    const bool untouchedHere =
        local->getSize() == cache->getSize() && local->hasModificationTime(cache->getModificationTimeMs());
    return (untouchedHere && etag == cached->getRemoteItemETag()) || SyncUtils::isSameContent(local->getChecksum(), etag);
}

void ReconcileChanges::takeSameMoveOnBothSides(ChangeSyncItem &localChange, const ChangeSyncItem &remoteChange)
{
    LOG(INFO) << "Item " << Obfuscator::filePath(localChange.getPath()) << " GUID = " << localChange.getGuid()
              << " was moved here and on the server to the same place";
    localChange.setVisited(true);
    const LocalSyncItem *local = localChange.getLocalSyncItem();
    const RemoteSyncItem *remote = remoteChange.getRemoteItem();
    const Corvane::OVSyncItemInfo *cached = localChange.getCacheFileStoreItem();
    std::unique_ptr<Corvane::OVSyncItemInfo> record =
        local && remote ? StoreItemsUtils::createFileCacheItemWithoutChecksum(*local, *remote) : nullptr;
    if (!record || !cached)
        return;
    record->setId(cached->getId());
    record->setChecksum(cached->getChecksum());
    record->setLocalItemPath(localChange.getPath());
    // The incoming entry goes only with the record that takes it in; else both meet again.
    if (m_cacheStore.updateFile(record.get()))
        m_incomingItemsStore.removeItem(*remote);
    else
        LOG(ERROR) << "Cannot record the move of GUID: " << localChange.getGuid() << "; try again next sync";
}

bool ReconcileChanges::isMovedUntouchedWhereTheServerMovedIt(const ChangeSyncItem &localChange,
                                                            const ChangeSyncItem &remoteChange)
{
    if (!localChange.isFile() || localChange.getChangeType() != Modified || remoteChange.getChangeType() != Modified
        || localChange.getPath() != remoteChange.getPath())
        return false;
    const CacheSyncItem *cache = localChange.getCacheItem();
    const LocalSyncItem *local = localChange.getLocalSyncItem();
    const Corvane::OVSyncItemInfo *record = localChange.getCacheFileStoreItem();
    if (!cache || !local || !record || cache->getPath() == localChange.getPath())
        return false;
    // A record of an upload cut short holds an edit the server never got.
    const Corvane::EItemInfoStatus status = record->getStatus();
    if (status == Corvane::ItemUploading || status == Corvane::ItemWrittenLocally)
        return false;
    return local->getSize() == cache->getSize() && local->hasModificationTime(cache->getModificationTimeMs());
}

bool ReconcileChanges::recordMoveHere(const ChangeSyncItem &localChange, const ChangeSyncItem &remoteChange)
{
    const Corvane::OVSyncItemInfo *cached = localChange.getCacheFileStoreItem();
    const Corvane::OVSyncableItem *remote = remoteChange.getRemoteStoreItem();
    if (!cached || !remote)
        return false;
    // The version stays the one this side has, so the server's edit still reads as new.
    std::unique_ptr<Corvane::OVSyncItemInfo> record(cached->clone());
    record->setLocalItemPath(localChange.getPath());
    record->setName(remote->getName());
    record->setParentFolderGuid(remoteChange.getParentGuid());
    if (m_cacheStore.updateFile(record.get()))
        return true;
    LOG(ERROR) << "Cannot record the move of GUID: " << localChange.getGuid() << "; try again next sync";
    return false;
}

ChangeItemList ReconcileChanges::handleFileModificationConflict(ChangeSyncItem &localChange,
                                                                const ChangeSyncItem &remoteChange)
{
    localChange.setVisited(true);
    ChangeItemList result;
    const std::string localPath = localChange.getPath();
    const std::string remotePath = remoteChange.getPath();
    if (localPath != remotePath) {
        LOG(INFO) << "File GUID: " << localChange.getGuid()
                  << " has modification conflict, and different path local: " << Obfuscator::filePath(localPath)
                  << "; remote: " << Obfuscator::filePath(remotePath) << "; consider local as new one";
        // The guid stays with the server's item and the local file becomes a new one. The record
        // follows the server's item at once, to be downloaded again there: left at the local
        // path, it would take the local file for an edit of this guid once an action below
        // fails, and send it over the server's newer version.
        if (const Corvane::OVSyncItemInfo *cached = localChange.getCacheFileStoreItem()) {
            std::unique_ptr<Corvane::OVSyncItemInfo> record(cached->clone());
            record->setLocalItemPath(remotePath);
            record->setName(remoteChange.getName());
            if (const Corvane::OVSyncableItem *server = remoteChange.getRemoteStoreItem())
                record->setParentFolderGuid(server->getParentFolderGuid());
            record->setStatus(Corvane::ItemToDownload);
            if (!m_cacheStore.updateFile(record.get())) {
                LOG(ERROR) << "Cannot move record of GUID: " << localChange.getGuid() << " to "
                           << Obfuscator::filePath(remotePath) << "; try again next sync";
                return result;
            }
        }
        std::unique_ptr<ChangeSyncItem> download = remoteChange.clone();
        download->setChangeDesc({ReDownload, Local});
        result.addItem(std::move(download));
        std::unique_ptr<ChangeSyncItem> created =
            ChangeItemUtils::createItem(Created, localChange.getLocalSyncItem(), nullptr);
        // Under a folder the server moved, the file goes up from where that move puts it.
        if (created && created->getPath() != localPath)
            created->setNewPath(localPath);
        result.addItem(std::move(created));
        return result;
    }

    LOG(INFO) << "File GUID: " << localChange.getGuid() << " has modification conflict: "
              << Obfuscator::filePath(localPath) << "; try to move local file";
    // Under a folder the server moved, the path is already where the file will be once that move
    // is carried out here; until then the file is still where the scan found it. It gets its
    // conflict name there and goes along with its folder.
    const LocalSyncItem *local = localChange.getLocalSyncItem();
    const std::string diskPath = local ? local->getPath() : localPath;
    const std::string conflictPath = local ? SyncUtils::generateNameForConflictItem(
                                                 localChange.getName(), diskPath, local->getModificationTime(),
                                                 SyncUtils::takenInCache(m_cacheStore))
                                           : std::string();
    // The server version is downloaded to the file's path only once the local version is safe
    // under the conflict name: a failed rename must not be mistaken for a free path.
    if (local && conflictPath.empty()) {
        noteNoConflictName(localChange);
        return result;
    }
    std::unique_ptr<LocalSyncItem> moved;
    if (!conflictPath.empty()
        && Corvane::FileSystem::renameFile(DiskPath::existing(diskPath), DiskPath::forNew(conflictPath)))
        moved = LocalScanner::scanItem(conflictPath);
    if (!moved) {
        LOG(ERROR) << "Unable to move conflicted local file: " << Obfuscator::filePath(diskPath) << " --> "
                   << Obfuscator::filePath(conflictPath) << "; try again next sync";
        noteFailedConflictMove(diskPath);
        return result;
    }
    LOG(INFO) << "Local conflicted file was successfully moved: " << Obfuscator::filePath(diskPath) << " --> "
              << Obfuscator::filePath(conflictPath);
    std::unique_ptr<ChangeSyncItem> download = remoteChange.clone();
    download->setChangeDesc({ReDownload, Local});
    result.addItem(std::move(download));
    std::unique_ptr<ChangeSyncItem> upload = ChangeItemUtils::createItem(Created, moved.get(), nullptr);
    if (upload && diskPath != localPath)
        upload->setNewPath(PathUtils::getParentPath(localPath) + "/" + moved->getName());
    result.addItem(std::move(upload));
    if (const Corvane::OVSyncableItem *record = remoteChange.getRemoteStoreItem()) {
        // The balloon names the copy that holds the local version.
        Corvane::HistoryEvent event(record->getGuid(), record->getLocalItemPath(), Corvane::HistoryEvent::FileConflict);
        event.setResult(Corvane::HistoryEvent::Succeeded);
        event.setCopyPath(PathUtils::getParentPath(localPath) + "/" + moved->getName());
        m_eventSender.fireHistoryEvent(event);
    }
    return result;
}

} // namespace Sync
