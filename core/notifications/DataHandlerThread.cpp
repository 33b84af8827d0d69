#include "core/notifications/DataHandlerThread.h"

#include <easylogging++.h>

#include <unistd.h>

namespace {

// What one read takes from the connection at most: a peer that never ends its message cannot
// make a read grow the buffer far past the limit.
const int kReadChunk = 64 * 1024;

} // namespace

DataHandlerThread::DataHandlerThread(qintptr socketDescriptor, QObject *parent)
    : QThread(parent)
    , m_socketDescriptor(socketDescriptor)
{
}

DataHandlerThread::~DataHandlerThread() = default;

void DataHandlerThread::run()
{
    // The socket belongs to this thread: created, used and destroyed here.
    m_socket = std::make_unique<QLocalSocket>();
    if (!m_socket->setSocketDescriptor(m_socketDescriptor, QLocalSocket::ConnectedState, QIODevice::ReadWrite)) {
        emit error(m_socket->error());
        ::close(int(m_socketDescriptor));
        m_socket.reset();
        return;
    }
    m_connected = true;
    m_socket->setReadBufferSize(kReadChunk);
    connect(m_socket.get(), &QLocalSocket::readyRead, this, &DataHandlerThread::readyRead, Qt::DirectConnection);
    connect(m_socket.get(), &QLocalSocket::disconnected, this, &DataHandlerThread::disconnected, Qt::DirectConnection);
    // Bytes that came with the connection may already wait.
    if (m_socket->bytesAvailable() > 0)
        readyRead();
    exec();
    m_connected = false;
    m_socket.reset();
    m_buffer.clear();
    m_searched = 0;
}

void DataHandlerThread::readyRead()
{
    if (!m_socket)
        return;
    while (m_connected && m_socket->bytesAvailable() > 0) {
        m_buffer.append(m_socket->read(kReadChunk));
        if (!deliverCompleteMessages())
            return;
    }
}

bool DataHandlerThread::deliverCompleteMessages()
{
    // Cut every complete message first and drop the delivered bytes once: many small messages in
    // one read must not cost a move of the rest of the buffer each.
    bool tooLong = false;
    int start = 0;
    for (int end = m_buffer.indexOf('\0', m_searched); end >= 0; end = m_buffer.indexOf('\0', start)) {
        if (end - start > kMaxMessageSize) {
            tooLong = true;
            break;
        }
        emit dataReceived(m_buffer.mid(start, end - start), this);
        start = end + 1;
    }
    if (start > 0)
        m_buffer.remove(0, start);
    m_searched = m_buffer.size();
    if (!tooLong && m_buffer.size() <= kMaxMessageSize)
        return true;
    LOG(ERROR) << "Message over " << kMaxMessageSize << " bytes on a local connection: connection closed";
    m_buffer.clear();
    m_searched = 0;
    m_connected = false;
    m_socket->abort();
    quit();
    return false;
}

void DataHandlerThread::disconnected()
{
    // Messages that arrived together with the end of the connection still count; a last
    // message without its NUL does not.
    if (m_socket && m_socket->bytesAvailable() > 0)
        readyRead();
    m_connected = false;
    quit();
}

void DataHandlerThread::sendResponse(const std::string &response)
{
    if (!m_connected || !m_socket)
        return;
    const QByteArray bytes(response.c_str());
    m_socket->write(bytes);
    m_socket->waitForBytesWritten(300);
}
