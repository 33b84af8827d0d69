/*
 * Sends a local edit of a file to the server, as a metadata request followed, where needed, by the
 * data. upload() builds a new cache record, keeps the server's fields in it, and takes one of
 * three routes: metadata alone, metadata and content, or content continued from the byte the
 * server reports. On the two content routes the record is stored as ItemUploading before any data
 * goes. An item the server refuses as unknown is looked up again before it is sent as new, and an
 * upload that turns out to be complete is compared by content, the local file moving aside when
 * the two differ.
 */
#include "sync/propagation/UpdateRemoteFileAction.h"

#include "common/event/EventSender.h"
#include "common/event/HistoryEvent.h"
#include "common/event/NotificationCodes.h"
#include "common/http/DefaultUploadProgressObserver.h"
#include "common/ioStream/FileInputStream.h"
#include "common/orvium/OVMediaRequestManager.h"
#include "common/orvium/store/FileSystemStoreInterface.h"
#include "common/orvium/store/OVSyncItemInfo.h"
#include "common/utils/FileSystem.h"
#include "common/utils/Obfuscator.h"
#include "sync/CacheSyncItem.h"
#include "sync/ChangeSyncItem.h"
#include "sync/DiskPath.h"
#include "sync/LocalSyncItem.h"
#include "sync/QuotaHandler.h"
#include "sync/StoreItemsUtils.h"
#include "sync/SyncItemUtils.h"
#include "sync/SyncUtils.h"

#include <easylogging++.h>

