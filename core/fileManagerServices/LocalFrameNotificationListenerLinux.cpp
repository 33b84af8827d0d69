/*
 * Forwards start, stop and handler changes to an owned LocalFrameListenerLinux, which does the
 * socket work and runs the handler.
 */
#include "core/fileManagerServices/LocalFrameNotificationListenerLinux.h"

#include "core/fileManagerServices/LocalFrameListenerLinux.h"

#include <easylogging++.h>

LocalFrameNotificationListenerLinux::LocalFrameNotificationListenerLinux(const std::string &serviceName,
                                                                         std::unique_ptr<MessageHandler> handler)
    : NotificationsListener(serviceName, nullptr)
    , m_listener(std::make_unique<LocalFrameListenerLinux>(serviceName))
    , m_initialHandler(std::move(handler))
{
}

LocalFrameNotificationListenerLinux::~LocalFrameNotificationListenerLinux()
{
    // The endpoint stops accepting before it is destroyed together with its handler.
    stop();
    m_listener.reset();
}

bool LocalFrameNotificationListenerLinux::start()
{
    LOG(INFO) << "Starting tools action listener";
    return m_listener->start();
}

void LocalFrameNotificationListenerLinux::stop()
{
    LOG(INFO) << "Stopping tools action listener";
    m_listener->stop();
}

void LocalFrameNotificationListenerLinux::setMessageHandler(std::unique_ptr<MessageHandler> handler)
{
    // The constructor's handler was only held here and never given to the endpoint, so dropping it
    // can't disturb a message being handled.
    m_initialHandler.reset();
    m_listener->setMessageHandler(std::move(handler));
}
