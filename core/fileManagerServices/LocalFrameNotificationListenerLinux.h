#pragma once

#include "core/notifications/NotificationsListener.h"

#include <memory>

class LocalFrameListenerLinux;

// The tools-action service as a NotificationsListener whose transport is a framed endpoint
// (LocalFrameListenerLinux) instead of a NUL-framed socket. The handler lives in the endpoint.
class LocalFrameNotificationListenerLinux : public NotificationsListener
{
public:
    // Messages reach a handler only once setMessageHandler has been called.
    LocalFrameNotificationListenerLinux(const std::string &serviceName, std::unique_ptr<MessageHandler> handler);
    ~LocalFrameNotificationListenerLinux() override;

    bool start() override;
    void stop() override;
    void setMessageHandler(std::unique_ptr<MessageHandler> handler) override;

    LocalFrameListenerLinux &endpoint() const { return *m_listener; }

private:
    std::unique_ptr<LocalFrameListenerLinux> m_listener;
    std::unique_ptr<MessageHandler> m_initialHandler;
};
