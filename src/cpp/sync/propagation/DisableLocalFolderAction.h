#pragma once

#include "sync/propagation/LocalTreeGuard.h"
#include "sync/propagation/PropagateAction.h"

#include <string>

class EventSender;

namespace Corvane {
class FileSystemStoreInterface;
}

namespace Sync {

// Selective sync took a folder off this computer: the folder goes once nothing is left in it
// but the operating system's files and the folder metadata file, and the cache keeps it as
// present on the server only (status 13). Never fails towards the driver.
class DisableLocalFolderAction : public PropagateAction
{
public:
    DisableLocalFolderAction(Corvane::FileSystemStoreInterface &store, EventSender &events,
                             const std::string &rootFolder);

    Corvane::OVRequestStatus propagate(const ChangeSyncItem &change) const override;

    void sendHistoryEvent(const ChangeSyncItem &change) const;

private:
    Corvane::FileSystemStoreInterface &m_store;
    EventSender &m_events;
    LocalTreeGuard m_guard;
};

} // namespace Sync
