#pragma once

#include "sync/propagation/LocalTreeGuard.h"
#include "sync/propagation/PropagateAction.h"

#include <string>

class EventSender;

namespace Corvane {
class FileSystemStoreInterface;
}

namespace Sync {

class IncomingItemsStoreInterface;

// A file deleted on the server is removed here, unless the user changed it since the scan: then
// it stays, and without its cache record the next refresh sends it up again as a new file.
// Never fails towards the driver.
class DeleteLocalFileAction : public PropagateAction
{
public:
    DeleteLocalFileAction(Corvane::FileSystemStoreInterface &store, EventSender &events,
                          IncomingItemsStoreInterface &incomingStore, const std::string &rootFolder);

    Corvane::OVRequestStatus propagate(const ChangeSyncItem &change) const override;

    void sendSyncItemEvent(const ChangeSyncItem &change) const;
    void sendHistoryEvent(const ChangeSyncItem &change) const;

private:
    // Empty when the file is gone, else why it stays.
    std::string removeFile(const ChangeSyncItem &change) const;

    Corvane::FileSystemStoreInterface &m_store;
    EventSender &m_events;
    IncomingItemsStoreInterface &m_incomingStore;
    LocalTreeGuard m_guard;
};

} // namespace Sync
