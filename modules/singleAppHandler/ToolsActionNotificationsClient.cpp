/*
 * Sends requests to another process over a local socket and can read what comes back, blocking the
 * calling thread with short timeouts. sendMessage() connects when needed, so openConnection() need
 * not be called first, while readMessage() works only on a connection that is already open. This
 * side keeps the connection open between messages until closeConnection() or the destructor ends
 * it. The mutex covers sending only.
 */
#include "modules/singleAppHandler/ToolsActionNotificationsClient.h"

#include "app/common/LocalSocketFolderLinux.h"
#include "modules/singleAppHandler/ToolsActionNotification.h"

#include <QDeadlineTimer>
#include <QDebug>

namespace {

const int connectTimeoutMs = 100;
const int writeTimeoutMs = 100;
const int readTimeoutMs = 200;
const int maxAttempts = 3;

} // namespace

ToolsActionNotificationsClient::ToolsActionNotificationsClient(const std::string &name)
    : m_socketPath(LocalSocketFolderLinux::socketPath(name))
    , m_socket(std::make_unique<QLocalSocket>())
{
}

ToolsActionNotificationsClient::~ToolsActionNotificationsClient()
{
    closeConnection();
}

bool ToolsActionNotificationsClient::openConnection()
{
    if (m_socket->state() == QLocalSocket::ConnectedState)
        return true;
    if (m_socketPath.empty()) {
        qDebug() << "No usable socket path";
        return false;
    }
    m_socket->connectToServer(QString::fromStdString(m_socketPath), QIODevice::ReadWrite);
    if (!m_socket->waitForConnected(connectTimeoutMs)) {
        qDebug() << m_socket->errorString() << " (" << m_socket->error() << ")";
        return false;
    }
    return true;
}

void ToolsActionNotificationsClient::closeConnection()
{
    if (m_socket->state() == QLocalSocket::UnconnectedState)
        return;
    m_socket->disconnectFromServer();
    // disconnectFromServer() may finish at once; only a socket that is still closing, with bytes
    // left to write, is waited for.
    if (m_socket->state() != QLocalSocket::UnconnectedState)
        m_socket->waitForDisconnected(writeTimeoutMs);
}

void ToolsActionNotificationsClient::restartConnection()
{
    closeConnection();
    openConnection();
}

bool ToolsActionNotificationsClient::writeAll(const QByteArray &bytes)
{
    const qint64 accepted = m_socket->write(bytes);
    if (accepted <= 0)
        return false;
    // Done only when every byte has left our buffer: a part of a request is no request.
    const QDeadlineTimer deadline(writeTimeoutMs);
    // One wait may flush only part of the buffer, so the loop runs until it is empty. The 100 ms
    // are for the whole message, not for each wait, and the buffer is checked once more on a
    // timeout because the last bytes may have left just as the time ran out.
    while (m_socket->bytesToWrite() > 0) {
        if (!m_socket->waitForBytesWritten(int(deadline.remainingTime())) || deadline.hasExpired())
            return m_socket->bytesToWrite() == 0 && accepted == bytes.size();
    }
    return accepted == bytes.size();
}

bool ToolsActionNotificationsClient::sendMessage(const std::string &message)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    QByteArray bytes(message.c_str());
    bytes.append('\0');

    bool written = false;
    // The limit counts writes; a failed connect ends the call at once.
    for (int attempt = 0; attempt < maxAttempts && !written; ++attempt) {
        if (m_socket->state() != QLocalSocket::ConnectedState) {
            closeConnection();
            if (!openConnection())
                return false;
        }
        // Bytes may still be queued from an earlier message, so the check after a failure compares
        // with this count, not with zero.
        const qint64 before = m_socket->bytesToWrite();
        written = writeAll(bytes);
        if (written)
            break;
        qDebug() << "Write failed for pipe" << QString::fromStdString(m_socketPath) << "temptative" << attempt;
        // Only a write that took nothing is tried again; anything else could send the start
        // of the message twice.
        if (m_socket->bytesToWrite() > before)
            break;
    }
    return written;
}

bool ToolsActionNotificationsClient::sendMessage(const ToolsActionNotification &notification)
{
    const std::string text = notification.toString();
    if (text.empty())
        return false;
    return sendMessage(text);
}

bool ToolsActionNotificationsClient::readMessage(std::string &message)
{
    if (m_socket->state() != QLocalSocket::ConnectedState)
        return false;
    // waitForReadyRead() waits for new data, so bytes that are already buffered must be looked for
    // first.
    if (m_socket->bytesAvailable() <= 0 && !m_socket->waitForReadyRead(readTimeoutMs))
        return false;
    message = m_socket->readAll().toStdString();
    return true;
}
