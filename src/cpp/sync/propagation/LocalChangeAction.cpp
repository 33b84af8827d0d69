/*
 * Stores references to the cache, events and incoming list, which must outlive the action; the
 * guard keeps its own root path.
 */
#include "sync/propagation/LocalChangeAction.h"

namespace Sync {

LocalChangeAction::LocalChangeAction(Corvane::FileSystemStoreInterface &store, EventSender &events,
                                     IncomingItemsStoreInterface &incomingStore, const std::string &rootFolder)
    : m_store(store)
    , m_events(events)
    , m_incomingStore(incomingStore)
    , m_guard(rootFolder)
{
}

} // namespace Sync
