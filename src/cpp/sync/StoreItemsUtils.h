#pragma once

#include "common/event/HistoryEvent.h"
#include "common/orvium/DownloadOVSyncItem.h"
#include "common/orvium/OVRequestStatus.h"
#include "common/orvium/UploadOVSyncItem.h"

#include <memory>
#include <string>

class EventSender;

namespace Corvane {
class DefaultUploadProgressObserver;
class DownloadProgressObserver;
class FileInputStream;
class FileSystemStoreInterface;
class OutputStreamObserver;
class OVFolderItemInfo;
class OVSyncItemInfo;
class OVSyncableItem;
} // namespace Corvane

namespace Sync {

class ChangeSyncItem;
class LocalSyncItem;
class RemoteSyncItem;

// Which field of a cache record comes from where: the records written after transfers, merges
// and repairs, the request holders of the transfers, and the spool file of a download. An
// empty result means the inputs did not fit; the reason is in the log.
class StoreItemsUtils
{
public:
    // An item present on both sides: the server's record with the local identity and times.
    static std::unique_ptr<Corvane::OVFolderItemInfo> createFolderCacheItem(const LocalSyncItem &local,
                                                                            const RemoteSyncItem &remote);
    static std::unique_ptr<Corvane::OVSyncItemInfo> createFileCacheItem(const LocalSyncItem &local,
                                                                        const RemoteSyncItem &remote);
    // Keeps whatever checksum the server's record has.
    static std::unique_ptr<Corvane::OVSyncItemInfo> createFileCacheItemWithoutChecksum(const LocalSyncItem &local,
                                                                                       const RemoteSyncItem &remote);
    // Carries the cached record's id, so that it replaces that record.
    static std::unique_ptr<Corvane::OVSyncItemInfo> createFileCacheItemToUpdate(const LocalSyncItem &local,
                                                                                const RemoteSyncItem &remote,
                                                                                const Corvane::OVSyncableItem &cached);

    // A local item to send; no guid, id or status yet.
    static std::unique_ptr<Corvane::OVFolderItemInfo> createFolderCacheItemToUpload(const ChangeSyncItem &change);
    // withChecksum false leaves the digest to the caller (taken while the content goes out).
    static std::unique_ptr<Corvane::OVSyncItemInfo> createFileCacheItemToUpload(const ChangeSyncItem &change,
                                                                              bool withChecksum = true);

    static void updateFileCacheItemAfterUpload(Corvane::OVSyncItemInfo &cached, const Corvane::OVSyncItemInfo &server);
    // The fifth failure in a row makes the file local only.
    static void updateFileCacheItemAfterUploadError(Corvane::OVSyncItemInfo &cached);
    static void updateFileCacheItemAfterDisable(Corvane::OVSyncableItem &cached);
    // The item landed under another name than the server's (a conflict name): the record follows
    // the local item and says so (status 12).
    static void updateCacheItemStoredUnderAnotherName(Corvane::OVSyncableItem &record, const LocalSyncItem &local);

    // Null when the record names no local file or the file is not there.
    static std::unique_ptr<Corvane::FileInputStream> createInputStream(const Corvane::OVSyncableItem &record);
    // A holder without a stream when the file is gone: enough for a metadata-only upload.
    static std::unique_ptr<Corvane::UploadOVSyncItem> createUploadItem(const Corvane::OVSyncItemInfo &record);
    // Whether the item's file could be opened for its data. A file that cannot be read (or is
    // gone) is not announced to the server: the server would take the size of a version whose
    // data never comes, and no device could fetch the item after.
    static bool hasDataToSend(const Corvane::UploadOVSyncItem &item);
    // Null when the record gives no safe spool file name. The observer is not owned.
    static std::unique_ptr<Corvane::DownloadOVSyncItem> createDownloadItem(const Corvane::OVSyncItemInfo &record,
                                                                           Corvane::OutputStreamObserver *observer,
                                                                           const std::string &spoolFolder);
    // spool folder + "/" + guid + the name's extension (from its last "."). Empty when the guid
    // is not a decimal id or the extension would leave the spool folder: the server picks both.
    static std::string getSpoolItemPath(const Corvane::OVSyncableItem &record, const std::string &spoolFolder);

    // The record and the sender must outlive the observer.
    static std::unique_ptr<Corvane::DownloadProgressObserver> createDownloadProgressObserver(
        const Corvane::OVSyncItemInfo *record, EventSender &sender);
    static std::unique_ptr<Corvane::DefaultUploadProgressObserver> createUploadProgressObserver(
        Corvane::OVSyncItemInfo *record, EventSender &sender);

    // The change's parent guid, else the guid of the cached folder at its parent path.
    static std::string getParentGuid(const ChangeSyncItem &change, const Corvane::FileSystemStoreInterface &store);

    // uploadStatus: the file record's upload status; 1 for folders.
    static Corvane::HistoryEvent::Result convertStatusToActivityResult(Corvane::OVRequestStatus status,
                                                                       int uploadStatus);

    // Whether the server holds the content the file record describes: false for a file never
    // sent, still being sent (4), refused by the server (9) or held back by a folder limit (8).
    // A server deletion never removes such a file here: it is the only copy.
    static bool hasContentOnServer(const Corvane::OVSyncItemInfo &record);
};

} // namespace Sync
