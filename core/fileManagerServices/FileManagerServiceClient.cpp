/*
 * Plays the requesting side of a framed local socket: the static builders lay out a message as a
 * byte string, send() puts its length in front, and readReply() cuts the next frame out of
 * m_buffer. connectToService() has to succeed before request(), which is a send followed by a
 * read. Replies are taken in the order they arrive, and replyId() lets a caller match one with its
 * request.
 */
#include "core/fileManagerServices/FileManagerServiceClient.h"

#include "core/fileManagerServices/MachMessageLayout.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

#include <cstring>

using namespace MachMessageLayout;

FileManagerServiceClient::FileManagerServiceClient(const QString &socketPath)
    : m_socketPath(socketPath)
{
}

bool FileManagerServiceClient::connectToService(int timeoutMs)
{
    m_socket.connectToServer(m_socketPath);
    const QDeadlineTimer deadline(timeoutMs);
    while (m_socket.state() != QLocalSocket::ConnectedState && !deadline.hasExpired()) {
        // Unconnected at this point means the attempt has already failed, so the wait ends before
        // the deadline.
        if (m_socket.state() == QLocalSocket::UnconnectedState)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return m_socket.state() == QLocalSocket::ConnectedState;
}

bool FileManagerServiceClient::send(const std::string &message)
{
    // The length goes in front, low byte first: a 28-byte message leaves as 1C 00 00 00 and then
    // its 28 bytes, 32 in all.
    std::string frame(4, '\0');
    writeUInt32(frame, 0, uint32_t(message.size()));
    frame += message;
    if (m_socket.write(frame.data(), qint64(frame.size())) != qint64(frame.size()))
        return false;
    // write() only queues the bytes. They count as sent once the queue is empty, which may take
    // several flushes if the peer reads slowly.
    const QDeadlineTimer deadline(2000);
    while (m_socket.bytesToWrite() > 0 && !deadline.hasExpired()) {
        m_socket.flush();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return m_socket.bytesToWrite() == 0;
}

std::optional<std::string> FileManagerServiceClient::readReply(int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (true) {
        // m_buffer outlives the call, so a frame that is half there at the deadline is completed
        // by a later call.
        m_buffer.append(m_socket.readAll());
        if (m_buffer.size() >= 4) {
            const uint32_t size = readUInt32(m_buffer.constData(), 0);
            if (uint32_t(m_buffer.size()) >= 4 + size) {
                std::string reply(m_buffer.constData() + 4, size);
                m_buffer.remove(0, int(4 + size));
                return reply;
            }
        }
        // Tested after the parse, so a frame already buffered is returned even with a timeout of 0
        // or after the peer has closed.
        if (deadline.hasExpired() || m_socket.state() != QLocalSocket::ConnectedState)
            return std::nullopt;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (!m_socket.bytesAvailable())
            m_socket.waitForReadyRead(5);
    }
}

std::optional<std::string> FileManagerServiceClient::request(const std::string &message, int timeoutMs)
{
    if (!send(message))
        return std::nullopt;
    return readReply(timeoutMs);
}

std::string FileManagerServiceClient::header(uint32_t command, uint32_t replyPort, uint32_t id, uint32_t bits)
{
    // 28 bytes, the 24-byte header and the 4-byte command. The size field stays 0 until the
    // request builder knows the full length.
    std::string message(kBodyOffset, '\0');
    writeUInt32(message, kBitsOffset, bits);
    writeUInt32(message, kRemotePortOffset, replyPort);
    writeUInt32(message, kIdOffset, id);
    writeUInt32(message, kCommandOffset, command);
    return message;
}

std::string FileManagerServiceClient::syncTagRequest(uint32_t command, const std::string &path, uint32_t replyPort,
                                                     uint32_t id)
{
    std::string message = header(command, replyPort, id);
    message += path;
    message += '\0';
    // Written last because it counts the path and its NUL: "/a" gives 28 + 2 + 1 = 31.
    writeUInt32(message, kSizeOffset, uint32_t(message.size()));
    return message;
}

std::string FileManagerServiceClient::toolsRequest(uint32_t command, const QStringList &paths, uint32_t replyPort,
                                                   uint32_t id)
{
    std::string message = header(command, replyPort, id);
    const QByteArray json =
        QJsonDocument(QJsonObject{{"itemsPath", QJsonArray::fromStringList(paths)}}).toJson(QJsonDocument::Compact);
    // At most 4095 bytes, so the 4096-byte field (4124 - 28) keeps at least one NUL for the
    // handler to find. A longer text is cut and no longer parses as JSON.
    message.append(json.constData(), std::size_t(std::min(json.size(), 4095)));
    message.resize(4124, '\0');
    writeUInt32(message, kSizeOffset, 4124);
    return message;
}

uint32_t FileManagerServiceClient::replyId(const std::string &reply)
{
    return reply.size() >= kHeaderSize ? readUInt32(reply.data(), kIdOffset) : 0;
}

std::string FileManagerServiceClient::rootPath(const std::string &reply)
{
    if (reply.size() < kHeaderSize)
        return {};
    const char *field = reply.data() + kHeaderSize;
    const std::size_t length = reply.size() - kHeaderSize;
    const void *end = std::memchr(field, '\0', length);
    // Without a NUL the whole rest of the reply is the path.
    return std::string(field, end ? std::size_t(static_cast<const char *>(end) - field) : length);
}

int32_t FileManagerServiceClient::status(const std::string &reply)
{
    // The status lies where a request has its command, so 28 bytes are needed; a shorter reply
    // reads as 0.
    return reply.size() >= 28 ? int32_t(readUInt32(reply.data(), kCommandOffset)) : 0;
}
