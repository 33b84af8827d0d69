#pragma once

#include "common/orvium/store/UploadStatus.h"
#include "sync/propagation/PropagateAction.h"

class EventSender;

namespace Corvane {
class FileSystemStoreInterface;
}

namespace Sync {

class IncomingItemsStoreInterface;

// The server only reports a new upload status for a file: the cached record takes it, with the
// server's dates and download URL, and nothing is downloaded. Never fails towards the driver.
class UpdateCacheUploadStatusAction : public PropagateAction
{
public:
    UpdateCacheUploadStatusAction(Corvane::FileSystemStoreInterface &store, EventSender &events,
                                  IncomingItemsStoreInterface &incomingStore);

    Corvane::OVRequestStatus propagate(const ChangeSyncItem &change) const override;

    void sendHistoryEvent(const ChangeSyncItem &change, Corvane::UploadStatus uploadStatus) const;

private:
    Corvane::FileSystemStoreInterface &m_store;
    EventSender &m_events;
    IncomingItemsStoreInterface &m_incomingStore;
};

} // namespace Sync
