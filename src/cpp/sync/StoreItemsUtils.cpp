/*
 * Builds and amends the cache records of synced items and opens the streams for their content.
 * Records for items present on both sides start as a clone of the server's record and take local
 * identity and times on top; records to upload start empty and are filled from the local scan, the
 * change and the cached record. An upload record is then wrapped with its input stream, and after
 * the transfer the server's answer or one more failure is written into it. Nothing is kept between
 * calls, and changed records are not saved here: that is left to the caller.
 */
#include "sync/StoreItemsUtils.h"

#include "common/http/DefaultUploadProgressObserver.h"
#include "common/http/DownloadProgressObserver.h"
#include "common/ioStream/FileInputStream.h"
#include "common/ioStream/FileOutputStream.h"
#include "common/orvium/codec/JsonCodecUtils.h"
#include "common/orvium/codec/OVContentType.h"
#include "common/orvium/store/FileSystemStoreInterface.h"
#include "common/orvium/store/OVFolderItemInfo.h"
#include "common/orvium/store/OVSyncItemInfo.h"
#include "common/utils/FileSystemOS.h"
#include "common/utils/Obfuscator.h"
#include "common/utils/PathUtils.h"
#include "sync/ChangeSyncItem.h"
#include "sync/DiskPath.h"
#include "sync/LocalScanner.h"

#include <easylogging++.h>

#include <cerrno>
#include <cstring>

