/*
 * Passes transport progress to a shared notification manager, which may be null; the source name
 * is kept but not sent along.
 */
#include "sync/EventSender.h"

#include "sync/SyncProcessNotificationManager.h"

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
    m_manager->postTransportInfo(dataSize, eventType, itemId, itemName);
    // True means a manager was there to take the event.
    return true;
}
