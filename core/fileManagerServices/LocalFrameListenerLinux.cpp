/*
 * Serves length-prefixed frames on a local socket and passes them to one MessageHandler.
 * onNewConnection() sets a socket up, readBytes() fills that connection's buffer and queues a
 * call, and handleFrames() cuts out the frames, runs the handler and writes its answer. The
 * lambdas share the Connection, so it outlives a socket that goes away in a nested event loop.
 * Until setMessageHandler() is called, frames are read and dropped.
 */
#include "core/fileManagerServices/LocalFrameListenerLinux.h"

#include "app/common/LocalSocketFolderLinux.h"
#include "core/fileManagerServices/MachMessageLayout.h"

#include <easylogging++.h>

#include <QLocalSocket>

namespace {

QByteArray framed(const std::string &bytes)
{
    QByteArray frame(4, '\0');
    const auto size = quint32(bytes.size());
    // Low byte first whatever the host's byte order: a 1048-byte answer starts with 18 04 00 00.
    for (int i = 0; i < 4; ++i)
        frame[i] = char((size >> (8 * i)) & 0xFF);
    frame.append(bytes.data(), int(bytes.size()));
    return frame;
}

} // namespace

LocalFrameListenerLinux::LocalFrameListenerLinux(const std::string &serviceName, QObject *parent)
    : QObject(parent)
    , m_serviceName(serviceName)
    , m_socketPath(LocalSocketFolderLinux::socketPath(serviceName))
{
    // Limits the socket to the same user. It has to be set before listen(), which applies it.
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&m_server, &QLocalServer::newConnection, this, &LocalFrameListenerLinux::onNewConnection);
}

LocalFrameListenerLinux::~LocalFrameListenerLinux()
{
    stop();
}

bool LocalFrameListenerLinux::start()
{
    if (m_server.isListening())
        return true;
    if (m_socketPath.empty()) {
        LOG(ERROR) << "failed to register " << m_serviceName << ": no socket path";
        return false;
    }
    const QString path = QString::fromStdString(m_socketPath);
    // A socket file left by a process that ended abruptly would make listen() fail with the
    // address in use.
    QLocalServer::removeServer(path);
    if (!m_server.listen(path)) {
        LOG(ERROR) << "failed to register " << m_serviceName << ": " << m_server.errorString().toStdString();
        return false;
    }
    LOG(INFO) << "Starting " << m_serviceName << " listener...";
    return true;
}

void LocalFrameListenerLinux::stop()
{
    // Ends only the accepting. Sockets already taken by onNewConnection() are children of this
    // object and stay open.
    if (m_server.isListening())
        m_server.close();
}

bool LocalFrameListenerLinux::isListening() const
{
    return m_server.isListening();
}

void LocalFrameListenerLinux::setMessageHandler(std::unique_ptr<MessageHandler> handler)
{
    // The old handler's processData() may still be on the call stack, so it is parked instead of
    // destroyed. It is a list because several replacements can happen within one message.
    if (m_handlingDepth > 0 && m_handler)
        m_retiredHandlers.push_back(std::move(m_handler));
    m_handler = std::move(handler);
}

void LocalFrameListenerLinux::onNewConnection()
{
    while (QLocalSocket *socket = m_server.nextPendingConnection()) {
        if (m_openConnections >= kMaxConnections) {
            LOG(ERROR) << m_serviceName << ": too many connections, one more closed";
            socket->abort();
            socket->deleteLater();
            continue;
        }
        ++m_openConnections;
        // The place is given back when the socket object is gone, not at the disconnect. Refused
        // sockets never reach this line, so they are not counted down either.
        connect(socket, &QObject::destroyed, this, [this] { --m_openConnections; });
        auto connection = std::make_shared<Connection>();
        connection->socket = socket;
        socket->setParent(this);
        // Bounds what Qt reads ahead of readBytes(); beyond it the bytes stay in the kernel and a
        // fast sender is held back.
        socket->setReadBufferSize(64 * 1024);
        connect(socket, &QLocalSocket::readyRead, this, [this, connection] { readBytes(connection); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // Bytes may have come before readyRead was connected, and no signal would announce them
        // again.
        readBytes(connection);
    }
}

void LocalFrameListenerLinux::readBytes(const std::shared_ptr<Connection> &connection)
{
    if (!connection->socket)
        return;
    // A peer that sends faster than its frames are handled waits: the rest stays in the socket.
    const int room = kMaxBuffered - (connection->buffer.size() - connection->consumed);
    // The limit is 4 * (4 + 65536) = 262160 bytes. A full buffer therefore holds at least one
    // whole frame or a refused length, and handling can always make room.
    if (room > 0)
        connection->buffer.append(connection->socket->read(room));
    // Handled from the event loop, never inside the socket's own signal: a handler may run a
    // nested event loop (a request waiting on this thread), in which the socket can go away.
    if (connection->scheduled || connection->handling)
        return;
    connection->scheduled = true;
    QMetaObject::invokeMethod(
        this,
        [this, connection] {
            // Cleared first, because handleFrames() may end with readBytes(), which queues no
            // further round while the flag is set.
            connection->scheduled = false;
            handleFrames(connection);
        },
        Qt::QueuedConnection);
}

void LocalFrameListenerLinux::handleFrames(const std::shared_ptr<Connection> &connection)
{
    // Bytes arriving while a frame is handled wait in the buffer for this loop.
    if (connection->handling)
        return;
    connection->handling = true;
    // Handled frames are dropped from the buffer once per round, not one by one.
    while (connection->buffer.size() - connection->consumed >= 4) {
        // Worked out anew for each frame: the buffer can grow during the handler's work and move
        // its storage.
        const char *frame = connection->buffer.constData() + connection->consumed;
        const quint32 size = MachMessageLayout::readUInt32(frame, 0);
        if (size > kMaxFrameSize) {
            LOG(ERROR) << m_serviceName << ": frame of " << size << " bytes refused, connection closed";
            connection->buffer.clear();
            connection->consumed = 0;
            if (connection->socket)
                connection->socket->abort();
            break;
        }
        // size is at most 65536 here, so 4 + size can't wrap. An incomplete frame waits for the
        // next round.
        if (quint32(connection->buffer.size() - connection->consumed) < 4 + size)
            break;
        std::string message(frame + 4, size);
        // Advanced before the handler runs, so a readBytes() in a nested event loop already counts
        // this frame's bytes as free room. A 31-byte message moves it by 35.
        connection->consumed += int(4 + size);
        // Shorter than a header: no message at all.
        if (size < MachMessageLayout::kHeaderSize || !m_handler)
            continue;
        // Overwrites what the sender put there, so handlers can judge the request by its true
        // length.
        MachMessageLayout::writeUInt32(message, MachMessageLayout::kSizeOffset, size);
        message.append(kPadding, '\0');
        ++m_handlingDepth;
        const std::string reply = m_handler->processData(message.data());
        --m_handlingDepth;
        // The depth counts across connections: a nested event loop can handle another connection's
        // frame. Only the outermost call may destroy the parked handlers.
        if (m_handlingDepth == 0)
            m_retiredHandlers.clear();
        // Checked again because the peer may have left during the handler's work; the QPointer is
        // null once the socket is deleted.
        if (!reply.empty() && connection->socket && connection->socket->state() == QLocalSocket::ConnectedState) {
            connection->socket->write(framed(reply));
            connection->socket->flush();
        }
    }
    connection->buffer.remove(0, connection->consumed);
    connection->consumed = 0;
    connection->handling = false;
    // What waited in the socket while the buffer was full.
    if (connection->socket && connection->socket->bytesAvailable() > 0)
        readBytes(connection);
}
