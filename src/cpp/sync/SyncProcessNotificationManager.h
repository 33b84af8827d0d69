#pragma once

#include <cstdint>
#include <string>

namespace Corvane {

// Where the sync pipeline's progress goes: the engine writes each call as one message on its
// channel to the tray application.
class SyncProcessNotificationManager
{
public:
    virtual ~SyncProcessNotificationManager() = default;

    // A "TRANSPORT_STATUS" message: bytes so far, event code, item key and name.
    virtual void postTransportInfo(int64_t dataSize, int eventType, const std::string &itemId,
                                   const std::string &itemName) = 0;
};

} // namespace Corvane
