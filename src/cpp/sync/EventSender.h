#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace Corvane {
class SyncProcessNotificationManager;
}

// The one way in which the sync pipeline reports progress. Without a notification manager every
// event is dropped and the operation answers false.
class EventSender
{
public:
    EventSender(const std::string &sourceName, std::shared_ptr<Corvane::SyncProcessNotificationManager> manager);
    virtual ~EventSender();

    virtual bool fireTransportEvent(int64_t dataSize, int eventType, const std::string &itemId,
                                    const std::string &itemName);

protected:
    std::string m_sourceName;
    std::shared_ptr<Corvane::SyncProcessNotificationManager> m_manager;
};
