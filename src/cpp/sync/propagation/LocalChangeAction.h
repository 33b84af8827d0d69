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

// What the actions that change the sync folder here hold: the cache, the history events, the
// list of incoming items, and the guard that keeps them inside the sync folder.
class LocalChangeAction : public PropagateAction
{
public:
    LocalChangeAction(Corvane::FileSystemStoreInterface &store, EventSender &events,
                      IncomingItemsStoreInterface &incomingStore, const std::string &rootFolder);

protected:
    Corvane::FileSystemStoreInterface &m_store;
    EventSender &m_events;
    IncomingItemsStoreInterface &m_incomingStore;
    LocalTreeGuard m_guard;
};

} // namespace Sync
