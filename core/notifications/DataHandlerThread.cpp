#include "core/notifications/DataHandlerThread.h"

#include <unistd.h>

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
    connect(m_socket.get(), &QLocalSocket::readyRead, this, &DataHandlerThread::readyRead, Qt::DirectConnection);
    connect(m_socket.get(), &QLocalSocket::disconnected, this, &DataHandlerThread::disconnected, Qt::DirectConnection);
    // Bytes that came with the connection may already wait.
    if (m_socket->bytesAvailable() > 0)
        readyRead();
    exec();
    m_connected = false;
    m_socket.reset();
    m_buffer.clear();
}

void DataHandlerThread::readyRead()
{
    if (!m_socket)
        return;
    while (m_socket->bytesAvailable() > 0)
        m_buffer.append(m_socket->readAll());
    deliverCompleteMessages();
}

void DataHandlerThread::deliverCompleteMessages()
{
    // Cut every complete message first and drop the delivered bytes once: many small messages in
    // one read must not cost a move of the rest of the buffer each.
    int start = 0;
    for (int end = m_buffer.indexOf('\0'); end >= 0; end = m_buffer.indexOf('\0', start)) {
        emit dataReceived(m_buffer.mid(start, end - start), this);
        start = end + 1;
    }
    if (start > 0)
        m_buffer.remove(0, start);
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
