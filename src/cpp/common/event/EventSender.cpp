/*
 * Passes each event straight on to the notification manager, in the caller's thread, and
 * separately collects the items left out. The collection does not depend on the manager: items are
 * noted during the transfers and handed over in one go by takeItemsLeftOut. Only that list is
 * guarded by the mutex.
 */
#include "common/event/EventSender.h"

#include "common/event/SyncProcessNotificationManager.h"

#include <utility>

// The sender shares ownership, so the manager lives at least as long as the sender holds it.
EventSender::EventSender(const std::string &sourceName, std::shared_ptr<Corvane::SyncProcessNotificationManager> manager)
    : m_sourceName(sourceName)
    , m_manager(std::move(manager))
{
}

EventSender::~EventSender() = default;

bool EventSender::fireTransportEvent(int64_t dataSize, int eventType, const std::string &itemId,
                                     const std::string &itemName)
{
    if (!m_manager)
        return false;
    // True means that the manager was called, not that the event arrived anywhere: the post
    // operations return nothing.
    m_manager->postTransportInfo(dataSize, eventType, itemId, itemName);
    return true;
}

bool EventSender::fireSyncSourceEvent(int64_t value, int eventCode)
{
    if (!m_manager)
        return false;
    m_manager->postSyncSourceNotification(m_sourceName, value, eventCode);
    return true;
}

bool EventSender::fireSourceChangesEvent(const std::vector<std::string> &changes)
{
    if (!m_manager)
        return false;
    m_manager->postSyncProcessSourceChangesNotification(changes);
    return true;
}

bool EventSender::fireSyncItemEvent(const std::string &itemKey, int eventCode, const std::string &itemText)
{
    if (!m_manager)
        return false;
    m_manager->postSyncItemNotification(itemKey, eventCode, itemText);
    return true;
}

bool EventSender::fireHistoryEvent(const Corvane::HistoryEvent &event)
{
    if (!m_manager)
        return false;
    m_manager->postHistoryEvent(event);
    return true;
}

bool EventSender::fireSharedFolderMoveEvent()
{
    if (!m_manager)
        return false;
    // The reason has to be set, since a fresh record says InvalidChar; name, id and path stay
    // empty.
    Corvane::ExcludedItemInfo info;
    info.reason = Corvane::MovedSharedFolder;
    info.activityType = Corvane::ExcludedAdd;
    info.isFolder = true;
    m_manager->postSyncItemExcludedNotification(info);
    return true;
}

bool EventSender::fireReconcileEvent(int64_t first, int64_t second)
{
    if (!m_manager)
        return false;
    m_manager->postSyncProcessSourceReconcileNotification(m_sourceName, first, second);
    return true;
}

bool EventSender::fireGettingUpdatesEvent(int64_t processed, int64_t total)
{
    if (!m_manager)
        return false;
    m_manager->postSyncProcessSourceGettingUpdatesNotification(m_sourceName, processed, total);
    return true;
}

void EventSender::noteItemLeftOut(const Corvane::ExcludedItemInfo &info)
{
    const std::lock_guard<std::mutex> lock(m_leftOutMutex);
    // Nothing is merged here: an item noted twice is in the list twice.
    m_leftOut.push_back(info);
}

std::vector<Corvane::ExcludedItemInfo> EventSender::takeItemsLeftOut()
{
    const std::lock_guard<std::mutex> lock(m_leftOutMutex);
    // Moves the list out and leaves an empty one, so each noted item is handed over once. The
    // result is built before the lock is released, so an item noted meanwhile waits for the next
    // call.
    return std::exchange(m_leftOut, {});
}
