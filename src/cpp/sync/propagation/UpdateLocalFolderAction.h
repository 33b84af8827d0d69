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

// A folder renamed or moved on the server is renamed or moved here, and the cached paths below
// it follow.
class UpdateLocalFolderAction : public PropagateAction
{
public:
    UpdateLocalFolderAction(Corvane::FileSystemStoreInterface &store, EventSender &events,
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
