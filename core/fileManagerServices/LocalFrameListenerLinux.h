#pragma once

#include "core/notifications/MessageHandler.h"

#include <QByteArray>
#include <QLocalServer>
#include <QPointer>

#include <memory>
#include <string>
#include <vector>

class QLocalSocket;

// The named endpoint of a file-manager service: a local socket in the private socket folder.
// Each connection carries frames of a 4-byte little-endian length and that many bytes; every
// frame reaches the handler on this (the GUI) thread as a zero-padded copy whose msgh_size tells
// how many bytes arrived, so the handler never reads past the frame. A non-empty answer of the
// handler goes back on the same connection, framed the same way.
class LocalFrameListenerLinux : public QObject
{
    Q_OBJECT

public:
    // Frames longer than this end their connection: no request of these services comes near it.
    static constexpr quint32 kMaxFrameSize = 64 * 1024;
    // Zero bytes after every copy handed to the handler.
    static constexpr int kPadding = 64;
    // Connections open at once; more are closed as they come.
    static constexpr int kMaxConnections = 32;
    // Bytes of one connection read ahead of its handling; the rest waits in the socket.
    static constexpr int kMaxBuffered = 4 * (4 + int(kMaxFrameSize));

    explicit LocalFrameListenerLinux(const std::string &serviceName, QObject *parent = nullptr);
    ~LocalFrameListenerLinux() override;

    // Replaces a stale socket file of this name (the caller holds the single-instance lock).
    bool start();
    void stop();
    bool isListening() const;
    std::string socketPath() const { return m_socketPath; }

    // The handler is owned. One that is replaced while it handles a message (a nested event loop
    // inside its work) is destroyed once that message has been handled.
    void setMessageHandler(std::unique_ptr<MessageHandler> handler);
    MessageHandler *messageHandler() const { return m_handler.get(); }

private:
    struct Connection
    {
        QPointer<QLocalSocket> socket;
        QByteArray buffer;
        // Bytes at the front of the buffer already handled, dropped once per round.
        int consumed = 0;
        bool handling = false;
        bool scheduled = false;
    };

    void onNewConnection();
    void readBytes(const std::shared_ptr<Connection> &connection);
    void handleFrames(const std::shared_ptr<Connection> &connection);

    std::string m_serviceName;
    std::string m_socketPath;
    QLocalServer m_server;
    std::unique_ptr<MessageHandler> m_handler;
    std::vector<std::unique_ptr<MessageHandler>> m_retiredHandlers;
    int m_handlingDepth = 0;
    int m_openConnections = 0;
};