namespace Sync {

namespace {

void logRemovedFromCache(const std::string &guid)
{
    LOG(INFO) << "Update on item with GUID: " << guid << " failed, remove item from cache"
              << ", so next time item will be uploaded from scratch";
}
} // namespace

void UpdateRemoteFileAction::logAction(const ChangeSyncItem &change) const
{
    LOG(INFO) << "Updating existing remote file: " << Obfuscator::filePath(change.getPath())
              << " GUID = " << change.getGuid();
}

Corvane::OVRequestStatus UpdateRemoteFileAction::upload(const ChangeSyncItem &change) const
{
    std::unique_ptr<Corvane::OVSyncItemInfo> record = StoreItemsUtils::createFileCacheItemToUpload(change);
    if (!record)
        return Corvane::InvalidParam;
    const std::string guid = change.getGuid();
    record->setGuid(guid);
    record->setId(change.getCacheId());
    record->setParentFolderGuid(StoreItemsUtils::getParentGuid(change, m_store));
    const Corvane::OVSyncItemInfo *cached = change.getCacheFileStoreItem();
    if (cached) {
        // The record replaces the cached one: what only the server gave stays until the server
        // answers again, or a description-only update would drop the content's tag.
        record->setServerLastUpdate(cached->getServerLastUpdate());
        record->setServerModificationDate(cached->getServerModificationDate());
        record->setUploadStatus(cached->getUploadStatus());
        record->setRemoteItemETag(cached->getRemoteItemETag());
        record->setLocalItemETag(cached->getLocalItemETag());
        record->setRemoteItemUrl(cached->getRemoteItemUrl());
        record->setServerUrl(cached->getServerUrl());
    }
    // The parent's guid is needed beyond the request itself: goneFromServer() looks the folder up
    // by it. An empty one therefore ends the upload before anything is sent.
    if (record->getParentFolderGuid().empty()) {
        LOG(ERROR) << "Item " << Obfuscator::filePath(change.getPath()) << " with GUID: " << guid
                   << " cannot be updated because parent GUID not set";
        return Corvane::InvalidParam;
    }
    if (!m_requestManager) {
        LOG(ERROR) << "upload" << ": no request manager";
        return Corvane::InternalError;
    }
    std::unique_ptr<Corvane::UploadOVSyncItem> holder = StoreItemsUtils::createUploadItem(*record);
    // The observer is given a bare pointer to the record, so that same record has to live through
    // sendData(). Declared after it, the observer is destroyed first.
    std::unique_ptr<Corvane::DefaultUploadProgressObserver> observer =
        StoreItemsUtils::createUploadProgressObserver(record.get(), m_events);

    const bool cachedPending = cached && int(cached->getStatus()) == 4;
    // Metadata alone is enough only if the content is equal, the item has a guid and the cached
    // status is not 4. A record with status 4 goes the data way even when size and checksum match,
    // since isResumeUpload() starts from that same status.
    bool metadataOnly = !isContentChanged(change) && !guid.empty() && !cachedPending;
    const bool resume = isResumeUpload(change);
    // Checked before the metadata request, so a file that cannot be read is not announced to the
    // server. A metadata-only update sends no content and skips the check.
    if (!metadataOnly && !StoreItemsUtils::hasDataToSend(*holder)) {
        LOG(ERROR) << "Cannot read item: " << Obfuscator::filePath(change.getPath()) << " with GUID: " << guid
                   << "; try to upload during next sync";
        return Corvane::InvalidParam;
    }
    long serverTime = 0;
    // A resumed upload sends no metadata here; restartUpload() does it later if the server turns
    // out not to know the upload.
    if (!resume) {
        Corvane::OVRequestStatus status = m_requestManager->uploadItemMetaData(holder.get(), &serverTime, metadataOnly);
        if (status == Corvane::ErrorRetrievingMediaItem) {
            // The status is reused for the answer: Success leads to a second request as a new
            // item, ErrorRetrievingMediaItem falls through to the removal below, and any other
            // value is returned with the stored record untouched.
            status = goneFromServer(guid, record->getParentFolderGuid());
            if (status == Corvane::Success) {
                // Trashed on another device, say: the file goes up as a new item of its folder.
                LOG(INFO) << "Item with GUID: " << guid << " is gone from the server, uploading the file as a new item";
                // These are cleared before the holder is built again, because it is made from the
                // record and would otherwise still carry the old item's guid.
                record->setGuid("");
                record->setRemoteItemETag("");
                record->setRemoteItemUrl("");
                record->setServerLastUpdate(0);
                record->setUploadStatus(Corvane::UploadStatus(0));
                holder = StoreItemsUtils::createUploadItem(*record);
                // A new item has no content on the server yet, so a change that began as
                // metadata-only must now go on to the data transfer instead of ending at the
                // metadata branch below.
                metadataOnly = false;
                // The data check is repeated because a metadata-only change skipped the first one.
                // An unreadable file ends as ErrorRetrievingMediaItem, which removes the record.
                status = StoreItemsUtils::hasDataToSend(*holder)
                             ? m_requestManager->uploadItemMetaData(holder.get(), &serverTime, false)
                             : Corvane::ErrorRetrievingMediaItem;
            }
        }
        // The edit has not reached the server: the refresh must not say it did.
        if (status == Corvane::ErrorRetrievingMediaItem) {
            logRemovedFromCache(guid);
            m_store.removeFile(record.get());
            return status;
        }
        if (status != Corvane::Success)
            return status;
        // The metadata route ends here, ahead of the quota check and the transfer, which matter
        // only when content is sent.
        if (metadataOnly) {
            record->setStatus(Corvane::ItemInSync);
            m_store.updateFile(record.get());
            sendHistoryEvent(*record, Corvane::Success);
            return performPostActionDisable(*record);
        }
    }

    // The guid is read back from the holder, which was built again if the file went up as a new
    // item. The local guid keeps the old value for the rest of the method.
    record->setGuid(holder->getItem()->getGuid());
    record->setStatus(Corvane::ItemUploading);
    // Stored before any data goes, so a transfer cut short leaves a record with the guid it was
    // using. If the write fails, no data is sent.
    if (!m_store.updateFile(record.get())) {
        LOG(ERROR) << "Cannot update item in cache: " << Obfuscator::filePath(change.getPath()) << " with GUID: " << guid
                   << "; try to upload during next sync...";
        return Corvane::Success;
    }
    // This comes after the store write, so a file that does not fit stays recorded as
    // ItemUploading under its guid.
    if (!m_quotaHandler.fitsInTheCloud(change)) {
        LOG(ERROR) << "Cannot upload item: " << Obfuscator::filePath(change.getPath()) << " (size " << change.getSize()
                   << ") because it does not fit in the cloud";
        return Corvane::QuotaExceeded;
    }

    if (resume) {
        int64_t position = 0;
        const Corvane::OVRequestStatus status = getResumeUploadInfo(*holder, position);
        if (status == Corvane::UnknownMediaException) {
            // Sent whole in this refresh: nothing else would bring an unchanged file up again.
            LOG(INFO) << "Unable to resume upload, start from scratch";
            // The holder may be replaced in this call. On success control falls through to
            // sendData() with the stream position left alone, so the file is sent from its start.
            const Corvane::OVRequestStatus restart = restartUpload(*record, holder);
            if (restart != Corvane::Success)
                return restart;
        } else if (status != Corvane::Success) {
            return status;
        } else if (position >= change.getSize()) {
            // Reached when the server holds at least as many bytes as the file has: with size 1000
            // and last byte 999, position is 1000 and nothing is left to send. The count proves
            // nothing about the content, so the server's item is fetched and compared.
            Corvane::CacheItemsList items;
            const Corvane::OVRequestStatus lookup = m_requestManager->getMediaItemsFromId(items, {guid});
            // Only a successful lookup with exactly one item, and that one a file, gives a
            // non-null pointer. It is taken from the list, so it is used only while the list is in
            // scope.
            const Corvane::OVSyncItemInfo *held = lookup == Corvane::Success && items.size() == 1
                                                      ? dynamic_cast<const Corvane::OVSyncItemInfo *>(items.items()[0])
                                                      : nullptr;
            if (!held) {
                LOG(INFO) << "Unable to resume upload of fully uploaded item with GUID:" << guid
                          << ". Start from scratch next time";
                // isResumeUpload() compares the cached modification time with the file's, so a
                // time of 0 keeps a file with any other date from being taken for a continuation
                // again.
                record->setModificationDateSecs(0);
                record->setGuid("");
                m_store.updateFile(record.get());
                return Corvane::Success;
            }
            const LocalSyncItem *local = change.getLocalSyncItem();
            // Without a local item equality cannot be shown, and the case is handled as different
            // content, so neither version is dropped.
            if (!local || !SyncUtils::isSameContent(local->getChecksum(), held->getRemoteItemETag()))
                return keepBothVersions(change, *record);
            LOG(INFO) << "Trying to resume upload of fully uploaded item with GUID:" << guid << ". Mark it as remote";
            // The data had already arrived, so what remains is the bookkeeping: the record, the
            // quota and the history event, with no transfer and no started or ended event.
            StoreItemsUtils::updateFileCacheItemAfterUpload(*record, *held);
            m_store.updateFile(record.get());
            m_quotaHandler.updateQuotaWithItem(change);
            sendHistoryEvent(*record, Corvane::Success);
            return Corvane::Success;
        } else {
            LOG(INFO) << "Resume upload of item " << Obfuscator::filePath(record->getName()) << " (from byte "
                      << position << " to byte " << record->getSize() << ")";
            // Passes over what the server already has: position 500 skips bytes 0 to 499.
            if (Corvane::FileInputStream *stream = holder->getStream())
                stream->setPosition(position);
        }
    }

    sendSyncItemEvent(*record, Corvane::UploadStartedEvent);
    // Two results come back from sendData(): the returned status, which goes to the caller, and
    // dataStatus, which decides on the removal, the history result and the post action.
    Corvane::OVRequestStatus dataStatus = Corvane::Success;
    const Corvane::OVRequestStatus status = sendData(change, *record, *holder, observer.get(), true, dataStatus);
    if (dataStatus == Corvane::ErrorRetrievingMediaItem) {
        logRemovedFromCache(guid);
        m_store.removeFile(record.get());
        return dataStatus;
    }
    sendSyncItemEvent(*record, Corvane::UploadEndedEvent);
    // A network error is put in the history even when the returned status says something else; the
    // caller still gets the returned status.
    sendHistoryEvent(*record, dataStatus == Corvane::NetworkError ? dataStatus : status);
    // The post action needs dataStatus to be Success and both statuses in the record to be 1; its
    // result then replaces the one from sendData().
    if (dataStatus == Corvane::Success && int(record->getUploadStatus()) == 1 && int(record->getStatus()) == 1)
        return performPostActionDisable(*record);
    return status;
}

Corvane::OVRequestStatus UpdateRemoteFileAction::goneFromServer(const std::string &guid,
                                                                 const std::string &parentGuid) const
{
    // Asked again rather than taken from the refusal: a new item beside one the server still
    // holds would be a second copy, and one in a trashed folder would go with it.
    Corvane::CacheItemsList items;
    Corvane::OVRequestStatus status = m_requestManager->getMediaItemsFromId(items, {guid});
    // Only a lookup that succeeded and came back empty counts as absence. A failed one is passed
    // up, so no new item is made on the strength of it.
    if (status != Corvane::Success)
        return status;
    if (!items.empty()) {
        LOG(ERROR) << "Item with GUID: " << guid << " refused as unknown while the server holds it";
        return Corvane::GenericError;
    }
    Corvane::CacheItemsList folders;
    status = m_requestManager->getFolderItemsFromId(folders, {parentGuid});
    if (status != Corvane::Success)
        return status;
    return folders.empty() ? Corvane::ErrorRetrievingMediaItem : Corvane::Success;
}

Corvane::OVRequestStatus UpdateRemoteFileAction::restartUpload(Corvane::OVSyncItemInfo &record,
                                                               std::unique_ptr<Corvane::UploadOVSyncItem> &holder) const
{
    long serverTime = 0;
    Corvane::OVRequestStatus status = m_requestManager->uploadItemMetaData(holder.get(), &serverTime, false);
    if (status == Corvane::ErrorRetrievingMediaItem) {
        logRemovedFromCache(record.getGuid());
        record.setGuid("");
        // The holder is replaced through the reference, so upload() goes on with the new one. The
        // old holder is destroyed here, and pointers taken from it must not be used afterwards.
        holder = StoreItemsUtils::createUploadItem(record);
        // Tried once more only; a second refusal is returned to the caller like any other error.
        status = m_requestManager->uploadItemMetaData(holder.get(), &serverTime, false);
    }
    if (status != Corvane::Success)
        return status;
    record.setGuid(holder->getItem()->getGuid());
    // upload() stored the record before the restart, with the guid of that moment, so it is
    // written again with the current one. A failed write is logged and the upload goes on.
    if (!m_store.updateFile(&record))
        LOG(ERROR) << "Cannot update item in cache: " << Obfuscator::filePath(record.getLocalItemPath())
                   << " with GUID: " << record.getGuid();
    return Corvane::Success;
}

void UpdateRemoteFileAction::sendHistoryEvent(const Corvane::OVSyncItemInfo &record,
                                              Corvane::OVRequestStatus status) const
{
    Corvane::HistoryEvent event(record.getGuid(), record.getLocalItemPath(), Corvane::HistoryEvent::RemoteUpdate);
    // The upload status is read from the record at the time of the call, so callers bring the
    // record up to date first.
    event.setResult(StoreItemsUtils::convertStatusToActivityResult(status, int(record.getUploadStatus())));
    m_events.fireHistoryEvent(event);
}

bool UpdateRemoteFileAction::isContentChanged(const ChangeSyncItem &change) const
{
    const CacheSyncItem *cached = change.getCacheItem();
    const LocalSyncItem *local = change.getLocalSyncItem();
    if (!cached || !local) {
        LOG(ERROR) << "isContentChanged" << ": wrong input parameters";
        return true;
    }
    // A different size settles the question without asking for the checksum.
    if (cached->getSize() != local->getSize())
        return true;
    // An empty digest (a record without one, a file that cannot be read) proves nothing: taken
    // as equal, the new content would never be sent.
    const std::string checksum = local->getChecksum();
    return checksum.empty() || checksum != cached->getChecksum();
}

Corvane::OVRequestStatus UpdateRemoteFileAction::keepBothVersions(const ChangeSyncItem &change,
                                                                  Corvane::OVSyncItemInfo &record) const
{
    // The server holds a whole file of this size under this guid that is not this content:
    // another device's version. This one moves aside and is sent as a new file next refresh;
    // the server's is fetched to the path.
    const std::string path = change.getPath();
    const std::string conflictPath = SyncUtils::generateNameForConflictItem(change, SyncUtils::takenInCache(m_store));
    LOG(INFO) << "Item with GUID: " << change.getGuid() << " holds another content on the server; keeping "
              << Obfuscator::filePath(path) << " as " << Obfuscator::filePath(conflictPath);
    const std::string onDisk = DiskPath::existing(path);
    const std::string conflictOnDisk = DiskPath::forNew(conflictPath);
    // The conditions run left to right, so the rename is tried only with a non-empty conflict name
    // and the guard's consent for both paths.
    if (conflictPath.empty() || !m_guard.mayChange(onDisk, "keepBothVersions")
        || !m_guard.mayChange(conflictOnDisk, "keepBothVersions")
        || !Corvane::FileSystem::renameFile(onDisk, conflictOnDisk)) {
        LOG(ERROR) << "Unable to move conflicted local file: " << Obfuscator::filePath(path) << " --> "
                   << Obfuscator::filePath(conflictPath) << "; try again next sync";
        // Gone since the scan, it is met as it is next refresh; still there, the move failed.
        return Corvane::FileSystem::exists(onDisk) ? Corvane::GenericError : Corvane::Success;
    }
    // Set only after the rename: marked earlier, the record would ask for the server's version at
    // a path that still holds the local edit.
    record.setStatus(Corvane::ItemToDownload);
    if (!m_store.updateFile(&record))
        LOG(ERROR) << "Cannot update item in cache: " << Obfuscator::filePath(path) << " with GUID: " << change.getGuid();
    return Corvane::Success;
}

bool UpdateRemoteFileAction::isResumeUpload(const ChangeSyncItem &change) const
{
    // For example, a 1000-byte file cached with status 4 is resumed if its time, size and place
    // are unchanged; at 1001 bytes it goes through the metadata request again.
    const Corvane::OVSyncItemInfo *cached = change.getCacheFileStoreItem();
    const LocalSyncItem *local = change.getLocalSyncItem();
    // An edit within the second the upload started from is no continuation of it. Nor is a file
    // moved or renamed since (a conflict name among them): only the full request carries its new
    // place to the server, which would go on naming it as before.
    return cached && local && int(cached->getStatus()) == 4
           && local->hasModificationTime(change.getCacheItem()->getModificationTimeMs())
           && cached->getSize() == local->getSize() && !SyncItemUtils::isLocallyMoved(change);
}

Corvane::OVRequestStatus UpdateRemoteFileAction::getResumeUploadInfo(Corvane::UploadOVSyncItem &holder,
                                                                     int64_t &position) const
{
    int64_t last = 0;
    const Corvane::OVRequestStatus status = m_requestManager->getItemResumeInfo(&holder, &last);
    // The server's answer is the index of the last byte it holds, so 499 gives 500 as the next one
    // to send. The position is set on failure too, and callers must look at the status before
    // using it.
    position = last + 1;
    return status;
}

} // namespace Sync
