/*
 * Holds the handler behind a mutex that both message delivery and handler replacement take, so a
 * handler is not swapped out in the middle of a message.
 */
#include "core/notifications/NotificationsListener.h"

#include "app/common/LocalSocketFolderLinux.h"

NotificationsListener::NotificationsListener(const std::string &serviceName, std::unique_ptr<MessageHandler> handler)
    : m_socketPath(LocalSocketFolderLinux::socketPath(serviceName))
    , m_messageHandler(std::move(handler))
{
}

NotificationsListener::~NotificationsListener() = default;

void NotificationsListener::setMessageHandler(std::unique_ptr<MessageHandler> handler)
{
    // Declared outside the locked block so that the old handler's destructor runs after the mutex
    // is released.
    std::unique_ptr<MessageHandler> previous;
    {
        std::lock_guard<std::mutex> lock(m_handlerMutex);
        previous = std::move(m_messageHandler);
        m_messageHandler = std::move(handler);
    }
}

std::string NotificationsListener::getSocketPath() const
{
    return m_socketPath;
}

std::string NotificationsListener::handleMessage(const char *data)
{
    std::lock_guard<std::mutex> lock(m_handlerMutex);
    if (!m_messageHandler)
        return {};
    // Runs under the lock, which is not recursive: a handler must not call setMessageHandler on
    // its own listener from here.
    return m_messageHandler->processData(data);
}