namespace Sync {

namespace {

// The server's file record with the local identity and times; null (logged) when either side
// is no file.
std::unique_ptr<Corvane::OVSyncItemInfo> mergedFileRecord(const char *operation, const LocalSyncItem &local,
                                                          const RemoteSyncItem &remote, bool withChecksum)
{
    // Stays null for a folder, so the one check below covers a wrong remote type as well as a
    // missing record.
    const Corvane::OVSyncItemInfo *server = remote.isFile() ? remote.getFileStoreItem() : nullptr;
    if (!local.isFile() || !server) {
        LOG(ERROR) << operation << ": wrong items type";
        return nullptr;
    }
    // Works on a clone, so the remote item's own record stays as it was. Whatever is not set
    // below, such as the name, keeps the server's value.
    std::unique_ptr<Corvane::OVSyncItemInfo> record(server->clone());
    record->setLuid(local.getLuid());
    record->setCreationDateSecs(local.getCreationTime());
    // With its milliseconds: an edit later in the same second is told apart from this state.
    record->setModificationDate(local.getModificationTimeMs());
    record->setStatus(Corvane::ItemInSync);
    if (withChecksum)
        record->setChecksum(local.getChecksum());
    // Both tags become equal, which records that the local content is the version the server
    // reported.
    record->setLocalItemETag(record->getRemoteItemETag());
    // Derived from the server's name, which the clone still carries, and not from the local one.
    record->setContentType(Corvane::OVContentType::getContentType(record->getName()));
    return record;
}

// The change's local item when the change has one of the wanted type; null (logged) otherwise.
const LocalSyncItem *localItemToUpload(const char *operation, const ChangeSyncItem &change, ItemType type)
{
    const LocalSyncItem *local = change.getLocalSyncItem();
    if (!local) {
        LOG(ERROR) << operation << ": local item not set";
        return nullptr;
    }
    if (change.getType() != type) {
        LOG(ERROR) << operation << (type == Dir ? ": local item is not a folder" : ": local item is not a file");
        return nullptr;
    }
    return local;
}

} // namespace

std::unique_ptr<Corvane::OVFolderItemInfo> StoreItemsUtils::createFolderCacheItem(const LocalSyncItem &local,
                                                                                 const RemoteSyncItem &remote)
{
    const Corvane::OVFolderItemInfo *server = remote.isFolder() ? remote.getFolderStoreItem() : nullptr;
    if (!local.isFolder() || !server) {
        LOG(ERROR) << "createFolderCacheItem" << ": wrong items type";
        return nullptr;
    }
    std::unique_ptr<Corvane::OVFolderItemInfo> record(server->clone());
    // The folder record takes the local path along with the luid. Its times are whole seconds,
    // while a file's modification time keeps its milliseconds.
    record->setLocalItemPath(local.getPath());
    record->setLuid(local.getLuid());
    record->setCreationDateSecs(local.getCreationTime());
    record->setModificationDateSecs(local.getModificationTime());
    record->setStatus(Corvane::ItemInSync);
    return record;
}

std::unique_ptr<Corvane::OVSyncItemInfo> StoreItemsUtils::createFileCacheItem(const LocalSyncItem &local,
                                                                             const RemoteSyncItem &remote)
{
    return mergedFileRecord("createFileCacheItem", local, remote, true);
}

std::unique_ptr<Corvane::OVSyncItemInfo> StoreItemsUtils::createFileCacheItemWithoutChecksum(
    const LocalSyncItem &local, const RemoteSyncItem &remote)
{
    // With false the merge does not ask the local item for its checksum at all.
    return mergedFileRecord("createFileCacheItemWithoutChecksum", local, remote, false);
}

std::unique_ptr<Corvane::OVSyncItemInfo> StoreItemsUtils::createFileCacheItemToUpdate(
    const LocalSyncItem &local, const RemoteSyncItem &remote, const Corvane::OVSyncableItem &cached)
{
    std::unique_ptr<Corvane::OVSyncItemInfo> record = mergedFileRecord("createFileCacheItem", local, remote, true);
    // A failed merge stays null. Otherwise the id is replaced last, because the clone brought the
    // id of the server's record and not that of the cached one.
    if (record)
        record->setId(cached.getId());
    return record;
}

std::unique_ptr<Corvane::OVFolderItemInfo> StoreItemsUtils::createFolderCacheItemToUpload(
    const ChangeSyncItem &change)
{
    const LocalSyncItem *local = localItemToUpload("createFolderCacheItemToUpload", change, Dir);
    if (!local)
        return nullptr;
    auto record = std::make_unique<Corvane::OVFolderItemInfo>();
    record->setParentFolderGuid(change.getParentGuid());
    record->setName(local->getName());
    record->setModificationDateSecs(local->getModificationTime());
    record->setCreationDateSecs(local->getCreationTime());
    // The path comes from the change and not from the scan: the two differ once a folder above has
    // moved, and the luid lookup below depends on that difference.
    record->setLocalItemPath(change.getPath());
    // Scanned before the server's move of a folder above it, made earlier in this refresh, it
    // stands at its new path now, and another folder may stand where it was; a record without
    // its own luid is no longer known when it moves here.
    std::string luid;
    // An item scanned at /a/x whose change now says /b/x is scanned again at /b/x. Equal paths
    // need no second look at the disk.
    if (change.getPath() != local->getPath()) {
        const std::unique_ptr<LocalSyncItem> now = LocalScanner::scanItem(DiskPath::existing(change.getPath()));
        if (now && now->isFolder())
            luid = now->getLuid();
    }
    // Reached with an empty luid when the paths are equal, when nothing or no folder was found at
    // the new path, or when the new scan gave none. The scanned luid is then the best one known.
    if (luid.empty())
        luid = local->getLuid();
    record->setLuid(luid);
    // The folder type is taken from the cached record, as the local item is not a source for it; a
    // folder without a cached record keeps the default of the new record.
    if (const Corvane::OVFolderItemInfo *cached = change.getCacheFolderStoreItem())
        record->setFolderType(cached->getFolderType());
    return record;
}

std::unique_ptr<Corvane::OVSyncItemInfo> StoreItemsUtils::createFileCacheItemToUpload(const ChangeSyncItem &change,
                                                                                   bool withChecksum)
{
    const LocalSyncItem *local = localItemToUpload("createFileCacheItemToUpload", change, File);
    if (!local)
        return nullptr;
    auto record = std::make_unique<Corvane::OVSyncItemInfo>();
    record->setParentFolderGuid(change.getParentGuid());
    record->setName(local->getName());
    record->setLocalItemPath(change.getPath());
    record->setLuid(local->getLuid());
    record->setSize(local->getSize());
    if (withChecksum)
        record->setChecksum(local->getChecksum());
    record->setCreationDateSecs(local->getCreationTime());
    record->setModificationDate(local->getModificationTimeMs());
    record->setContentType(Corvane::OVContentType::getContentType(local->getName()));
    // The failure count has to survive the new record. Without it each attempt would lose the
    // earlier failures, and updateFileCacheItemAfterUploadError would not reach its limit.
    if (const Corvane::OVSyncItemInfo *cached = change.getCacheFileStoreItem())
        record->setNumUploadFailures(cached->getNumUploadFailures());
    return record;
}

void StoreItemsUtils::updateFileCacheItemAfterUpload(Corvane::OVSyncItemInfo &cached,
                                                     const Corvane::OVSyncItemInfo &server)
{
    // Only values that come from the server's answer are copied. Name, path, luid, checksum and
    // local times stay, since they describe the file that was sent.
    cached.setServerLastUpdate(server.getServerLastUpdate());
    cached.setStatus(Corvane::ItemInSync);
    cached.setUploadStatus(server.getUploadStatus());
    cached.setRemoteItemETag(server.getRemoteItemETag());
    cached.setRemoteItemUrl(server.getRemoteItemUrl());
    // Set from the server's new tag as well, so that both tags name the version just uploaded.
    cached.setLocalItemETag(server.getRemoteItemETag());
    cached.setServerUrl(server.getServerUrl());
    cached.setServerModificationDate(server.getServerModificationDate());
}

void StoreItemsUtils::updateFileCacheItemAfterUploadError(Corvane::OVSyncItemInfo &cached)
{
    // The count is read before it is raised: 3 going in stores 4 and ItemUploading, 4 going in
    // stores 5 and ItemLocalOnly. Under either status hasContentOnServer answers false, so the
    // file still counts as not held by the server.
    const int failures = cached.getNumUploadFailures();
    cached.setNumUploadFailures(failures + 1);
    cached.setStatus(failures == 4 ? Corvane::ItemLocalOnly : Corvane::ItemUploading);
}

void StoreItemsUtils::updateFileCacheItemAfterDisable(Corvane::OVSyncableItem &cached)
{
    // Without a luid the record is no longer tied to a file on disk by identity; its guid and path
    // stay as they were.
    cached.setLuid(std::string());
    cached.setStatus(Corvane::ItemDisabled);
}

void StoreItemsUtils::updateCacheItemStoredUnderAnotherName(Corvane::OVSyncableItem &record, const LocalSyncItem &local)
{
    // Name and path have to change together: createInputStream opens the file by the record's
    // path, and the old one would not lead to where the item landed.
    record.setName(local.getName());
    record.setLocalItemPath(local.getPath());
    record.setStatus(Corvane::ItemWrittenLocally);
}

std::unique_ptr<Corvane::FileInputStream> StoreItemsUtils::createInputStream(const Corvane::OVSyncableItem &record)
{
    const std::string path = DiskPath::existing(record.getLocalItemPath());
    if (path.empty()) {
        LOG(ERROR) << "createInputStream" << ": can't get local item path for input stream creation";
        return nullptr;
    }
    const Corvane::PathEntry entry = Corvane::FileSystemOS::readEntry(path, true);
    // Tested before the stream is made, so that callers get null for a file that is not there. The
    // error read with the entry goes into the log.
    if (entry.presence() != Corvane::PathEntry::Presence::Present) {
        const int error = entry.error;
        LOG(ERROR) << "createInputStream" << ": can't stat " << Obfuscator::filePath(path) << " : "
                   << std::strerror(error);
        return nullptr;
    }
    return std::make_unique<Corvane::FileInputStream>(path);
}

std::unique_ptr<Corvane::UploadOVSyncItem> StoreItemsUtils::createUploadItem(const Corvane::OVSyncItemInfo &record)
{
    std::unique_ptr<Corvane::FileInputStream> stream = createInputStream(record);
    if (!stream) {
        LOG(WARNING) << "createUploadItem"
                     << ": Creating an upload item without actual file associated, this is ok as long as we only "
                        "need to propagate metadata changes";
    }
    // A null stream is passed on as it is, and hasDataToSend tells such a holder apart. The holder
    // owns its own clone, so later changes to the caller's record do not reach it.
    return std::make_unique<Corvane::UploadOVSyncItem>(std::move(stream),
                                                       std::unique_ptr<Corvane::OVSyncItemInfo>(record.clone()));
}

bool StoreItemsUtils::hasDataToSend(const Corvane::UploadOVSyncItem &item)
{
    const Corvane::FileInputStream *stream = item.getStream();
    // The order matters: the pointer is tested before it is used, then the open handle, then the
    // size. A file of 0 bytes therefore answers false, just as a missing one does.
    return stream && stream->getStreamHandle() && stream->getTotalSize() > 0;
}

std::unique_ptr<Corvane::DownloadOVSyncItem> StoreItemsUtils::createDownloadItem(
    const Corvane::OVSyncItemInfo &record, Corvane::OutputStreamObserver *observer, const std::string &spoolFolder)
{
    const std::string spoolPath = getSpoolItemPath(record, spoolFolder);
    if (spoolPath.empty())
        return nullptr;
    auto stream = std::make_unique<Corvane::FileOutputStream>(spoolPath);
    // The stream is given a bare pointer, so the observer has to live as long as the stream in the
    // returned holder can report to it.
    stream->setObserver(observer);
    return std::make_unique<Corvane::DownloadOVSyncItem>(std::move(stream),
                                                         std::unique_ptr<Corvane::OVSyncItemInfo>(record.clone()));
}

std::string StoreItemsUtils::getSpoolItemPath(const Corvane::OVSyncableItem &record, const std::string &spoolFolder)
{
    const std::string guid = record.getGuid();
    const std::string name = record.getName();
    // The last dot decides: "a.tar.gz" gives ".gz", "notes" gives no extension, and ".profile"
    // gives the whole name.
    const size_t dot = name.rfind('.');
    const std::string extension = dot == std::string::npos ? std::string() : name.substr(dot);
    // Both parts end up in a disk path. A name like "a.b/c" would give the extension ".b/c" and so
    // another folder level, and a zero byte would end the path early in system calls.
    if (!Corvane::JsonCodecUtils::isDecimalId(guid) || extension.find('/') != std::string::npos
        || extension.find('\0') != std::string::npos) {
        LOG(ERROR) << "getSpoolItemPath" << ": no spool file for item " << Obfuscator::filePath(guid) << " named "
                   << Obfuscator::filePath(name);
        return std::string();
    }
    // Folder "/spool", guid "42" and name "a.tar.gz" give "/spool/42.gz". The guid keeps two items
    // of the same name apart.
    return spoolFolder + "/" + guid + extension;
}

std::unique_ptr<Corvane::DownloadProgressObserver> StoreItemsUtils::createDownloadProgressObserver(
    const Corvane::OVSyncItemInfo *record, EventSender &sender)
{
    return std::make_unique<Corvane::DownloadProgressObserver>(record, sender);
}

std::unique_ptr<Corvane::DefaultUploadProgressObserver> StoreItemsUtils::createUploadProgressObserver(
    Corvane::OVSyncItemInfo *record, EventSender &sender)
{
    return std::make_unique<Corvane::DefaultUploadProgressObserver>(record, sender);
}

std::string StoreItemsUtils::getParentGuid(const ChangeSyncItem &change, const Corvane::FileSystemStoreInterface &store)
{
    const std::string parentGuid = change.getParentGuid();
    // A folder the server replaced by one of its name during this refresh is known by its new
    // guid only: the old one names a trashed folder.
    if (!parentGuid.empty() && store.getFolderItemByGuid(parentGuid))
        return parentGuid;
    // The path still finds the parent when its guid has changed. If the store knows no folder
    // there either, the change's own guid is returned, known to the store or not, and it may be
    // empty.
    const std::string current = store.getFolderGuid(PathUtils::getParentPath(change.getPath()));
    return current.empty() ? parentGuid : current;
}

Corvane::HistoryEvent::Result StoreItemsUtils::convertStatusToActivityResult(Corvane::OVRequestStatus status,
                                                                            int uploadStatus)
{
    using Result = Corvane::HistoryEvent::Result;
    // The upload status is looked at only after a successful request; otherwise the request's own
    // status decides alone.
    switch (status) {
    case Corvane::Success:
        switch (uploadStatus) {
        case 0:
            return Result::Scanning;
        case 2:
        case 3:
            return Result::Illicit;
        case 4:
            return Result::Infected;
        case 5:
            return Result::NotValidated;
        // Folders, which come with 1, land here, as does any upload status without a case above.
        default:
            return Result::Succeeded;
        }
    // A download whose folder was moved counts as done, not as a failure.
    case Corvane::DownloadedFolderWasMoved:
        return Result::Succeeded;
    case Corvane::UnknownMediaException:
        return Result::Failed;
    case Corvane::FolderMaxCountReached:
        return Result::FolderMaxCountReached;
    case Corvane::FolderMaxNestingDepthReached:
        return Result::FolderMaxNestingDepthReached;
    // A request status without its own case is reported as OtherFailure, so a new one needs a case
    // here to show up as anything else.
    default:
        return Result::OtherFailure;
    }
}

bool StoreItemsUtils::hasContentOnServer(const Corvane::OVSyncItemInfo &record)
{
    const Corvane::EItemInfoStatus status = record.getStatus();
    // A guid alone is not enough, since a record can have one while its content is still being
    // sent. Other statuses, ItemDisabled and ItemWrittenLocally among them, count as held by the
    // server.
    return !record.getGuid().empty() && status != Corvane::ItemUploading && status != Corvane::ItemOutOfBounds &&
           status != Corvane::ItemLocalOnly;
}

} // namespace Sync
