#pragma once

#include <QDeadlineTimer>
#include <QLocalSocket>
#include <QMetaType>
#include <QObject>
#include <QString>

#include <atomic>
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
    // True while messages are dropped because nobody listened at the last try: producers can
    // skip building them.
    bool isQuiet() const;

    virtual void openPipeChannel();
    virtual void renewFileHandle();
    virtual void closePipeChannel();

signals:
    // Blocking: never emit it on the channel's own thread (use post).
    void postOnPipe(std::string message);

private slots:
    void postOnPipeImpl(std::string message);

private:
    std::unique_ptr<QLocalSocket> m_socket;
    std::mutex m_mutex;
    QString m_pipeName;
    // No connection is tried before it expires (set after a failed try).
    QDeadlineTimer m_retryAfter{0};
    // The failure to reach the listener was logged; cleared when a connection works or nobody
    // listens.
    bool m_failureLogged = false;
    // The last try found no listener (no socket, or nobody accepting): no tray runs.
    bool m_nobodyListens = false;
    // That no tray listens was said; cleared when a connection works or fails otherwise.
    bool m_absenceLogged = false;
    // Monotonic milliseconds until which messages are dropped without a try (0: a listener is
    // connected or may be): producers read it without waiting for the channel's thread.
    std::atomic<qint64> m_quietUntilMs{0};
};

} // namespace Corvane
