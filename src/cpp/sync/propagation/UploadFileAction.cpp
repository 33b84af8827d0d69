#include "sync/propagation/UploadFileAction.h"

#include "common/event/EventSender.h"
#include "common/event/HistoryEvent.h"
#include "common/event/NotificationCodes.h"
#include "common/http/DefaultUploadProgressObserver.h"
#include "common/orvium/OVMediaRequestManager.h"
#include "common/orvium/store/FileSystemStoreInterface.h"
#include "common/orvium/store/OVSyncItemInfo.h"
#include "common/utils/FileSystem.h"
#include "common/utils/Obfuscator.h"
#include "sync/ChangeSyncItem.h"
#include "sync/DiskPath.h"
#include "sync/FsStoreHelper.h"
#include "sync/LocalScanner.h"
#include "sync/LocalSyncItem.h"
#include "sync/QuotaHandler.h"
#include "sync/StoreItemsUtils.h"
#include "sync/propagation/UploadBatch.h"

#include <easylogging++.h>

#include <cerrno>
#include <cstring>
#include <future>

namespace Sync {

namespace {

// From this size on a new file's digest is taken on another thread while its content goes out,
// rather than by reading the whole file once more before the transfer.
const int64_t kChecksumAlongsideSize = 4 * 1024 * 1024;

} // namespace

UploadFileAction::UploadFileAction(Corvane::FileSystemStoreInterface &store, EventSender &events,
                                   QuotaHandler &quotaHandler,
                                   std::unique_ptr<Corvane::OVMediaRequestManager> requestManager, bool disable,
                                   const std::string &rootFolder)
    : m_store(store)
    , m_events(events)
    , m_quotaHandler(quotaHandler)
    , m_requestManager(std::move(requestManager))
    , m_disable(disable)
    , m_guard(rootFolder)
{
}

UploadFileAction::~UploadFileAction() = default;

Corvane::OVRequestStatus UploadFileAction::propagate(const ChangeSyncItem &change) const
{
    logAction(change);
    std::string path = change.getPath();
    std::unique_ptr<LocalSyncItem> now = LocalScanner::scanItem(path);
    if (!now) {
        // A folder moved earlier in this refresh may have taken the file along.
        const std::string moved = pathAfterFolderMoves(change);
        if (!moved.empty() && moved != path && (now = LocalScanner::scanItem(moved))) {
            LOG(INFO) << "Item moved with its folder: " << Obfuscator::filePath(path) << " --> "
                      << Obfuscator::filePath(moved);
            path = moved;
        }
    }
    if (!now) {
        LOG(WARNING) << "Cannot access item at path: " << Obfuscator::filePath(change.getPath())
                     << ", probably it was renamed or deleted";
        return Corvane::Success;
    }
    // Recorded here, the item would take the path from the record of a deletion still on its way
    // to the server, and that item would be fetched again beside it.
    if (const std::unique_ptr<Corvane::OVSyncItemInfo> held = m_store.getFileByPath(path);
        held && held->getStatus() == Corvane::ItemDeletionSent && held->getGuid() != change.getGuid()) {
        LOG(WARNING) << "Upload waits until the server has the deletion of the item recorded at "
                     << Obfuscator::filePath(path) << "; GUID = " << held->getGuid();
        return Corvane::GenericError;
    }
    const LocalSyncItem *seen = change.getLocalSyncItem();
    const bool sameAsSeen = seen && seen->getModificationTimeMs() == now->getModificationTimeMs()
                            && seen->getSize() == now->getSize();
    if (path == change.getPath() && sameAsSeen)
        return upload(change);
    if (seen && !sameAsSeen && now->isFile()) {
        // Written to since the scan: a program is still at it, and what went up now would be a
        // state it passes through. A later refresh finds it again, finished or not.
        LOG(INFO) << "Item " << Obfuscator::filePath(path) << " is still being written (size " << seen->getSize()
                  << " -> " << now->getSize() << " since the scan); left for a later refresh";
        noteLeftOut(m_events, change, Corvane::StillBeingWritten);
        return Corvane::Success;
    }
    LOG(INFO) << "Item was changed. Update change item with new local info";
    std::unique_ptr<ChangeSyncItem> fresh = change.clone();
    fresh->resetLocalItem(std::move(now));
    fresh->setNewPath(path);
    return upload(*fresh);
}

std::string UploadFileAction::pathAfterFolderMoves(const ChangeSyncItem &change) const
{
    const FsStoreHelper cache(m_store);
    if (!change.getGuid().empty())
        return cache.recordedPath(change.getGuid(), File, std::string());
    const std::string folder = cache.recordedPath(change.getParentGuid(), Dir, std::string());
    const std::string path = change.getPath();
    const size_t slash = path.rfind('/');
    return folder.empty() || slash == std::string::npos ? std::string() : folder + path.substr(slash);
}

void UploadFileAction::logAction(const ChangeSyncItem &change) const
{
    LOG(INFO) << "Uploading file: " << Obfuscator::filePath(change.getPath()) << "; GUID = " << change.getGuid();
}

Corvane::OVRequestStatus UploadFileAction::upload(const ChangeSyncItem &change) const
{
    const LocalSyncItem *local = change.getLocalSyncItem();
    const bool checksumAlongside = local && !local->hasChecksum() && local->getSize() >= kChecksumAlongsideSize;
    std::unique_ptr<Corvane::OVSyncItemInfo> record =
        StoreItemsUtils::createFileCacheItemToUpload(change, !checksumAlongside);
    if (!record)
        return Corvane::InvalidParam;
    record->setParentFolderGuid(m_batch ? m_batch->parentGuid(change)
                                        : StoreItemsUtils::getParentGuid(change, m_store));
    if (record->getParentFolderGuid().empty()) {
        LOG(ERROR) << "Item " << Obfuscator::filePath(change.getPath()) << " with GUID: " << change.getGuid()
                   << " cannot be uploaded because parent GUID not set";
        return Corvane::InvalidParam;
    }
    if (!m_quotaHandler.fitsInTheCloud(change)) {
        LOG(ERROR) << "Cannot upload item: " << Obfuscator::filePath(change.getPath()) << " (size " << change.getSize()
                   << ") because it does not fit in the cloud";
        return Corvane::QuotaExceeded;
    }
    if (!m_requestManager) {
        LOG(ERROR) << "upload" << ": no request manager";
        return Corvane::InternalError;
    }
    std::unique_ptr<Corvane::UploadOVSyncItem> holder = StoreItemsUtils::createUploadItem(*record);
    if (!StoreItemsUtils::hasDataToSend(*holder)) {
        LOG(ERROR) << "Cannot read item: " << Obfuscator::filePath(change.getPath()) << "; try to upload during next sync";
        return Corvane::InvalidParam;
    }
    long serverTime = 0;
    Corvane::OVRequestStatus status = m_requestManager->uploadItemMetaData(holder.get(), &serverTime, false);
    if (status != Corvane::Success)
        return status;

    record->setGuid(holder->getItem()->getGuid());
    record->setStatus(Corvane::ItemUploading);
    if (!m_store.addFile(record.get())) {
        LOG(ERROR) << "Cannot add item to cache: " << Obfuscator::filePath(change.getPath())
                   << " with GUID: " << change.getGuid() << "; try to upload during next sync...";
        return Corvane::Success;
    }
    holder->getItem()->setId(record->getId());
    sendSyncItemEvent(*record, Corvane::UploadStartedEvent);

    std::unique_ptr<Corvane::DefaultUploadProgressObserver> observer =
        StoreItemsUtils::createUploadProgressObserver(record.get(), m_events);
    Corvane::OVRequestStatus dataStatus = Corvane::Success;
    bool deferred = false;
    std::future<std::string> checksum;
    if (checksumAlongside) {
        // The record stored as pending has no digest yet: a resumed upload compares none.
        checksum = std::async(std::launch::async, [path = local->getFileSystemPath()] {
            return Corvane::FileSystem::getFileChecksum(path);
        });
    }
    status = sendData(change, *record, *holder, observer.get(), false, dataStatus, m_batch ? &deferred : nullptr,
                      &checksum);
    observer.reset();
    holder.reset();
    if (deferred) {
        // Recorded in sync with the batch; the file's end-of-upload events follow the record.
        EventSender &events = m_events;
        m_batch->add(std::move(record), [&events](const Corvane::OVSyncItemInfo &stored, bool) {
            events.fireSyncItemEvent(stored.getGuid(), Corvane::UploadEndedEvent, stored.getName());
            Corvane::HistoryEvent event(stored.getGuid(), stored.getLocalItemPath(), Corvane::HistoryEvent::RemoteAdd);
            event.setResult(StoreItemsUtils::convertStatusToActivityResult(Corvane::Success,
                                                                           int(stored.getUploadStatus())));
            events.fireHistoryEvent(event);
        });
        return Corvane::Success;
    }

    sendSyncItemEvent(*record, Corvane::UploadEndedEvent);
    // A transfer cut off while the file was rewritten is retried, not reported as done.
    sendHistoryEvent(*record, dataStatus == Corvane::NetworkError ? dataStatus : status);
    if (dataStatus == Corvane::Success && int(record->getUploadStatus()) == 1 && int(record->getStatus()) == 1)
        return performPostActionDisable(*record);
    return status;
}

Corvane::OVRequestStatus UploadFileAction::sendData(const ChangeSyncItem &change, Corvane::OVSyncItemInfo &record,
                                                    Corvane::UploadOVSyncItem &holder,
                                                    Corvane::DefaultUploadProgressObserver *observer, bool update,
                                                    Corvane::OVRequestStatus &dataStatus) const
{
    return sendData(change, record, holder, observer, update, dataStatus, nullptr);
}

Corvane::OVRequestStatus UploadFileAction::sendData(const ChangeSyncItem &change, Corvane::OVSyncItemInfo &record,
                                                    Corvane::UploadOVSyncItem &holder,
                                                    Corvane::DefaultUploadProgressObserver *observer, bool update,
                                                    Corvane::OVRequestStatus &dataStatus, bool *deferred,
                                                    std::future<std::string> *checksum) const
{
    Corvane::OVSyncItemInfo server;
    long serverTime = 0;
    dataStatus = m_requestManager->uploadItemData(&holder, &serverTime, m_events, observer, &server);
    // Taken from the file as it is now: a file changed meanwhile is never recorded in sync below.
    if (checksum && checksum->valid())
        record.setChecksum(checksum->get());
    const int64_t startSize = record.getSize();
    const int64_t startTime = record.getModificationDateSecs();
    const LocalTreeGuard::Entry after = LocalTreeGuard::readEntry(DiskPath::existing(change.getPath()));
    const bool changedMeanwhile = !LocalTreeGuard::isUnchanged(after, startSize, startTime);

    Corvane::OVRequestStatus status = dataStatus;
    if (status == Corvane::NetworkError) {
        if (after.kind == LocalTreeGuard::Entry::File && after.modificationTime != startTime) {
            LOG(WARNING) << "Error (code " << status << ") uploading item "
                         << record.getGuid() << ": item modified during upload, retry it later";
            // What the server holds is not this file: the record stays pending with the time the
            // upload started from, so the next refresh sends the new content whole.
            m_store.updateFile(&record);
            noteLeftOut(m_events, change, Corvane::StillBeingWritten);
            return Corvane::Success;
        }
        return status;
    }
    if (status == Corvane::UnknownMediaException) {
        StoreItemsUtils::updateFileCacheItemAfterUploadError(record);
        m_store.updateFile(&record);
        return status;
    }
    if (status == Corvane::MediaUnsupported || status == Corvane::ConversionFailed) {
        record.setGuid("");
        record.setStatus(Corvane::ItemLocalOnly);
        m_store.updateFile(&record);
        return status;
    }
    if (status != Corvane::Success)
        return status;

    if (update || server.getServerLastUpdate() == 0)
        server.setServerLastUpdate(serverTime);
    if (changedMeanwhile) {
        // The server may hold a mix of the old and the new content: never recorded as in sync,
        // the record stays pending with the time the upload started from, and the file is sent
        // again. It names the version this upload made on the server, though, so that the next
        // refresh takes that change for its own, not for another device's edit to keep a copy of.
        // That version came from this disk: should the file here be left out and then go, its
        // going is the user's to send, as for any file left out after it synced.
        LOG(WARNING) << "Item " << record.getGuid() << " was modified during upload, it is sent again next time";
        record.setServerLastUpdate(server.getServerLastUpdate());
        record.setRemoteItemETag(server.getRemoteItemETag());
        record.setLocalItemETag(server.getRemoteItemETag());
        record.setRemoteItemUrl(server.getRemoteItemUrl());
        record.setServerUrl(server.getServerUrl());
        record.setServerModificationDate(server.getServerModificationDate());
        m_store.updateFile(&record);
        noteLeftOut(m_events, change, Corvane::StillBeingWritten);
        return Corvane::Success;
    }
    StoreItemsUtils::updateFileCacheItemAfterUpload(record, server);
    m_quotaHandler.updateQuotaWithItem(change);
    // A file whose local copy goes once the server has it is recorded before it goes.
    if (deferred && !m_disable)
        *deferred = true;
    else
        m_store.updateFile(&record);
    return Corvane::Success;
}

void UploadFileAction::sendHistoryEvent(const Corvane::OVSyncItemInfo &record, Corvane::OVRequestStatus status) const
{
    Corvane::HistoryEvent event(record.getGuid(), record.getLocalItemPath(), Corvane::HistoryEvent::RemoteAdd);
    event.setResult(StoreItemsUtils::convertStatusToActivityResult(status, int(record.getUploadStatus())));
    m_events.fireHistoryEvent(event);
}

void UploadFileAction::sendSyncItemEvent(const Corvane::OVSyncItemInfo &record, int code) const
{
    m_events.fireSyncItemEvent(record.getGuid(), code, record.getName());
}

Corvane::OVRequestStatus UploadFileAction::performPostActionDisable(Corvane::OVSyncItemInfo &record) const
{
    if (!m_disable)
        return Corvane::Success;
    const std::string path = record.getLocalItemPath();
    const std::string onDisk = DiskPath::existing(path);
    std::string failure;
    if (!m_guard.mayChange(onDisk, "performPostActionDisable")) {
        failure = "refused";
    } else if (!LocalTreeGuard::isUnchanged(LocalTreeGuard::readEntry(onDisk), record.getSize(),
                                            record.getModificationDateSecs())) {
        // Edited since it was sent: the only copy of the edit is here.
        failure = "the file changed since it was sent, kept";
    } else if (Corvane::FileSystem::unlinkFile(onDisk) != 0) {
        failure = strerror(errno);
    }
    if (!failure.empty()) {
        LOG(ERROR) << "Error removing disabled item " << Obfuscator::filePath(path) << " : " << failure;
        return Corvane::Success;
    }
    StoreItemsUtils::updateFileCacheItemAfterDisable(record);
    if (!m_store.updateFile(&record))
        LOG(ERROR) << "Error updating cache for disabled item: " << Obfuscator::filePath(path);
    Corvane::HistoryEvent event(record.getGuid(), path, Corvane::HistoryEvent::LocalDelete);
    event.setResult(Corvane::HistoryEvent::Succeeded);
    m_events.fireHistoryEvent(event);
    return Corvane::Success;
}

} // namespace Sync
