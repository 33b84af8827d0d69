#pragma once

#include "sync/propagation/LocalTreeGuard.h"
#include "sync/propagation/PropagateAction.h"

#include <string>

class EventSender;

namespace Corvane {
class FileSystemStoreInterface;
class OVSyncableItem;
} // namespace Corvane

namespace Sync {

class IncomingItemsStoreInterface;

// A folder new on the server, or one to fetch again, is created here; under a conflict name
// when something is in the way (status 60, the record then says 12).
class CreateLocalFolderAction : public PropagateAction
{
public:
    CreateLocalFolderAction(Corvane::FileSystemStoreInterface &store, EventSender &events,
                            IncomingItemsStoreInterface &incomingStore, const std::string &rootFolder);

    Corvane::OVRequestStatus propagate(const ChangeSyncItem &change) const override;

    void sendHistoryEvent(const Corvane::OVSyncableItem &record, Corvane::OVRequestStatus status) const;

private:
    Corvane::FileSystemStoreInterface &m_store;
    EventSender &m_events;
    IncomingItemsStoreInterface &m_incomingStore;
    LocalTreeGuard m_guard;
};

} // namespace Sync
