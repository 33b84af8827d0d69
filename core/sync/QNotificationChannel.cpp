#include "core/sync/QNotificationChannel.h"

#include "app/common/LocalSocketFolderLinux.h"

#include <easylogging++.h>

#include <QDeadlineTimer>
#include <QMetaType>
#include <QThread>

#include <algorithm>

namespace Corvane {

namespace {

const int connectTimeoutMs = 30000;
const int chunkWriteTimeoutMs = 500;
const qint64 chunkSize = 2048;
// What the last messages may take to leave before the connection is closed.
const int closeFlushTimeoutMs = 2000;
// After a failed connection the next try waits this long: with no tray running every message
// would otherwise pay for a connection attempt.
const int reconnectPauseMs = 1000;

} // namespace

QNotificationChannel::QNotificationChannel(const std::string &serviceName)
    : m_socket(std::make_unique<QLocalSocket>())
    , m_pipeName(QString::fromStdString(
          LocalSocketFolderLinux::socketPath(QString::fromStdString(serviceName).trimmed().toStdString())))
{
    qRegisterMetaType<std::string>("std::string");
    openPipeChannel();
    connect(this, &QNotificationChannel::postOnPipe, this, &QNotificationChannel::postOnPipeImpl,
            Qt::BlockingQueuedConnection);
}

QNotificationChannel::~QNotificationChannel()
{
    closePipeChannel();
}

bool QNotificationChannel::isQuiet() const
{
    const qint64 quietUntil = m_quietUntilMs.load(std::memory_order_relaxed);
    return quietUntil != 0 && QDeadlineTimer::current().deadline() < quietUntil;
}

void QNotificationChannel::post(const std::string &message)
{
    // Nobody listened at the last try and the pause before the next one runs: the message would
    // be dropped anyway, so the producer does not wait for the channel's thread to say so.
    if (isQuiet())
        return;
    // A blocking queued call to the caller's own thread would never return.
    if (QThread::currentThread() == thread())
        postOnPipeImpl(message);
    else
        emit postOnPipe(message);
}

void QNotificationChannel::openPipeChannel()
{
    if (m_socket->state() == QLocalSocket::ConnectedState)
        return;
    m_socket->connectToServer(m_pipeName, QIODevice::WriteOnly);
    if (m_socket->waitForConnected(connectTimeoutMs)) {
        m_failureLogged = false;
        m_absenceLogged = false;
        m_nobodyListens = false;
        m_quietUntilMs.store(0, std::memory_order_relaxed);
        return;
    }
    m_retryAfter.setRemainingTime(reconnectPauseMs);
    // No socket, or nobody accepting on it: no tray runs, as when the engine is run by hand.
    const QLocalSocket::LocalSocketError error = m_socket->error();
    m_nobodyListens = error == QLocalSocket::ServerNotFoundError || error == QLocalSocket::ConnectionRefusedError;
    // Said once until a connection works again or the failure turns into the other kind, not
    // for every message.
    if (m_nobodyListens) {
        m_failureLogged = false;
        if (!m_absenceLogged) {
            LOG(INFO) << "No tray application listens on " << m_pipeName.toStdString()
                      << ": progress messages are dropped until one does";
            m_absenceLogged = true;
        }
    } else {
        m_absenceLogged = false;
        if (!m_failureLogged) {
            LOG(ERROR) << "Error while opening pipe " << m_pipeName.toStdString() << " : "
                       << m_socket->errorString().toStdString();
        }
    }
}

void QNotificationChannel::closePipeChannel()
{
    if (m_socket->state() == QLocalSocket::UnconnectedState)
        return;
    // Bytes still in our buffer would be lost with the connection: the last status message of a
    // refresh is the one the tray needs most.
    const QDeadlineTimer deadline(closeFlushTimeoutMs);
    while (m_socket->state() == QLocalSocket::ConnectedState && m_socket->bytesToWrite() > 0 && !deadline.hasExpired())
        m_socket->waitForBytesWritten(int(deadline.remainingTime()));
    m_socket->disconnectFromServer();
    if (m_socket->state() != QLocalSocket::UnconnectedState)
        m_socket->abort();
}

void QNotificationChannel::renewFileHandle()
{
    closePipeChannel();
    openPipeChannel();
}

void QNotificationChannel::postOnPipeImpl(std::string message)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    QByteArray bytes(message.c_str());
    bytes.append('\0');
    const qint64 size = bytes.size();

    if (m_socket->state() != QLocalSocket::ConnectedState && m_retryAfter.hasExpired())
        renewFileHandle();
    // Nobody listens (no tray running): the message is dropped without writing into a closed
    // socket, which Qt would warn about on the console for every message. Only a connection that
    // failed otherwise is an error.
    if (m_socket->state() != QLocalSocket::ConnectedState) {
        if (!m_failureLogged && !m_nobodyListens) {
            LOG(ERROR) << "Written bytes: " << 0 << " message size: " << size;
            m_failureLogged = true;
        }
        // Until the next try, producers drop their messages themselves.
        m_quietUntilMs.store(m_retryAfter.deadline(), std::memory_order_relaxed);
        return;
    }

    qint64 written = 0;
    int failures = 0;
    while (written < size) {
        if (failures >= 2) {
            LOG(ERROR) << "Written bytes: " << written << " message size: " << size;
            break;
        }
        const qint64 result = m_socket->write(bytes.constData() + written, std::min(size - written, chunkSize));
        m_socket->waitForBytesWritten(chunkWriteTimeoutMs);
        if (result > 0) {
            written += result;
            failures = 0;
        } else {
            ++failures;
        }
    }
}

} // namespace Corvane
