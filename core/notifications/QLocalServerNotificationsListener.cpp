#include "core/notifications/QLocalServerNotificationsListener.h"

#include "common/utils/FileSystemOS.h"
#include "core/notifications/DataHandlerThread.h"

#include <easylogging++.h>

#include <QFile>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// A socket file nobody listens on: what a process that ended without stopping leaves behind.
// Anything else at the path (a live listener, a file that is not a socket) is not ours to remove.
bool isStaleSocket(const std::string &path)
{
    if (!Corvane::FileSystemOS::isSocket(path))
        return false;
    sockaddr_un address{};
    if (path.size() >= sizeof(address.sun_path))
        return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size());
    const int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (descriptor < 0)
        return false;
    const int result = ::connect(descriptor, reinterpret_cast<sockaddr *>(&address), sizeof(address));
    const int error = errno;
    ::close(descriptor);
    // A listener with a full queue answers EAGAIN: it is alive.
    return result != 0 && error == ECONNREFUSED;
}

} // namespace

QLocalServerNotificationsListener::QLocalServerNotificationsListener(const std::string &serviceName,
                                                                     std::unique_ptr<MessageHandler> handler)
    : QLocalServer(nullptr)
    , NotificationsListener(serviceName, std::move(handler))
{
}

QLocalServerNotificationsListener::~QLocalServerNotificationsListener()
{
    stop();
    // The reading threads are children: deleting a running thread would abort the process, and
    // a handler must not be deleted while a thread is inside it.
    const QList<DataHandlerThread *> threads = findChildren<DataHandlerThread *>(QString(), Qt::FindDirectChildrenOnly);
    for (DataHandlerThread *thread : threads)
        thread->quit();
    for (DataHandlerThread *thread : threads)
        thread->wait();
}

bool QLocalServerNotificationsListener::start()
{
    if (isListening())
        return true;
    if (m_socketPath.empty()) {
        LOG(ERROR) << "Could not start server " << m_socketPath << " : " << "no usable socket path";
        return false;
    }
    // Listening with access options binds beside the path and renames over it, which would
    // silently take the place of whatever is there, even a listener that still runs.
    if (Corvane::FileSystemOS::readEntry(m_socketPath, false).presence() == Corvane::PathEntry::Presence::Present) {
        // A socket left by a process that crashed while listening would otherwise silence this
        // channel for good.
        if (!isStaleSocket(m_socketPath) || ::unlink(m_socketPath.c_str()) != 0) {
            LOG(ERROR) << "Could not start server " << m_socketPath << " : " << "the path is in use";
            return false;
        }
        LOG(WARNING) << "Removed the stale socket " << m_socketPath;
    }
    // Only the user may connect, on top of the private folder.
    setSocketOptions(QLocalServer::UserAccessOption);
    if (!listen(QString::fromStdString(m_socketPath))) {
        LOG(ERROR) << "Could not start server " << m_socketPath << " : " << errorString().toStdString();
        return false;
    }
    LOG(INFO) << "Start listening to " << m_socketPath;
    return true;
}

void QLocalServerNotificationsListener::stop()
{
    if (isListening()) {
        // A peer that connected, wrote and ended just before the stop (an engine run that ends at
        // once) may not have been taken yet: closing would drop its messages unread.
        for (int taken = 0; taken <= kMaxConnections && isListening(); ++taken) {
            bool timedOut = true;
            waitForNewConnection(0, &timedOut);
            if (timedOut)
                break;
        }
        close();
    }
    if (!m_socketPath.empty())
        QFile::remove(QString::fromStdString(m_socketPath));
}

void QLocalServerNotificationsListener::incomingConnection(quintptr socketDescriptor)
{
    // Each connection has a thread of its own: a peer opening connections without end must not
    // make threads without end.
    if (m_openConnections.load() >= kMaxConnections) {
        if (!m_refusing)
            LOG(ERROR) << "Too many connections on " << m_socketPath << ": new ones are closed";
        m_refusing = true;
        ::close(int(socketDescriptor));
        return;
    }
    m_refusing = false;
    ++m_openConnections;
    auto *thread = new DataHandlerThread(qintptr(socketDescriptor), this);
    connect(thread, &QThread::finished, this, [this] { --m_openConnections; }, Qt::DirectConnection);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    connect(thread, &DataHandlerThread::dataReceived, this, &QLocalServerNotificationsListener::onDataReceived,
            Qt::DirectConnection);
    thread->start();
}

void QLocalServerNotificationsListener::onDataReceived(const QByteArray &data, DataHandlerThread *sender)
{
    if (data.isEmpty())
        return;
    const std::string reply = handleMessage(data.constData());
    if (!reply.empty() && sender)
        sender->sendResponse(reply);
}
