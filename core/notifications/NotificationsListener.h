#pragma once

#include "core/notifications/MessageHandler.h"

#include <memory>
#include <mutex>
#include <string>

// Receives NUL-terminated messages from other processes and hands each one to its handler.
class NotificationsListener
{
public:
    // The socket is the service name in the process's private socket folder.
    NotificationsListener(const std::string &serviceName, std::unique_ptr<MessageHandler> handler);
    virtual ~NotificationsListener();

    NotificationsListener(const NotificationsListener &) = delete;
    NotificationsListener &operator=(const NotificationsListener &) = delete;

    virtual bool start() = 0;
    virtual void stop() = 0;
    // Replaces the handler; the previous one is deleted once no message is being handled.
    virtual void setMessageHandler(std::unique_ptr<MessageHandler> handler);

    // Empty when the service has no usable path.
    std::string getSocketPath() const;

protected:
    // One handler serves every connection; messages reach it one at a time.
    std::string handleMessage(const char *data);

    std::string m_socketPath;

private:
    std::mutex m_handlerMutex;
    std::unique_ptr<MessageHandler> m_messageHandler;
};
