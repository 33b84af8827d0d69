/*
 * Delivers badge hints to the clients of a local socket. updateSyncTagForItem reaches the
 * broadcaster through s_current, which the constructor sets and the destructor clears, so senders
 * need no reference to it. Accepted sockets stay in m_clients until they disconnect, and broadcast
 * writes the same message to each connected one. Neither the pointer nor the list has a lock, so
 * use belongs on the broadcaster's thread.
 */
#include "components/syncTagService/SyncTagUpdateNotificationHandler.h"

#include "app/common/LocalSocketFolderLinux.h"

#include <easylogging++.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>

#include <algorithm>

namespace {

// Not an owner; the broadcaster constructed last takes the place.
SyncTagNotificationBroadcasterLinux *s_current = nullptr;

} // namespace

bool SyncTagUpdateNotificationHandler::updateSyncTagForItem(const std::string &path) const
{
    if (SyncTagNotificationBroadcasterLinux *broadcaster = SyncTagNotificationBroadcasterLinux::current())
        broadcaster->broadcast(path);
    return true;
}

SyncTagNotificationBroadcasterLinux::SyncTagNotificationBroadcasterLinux(const std::string &serviceName,
                                                                         QObject *parent)
    : QObject(parent)
    , m_serviceName(serviceName)
    , m_server(std::make_unique<QLocalServer>())
{
    // Must be set before listen, which applies it when it creates the socket.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server.get(), &QLocalServer::newConnection, this, [this] {
        // Several connections may be waiting behind one signal, so the queue is drained.
        while (QLocalSocket *socket = m_server->nextPendingConnection()) {
            if (m_clients.size() >= size_t(kMaxClients)) {
                LOG(ERROR) << m_serviceName << ": too many clients, one more closed";
                socket->abort();
                socket->deleteLater();
                continue;
            }
            // Clients only listen: what one sends is never read, and waits in its own socket.
            socket->setReadBufferSize(1024);
            // The socket arrives as a child of the server; the new parent ties its lifetime to the
            // broadcaster instead.
            socket->setParent(this);
            m_clients.push_back(socket);
            connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
                m_clients.erase(std::remove(m_clients.begin(), m_clients.end(), socket), m_clients.end());
                // Deferred because the socket is still emitting the signal that led here.
                socket->deleteLater();
            });
        }
    });
    s_current = this;
}

SyncTagNotificationBroadcasterLinux::~SyncTagNotificationBroadcasterLinux()
{
    // A broadcaster created later keeps its place when an older one goes away.
    if (s_current == this)
        s_current = nullptr;
    stop();
}

SyncTagNotificationBroadcasterLinux *SyncTagNotificationBroadcasterLinux::current()
{
    return s_current;
}

bool SyncTagNotificationBroadcasterLinux::start()
{
    if (m_server->isListening())
        return true;
    const std::string path = LocalSocketFolderLinux::socketPath(m_serviceName);
    if (path.empty())
        return false;
    // A socket file left by a run that ended abruptly would make listen fail with the address in
    // use.
    QLocalServer::removeServer(QString::fromStdString(path));
    if (!m_server->listen(QString::fromStdString(path))) {
        LOG(ERROR) << "failed to register " << m_serviceName << ": " << m_server->errorString().toStdString();
        return false;
    }
    return true;
}

void SyncTagNotificationBroadcasterLinux::stop()
{
    // Ends listening only; clients already connected stay in m_clients.
    m_server->close();
}

int SyncTagNotificationBroadcasterLinux::clientCount() const
{
    return int(m_clients.size());
}

void SyncTagNotificationBroadcasterLinux::broadcast(const std::string &path)
{
    // The members in this order, which a JSON object of Qt would sort; the path escaped as JSON.
    const QByteArray quotedPath =
        QJsonDocument(QJsonArray{QString::fromUtf8(path.c_str())}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
    // For the path /a"b the compact array is ["/a\"b"]; without its brackets it is the quoted
    // string needed here.
    QByteArray message = R"({"name":"FinderSyncNotification","ItemPath":)" + quotedPath + "}";
    message.append('\0');
    // Iterates over a copy because abort can emit disconnected at once, and that handler erases
    // from m_clients.
    const std::vector<QLocalSocket *> clients = m_clients;
    for (QLocalSocket *client : clients) {
        // A client that stopped reading is dropped rather than buffered without end.
        if (client->bytesToWrite() > 1024 * 1024)
            client->abort();
        else if (client->state() == QLocalSocket::ConnectedState)
            client->write(message);
    }
}
