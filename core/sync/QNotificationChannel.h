#pragma once

#include <QDeadlineTimer>
#include <QLocalSocket>
#include <QMetaType>
#include <QObject>
#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

// Messages cross threads by value.
Q_DECLARE_METATYPE(std::string)

namespace Corvane {

// The engine's writing end of the progress socket of the tray application: each message goes
// out followed by one NUL byte. It lives on the main thread, which owns the socket; producers on
// other threads wait until their message has been written.
class QNotificationChannel : public QObject
{
    Q_OBJECT

public:
    // Connects at once (an absent listener is logged, not fatal). Surrounding blanks of the
    // service name are dropped.
    explicit QNotificationChannel(const std::string &serviceName);
    ~QNotificationChannel() override;

    // Writes one message from any thread: directly on the channel's thread, else through
    // postOnPipe, which blocks until the channel's thread has written it.
    void post(const std::string &message);

    virtual void openPipeChannel();
    virtual void renewFileHandle();
    virtual void closePipeChannel();

signals:
    // Blocking: never emit it on the channel's own thread (use post).
    void postOnPipe(std::string message);

private slots:
    void postOnPipeImpl(std::string message);

private:
    // The message is dropped; the first drop since the last working connection is logged.
    void dropped(qint64 size);

    std::unique_ptr<QLocalSocket> m_socket;
    std::mutex m_mutex;
    QString m_pipeName;
    // No connection is tried before it expires (set after a failed try).
    QDeadlineTimer m_retryAfter{0};
    // The listener's absence was logged; cleared when a connection works.
    std::atomic<bool> m_failureLogged{false};
    // Read by producers: with nobody listening and no try due, a message is dropped on their own
    // thread, without waking the channel's thread for it.
    std::atomic<bool> m_connected{false};
    std::atomic<int64_t> m_retryAtMs{0};
};

} // namespace Corvane
