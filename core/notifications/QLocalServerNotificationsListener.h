#pragma once

#include "core/notifications/NotificationsListener.h"

#include <QByteArray>
#include <QLocalServer>

#include <atomic>

class DataHandlerThread;

// The listener on a local socket: each accepted connection is read on its own thread, and the
// handler runs there.
class QLocalServerNotificationsListener : public QLocalServer, public NotificationsListener
{
    Q_OBJECT

public:
    // Connections open at once; more are closed as they come. The programs need one or two.
    static constexpr int kMaxConnections = 16;

    // Does not listen until start.
    QLocalServerNotificationsListener(const std::string &serviceName, std::unique_ptr<MessageHandler> handler);
    // Stops, and ends the reading threads of connections that are still open.
    ~QLocalServerNotificationsListener() override;

    // True at once when listening already. A socket file nobody listens on is replaced; anything
    // else at the socket path (a live listener, another kind of file) makes it fail.
    bool start() override;
    // Stops listening and removes the socket file; open connections go on being read.
    void stop() override;

public slots:
    // Runs on the reading thread of the sender.
    void onDataReceived(const QByteArray &data, DataHandlerThread *sender);

protected:
    void incomingConnection(quintptr socketDescriptor) override;

private:
    std::atomic<int> m_openConnections{0};
    bool m_refusing = false;
};
