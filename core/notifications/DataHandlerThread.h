#pragma once

#include <QByteArray>
#include <QLocalSocket>
#include <QThread>

#include <memory>
#include <string>

// Reads one accepted connection on its own thread and cuts its byte stream into messages at
// NUL bytes.
class DataHandlerThread : public QThread
{
    Q_OBJECT

public:
    // A message longer than this closes its connection. The largest real message, a refresh's
    // list of changed files, is sent in parts well below it.
    static constexpr int kMaxMessageSize = 1024 * 1024;

    DataHandlerThread(qintptr socketDescriptor, QObject *parent);
    ~DataHandlerThread() override;

signals:
    void error(QLocalSocket::LocalSocketError socketError);
    // Emitted on the reading thread, once per message, in order.
    void dataReceived(const QByteArray &data, DataHandlerThread *sender);

public slots:
    void readyRead();
    void disconnected();
    // Writes the reply as it is, without terminator. Only on the reading thread.
    void sendResponse(const std::string &response);

protected:
    void run() override;

private:
    // False when the connection was closed for a message over the limit.
    bool deliverCompleteMessages();

    std::unique_ptr<QLocalSocket> m_socket;
    qintptr m_socketDescriptor = 0;
    bool m_connected = false;
    QByteArray m_buffer;
    // Bytes of the buffer already searched for a NUL: each read searches only what it added.
    int m_searched = 0;
};
