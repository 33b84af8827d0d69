#pragma once

#include <QLocalSocket>

#include <memory>
#include <mutex>
#include <string>

class ToolsActionNotification;

// A short-lived client of another process's local socket: sends NUL-terminated messages and
// can read a reply.
class ToolsActionNotificationsClient
{
public:
    // The socket is the name in the process's private socket folder.
    explicit ToolsActionNotificationsClient(const std::string &name);
    virtual ~ToolsActionNotificationsClient();

    ToolsActionNotificationsClient(const ToolsActionNotificationsClient &) = delete;
    ToolsActionNotificationsClient &operator=(const ToolsActionNotificationsClient &) = delete;

    // The text up to its first NUL, then one NUL; true only when every byte was written.
    virtual bool sendMessage(const std::string &message);
    // The notification's text; an empty text sends nothing and gives false.
    virtual bool sendMessage(const ToolsActionNotification &notification);
    // Whatever arrives within 200 ms replaces the text.
    virtual bool readMessage(std::string &message);
    // Waits at most 100 ms.
    virtual bool openConnection();
    virtual void closeConnection();
    void restartConnection();

private:
    bool writeAll(const QByteArray &bytes);

    std::string m_socketPath;
    std::unique_ptr<QLocalSocket> m_socket;
    std::mutex m_mutex;
};
