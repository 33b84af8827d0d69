#pragma once

#include "common/orvium/store/EItemInfoStatus.h"
#include "sync/propagation/PropagateAction.h"

#include <memory>

class EventSender;

namespace Corvane {
class FileSystemStoreInterface;
class OVMediaRequestManager;
} // namespace Corvane

namespace Sync {

// A file deleted here goes to the server's trash; its cache record goes with it.
class DeleteRemoteFileAction : public PropagateAction
{
public:
    DeleteRemoteFileAction(Corvane::FileSystemStoreInterface &store, EventSender &events,
                           std::unique_ptr<Corvane::OVMediaRequestManager> requestManager);
    ~DeleteRemoteFileAction() override;

    Corvane::OVRequestStatus propagate(const ChangeSyncItem &change) const override;

    // The answers after which the server no longer holds the file for us.
    static bool isGoneFromServer(Corvane::OVRequestStatus status);
    // The answers that say the server refused, as against those that leave the outcome unknown.
    static bool isRefusal(Corvane::OVRequestStatus status);

    bool markRecord(const ChangeSyncItem &change, Corvane::EItemInfoStatus status) const;
    void sendSyncItemEvent(const ChangeSyncItem &change) const;
    void sendHistoryEvent(const ChangeSyncItem &change) const;

private:
    Corvane::FileSystemStoreInterface &m_store;
    EventSender &m_events;
    std::unique_ptr<Corvane::OVMediaRequestManager> m_requestManager;
};

} // namespace Sync
