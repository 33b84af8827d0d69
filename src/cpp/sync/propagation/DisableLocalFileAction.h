#pragma once

#include "sync/propagation/LocalTreeGuard.h"
#include "sync/propagation/PropagateAction.h"

#include <string>

class EventSender;

namespace Corvane {
class FileSystemStoreInterface;
}

namespace Sync {

// Selective sync took a file off this computer: the local copy goes, the cache keeps the file
// as present on the server only (status 13). A copy changed since the scan stays and keeps its
// record, so that the next refresh sends the change up first. Never fails towards the driver.
class DisableLocalFileAction : public PropagateAction
{
public:
    DisableLocalFileAction(Corvane::FileSystemStoreInterface &store, EventSender &events, const std::string &rootFolder);

    Corvane::OVRequestStatus propagate(const ChangeSyncItem &change) const override;

    void sendHistoryEvent(const ChangeSyncItem &change) const;

private:
    Corvane::FileSystemStoreInterface &m_store;
    EventSender &m_events;
    LocalTreeGuard m_guard;
};

} // namespace Sync
