#pragma once

#include "sync/propagation/LocalTreeGuard.h"
#include "sync/propagation/PropagateAction.h"

#include <future>
#include <memory>
#include <string>

class EventSender;

namespace Corvane {
class FileSystemStoreInterface;
class OVMediaRequestManager;
class OVSyncItemInfo;
class UploadOVSyncItem;
class DefaultUploadProgressObserver;
} // namespace Corvane

namespace Sync {

class QuotaHandler;
class UploadBatch;

// A file new here goes to the server: its description first (which gives it a guid), then its
// content. With the disable flag (created inside a folder selective sync switched off) the local
// copy goes once the server has accepted the file.
class UploadFileAction : public PropagateAction
{
public:
    // rootFolder: the synchronised folder; a disabled file is removed only below it.
    UploadFileAction(Corvane::FileSystemStoreInterface &store, EventSender &events, QuotaHandler &quotaHandler,
                     std::unique_ptr<Corvane::OVMediaRequestManager> requestManager, bool disable,
                     const std::string &rootFolder);
    ~UploadFileAction() override;

    Corvane::OVRequestStatus propagate(const ChangeSyncItem &change) const override;

    virtual void logAction(const ChangeSyncItem &change) const;
    virtual Corvane::OVRequestStatus upload(const ChangeSyncItem &change) const;
    virtual void sendHistoryEvent(const Corvane::OVSyncItemInfo &record, Corvane::OVRequestStatus status) const;

    void sendSyncItemEvent(const Corvane::OVSyncItemInfo &record, int code) const;
    Corvane::OVRequestStatus performPostActionDisable(Corvane::OVSyncItemInfo &record) const;

    // A new file the server confirmed goes into this batch for its in-sync record (and its
    // end-of-upload events) instead of a transaction of its own; without one it is recorded at once.
    void setBatch(UploadBatch *batch) { m_batch = batch; }
    Corvane::FileSystemStoreInterface &store() const { return m_store; }

protected:
    // Sends the content and writes the outcome into the record and the cache. dataStatus gets
    // what the data request itself answered.
    Corvane::OVRequestStatus sendData(const ChangeSyncItem &change, Corvane::OVSyncItemInfo &record,
                                      Corvane::UploadOVSyncItem &holder, Corvane::DefaultUploadProgressObserver *observer,
                                      bool update, Corvane::OVRequestStatus &dataStatus) const;
    // sendData for a new file: a confirmed upload's in-sync record is left for the batch
    // (deferred set) instead of being stored here.
    Corvane::OVRequestStatus sendData(const ChangeSyncItem &change, Corvane::OVSyncItemInfo &record,
                                      Corvane::UploadOVSyncItem &holder, Corvane::DefaultUploadProgressObserver *observer,
                                      bool update, Corvane::OVRequestStatus &dataStatus, bool *deferred,
                                      std::future<std::string> *checksum = nullptr) const;

    // Where the records of this refresh's folder moves put the file; empty when they do not say.
    std::string pathAfterFolderMoves(const ChangeSyncItem &change) const;

    Corvane::FileSystemStoreInterface &m_store;
    EventSender &m_events;
    QuotaHandler &m_quotaHandler;
    std::unique_ptr<Corvane::OVMediaRequestManager> m_requestManager;
    bool m_disable = false;
    LocalTreeGuard m_guard;
    UploadBatch *m_batch = nullptr;
};

} // namespace Sync
