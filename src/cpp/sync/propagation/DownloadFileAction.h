#pragma once

#include "sync/propagation/LocalTreeGuard.h"
#include "sync/propagation/PropagateAction.h"
#include "sync/SyncUtils.h"

#include "common/event/HistoryEvent.h"

#include <memory>
#include <string>

class EventSender;

namespace Corvane {
class FileSystemStoreInterface;
class OVMediaRequestManager;
class OVSyncItemInfo;
} // namespace Corvane

namespace Sync {

class DownloadBatch;
class IncomingItemsStoreInterface;
class QuotaHandler;

// A file new or changed on the server comes here: its content is received into a spool file,
// which is moved into place only once it has the item's size; a rename on the server alone is
// applied with a local rename. Received files wait in a batch (the caller's, else one of the
// action's own, finished before propagate returns) to be flushed, placed and recorded together.
class DownloadFileAction : public PropagateAction
{
public:
    // rootFolder: the synchronised folder; nothing outside it is written, moved or removed.
    DownloadFileAction(Corvane::FileSystemStoreInterface &store, const std::string &spoolFolder, EventSender &events,
                       QuotaHandler &quotaHandler, IncomingItemsStoreInterface &incomingStore,
                       std::unique_ptr<Corvane::OVMediaRequestManager> requestManager, const std::string &rootFolder);
    ~DownloadFileAction() override;

    Corvane::OVRequestStatus propagate(const ChangeSyncItem &change) const override;

    // A batch the transfer loop shares between its downloads and finishes after the last.
    std::unique_ptr<DownloadBatch> newBatch() const;
    void setBatch(DownloadBatch *batch) { m_batch = batch; }

    Corvane::OVRequestStatus downloadNewItem(const ChangeSyncItem &change) const;
    bool isContentChanged(const ChangeSyncItem &change) const;
    Corvane::OVRequestStatus downloadItem(const ChangeSyncItem &change) const;
    static bool keepsANameOfItsOwn(const ChangeSyncItem &change, const Corvane::OVSyncItemInfo &cached);
    Corvane::OVRequestStatus moveItem(const ChangeSyncItem &change) const;
    void sendHistoryEvent(const ChangeSyncItem &change, Corvane::HistoryEvent::Operation operation,
                          Corvane::HistoryEvent::Result result) const;
    void sendSyncItemEvent(const std::string &guid, const std::string &name, int code) const;
    // Downloads with the record's link when it has one, else as updateItemInfoAndDownload;
    // lookedUp: whether the record was fetched again first.
    Corvane::OVRequestStatus downloadWithKnownLink(Corvane::OVSyncItemInfo &record, bool *lookedUp = nullptr) const;
    // Fetches the item's record again for a fresh download link, then downloads; downloads
    // nothing (Success, m_outdated set) when the server holds another version than the record's
    // by now: the change that made it is still to come, and bytes of the record's version left
    // in the spool file must not be continued with the new one's.
    Corvane::OVRequestStatus updateItemInfoAndDownload(Corvane::OVSyncItemInfo &record) const;
    bool checkDownloadedFileSize(const ChangeSyncItem &change) const;
    Corvane::OVRequestStatus performDownloadItem(Corvane::OVSyncItemInfo &record) const;

private:
    std::string spoolPath(const ChangeSyncItem &change) const;
    // Removes the spool file and the note of its version.
    void removeSpoolFile(const std::string &path) const;
    // Keeps the record's spool file only when it holds bytes of the record's version, and notes
    // that version for a new one; false when a spool file of another version stays.
    bool claimSpoolFile(const Corvane::OVSyncItemInfo &record) const;
    Corvane::OVRequestStatus propagateChange(const ChangeSyncItem &change) const;
    DownloadBatch &batch() const;
    // Names taken for a file placed here: in the cache, or by a file waiting in the batch.
    SyncUtils::NameTaken takenHere() const;
    // Two server items at one path keep it for the one the server got first, on every device: a
    // synchronised file here that came later moves to a name of its own, recorded so that the
    // server learns that name next refresh. One edited since its record stays where it is.
    void moveLaterArrivalAside(const ChangeSyncItem &change) const;
    // What stands at a file's place when it is fetched again: its own file, in the version
    // fetched or in the one its record names, or anything else.
    enum class FileAtOwnPlace { None, ThisVersion, RecordedVersion };
    FileAtOwnPlace fileAtOwnPlace(const ChangeSyncItem &change, const Corvane::OVSyncItemInfo *recordThere,
                                  const LocalTreeGuard::Entry &found, const std::string &spool) const;
    // The record of another server file left out here at the path a new file comes to goes.
    void dropExcludedRecordInTheWay(const ChangeSyncItem &change) const;
    // Something holds the item's path here and no other name fits beside it within the path
    // limit: the item is left out and told as a path too long, its spool file removed, its
    // incoming entry kept for the refresh after the path is freed or shortened.
    Corvane::OVRequestStatus leaveOutWithoutAName(const ChangeSyncItem &change, const std::string &spool) const;
    // The cache's record as it is now: the folder phase may have moved the file since the change
    // was built.
    std::unique_ptr<Corvane::OVSyncItemInfo> currentCacheRecord(const ChangeSyncItem &change) const;

    Corvane::FileSystemStoreInterface &m_store;
    const std::string m_spoolFolder;
    EventSender &m_events;
    QuotaHandler &m_quotaHandler;
    IncomingItemsStoreInterface &m_incomingStore;
    std::unique_ptr<Corvane::OVMediaRequestManager> m_requestManager;
    LocalTreeGuard m_guard;
    DownloadBatch *m_batch = nullptr;
    // The MD5 of the last download, taken as its bytes were written.
    mutable std::string m_receivedChecksum;
    // The size and tag of the server version last asked for: the spool file must hold that
    // version, whatever the change's (maybe cached) record says.
    mutable int64_t m_askedSize = -1;
    mutable std::string m_askedETag;
    mutable bool m_outdated = false;
    // Set by updateItemInfoAndDownload: the record names the file otherwise than the server,
    // which has not changed the item since it was recorded; the name is this side's own.
    mutable bool m_nameOwnHere = false;
    mutable std::string m_serverName;
    mutable std::unique_ptr<DownloadBatch> m_ownBatch;
};

} // namespace Sync
