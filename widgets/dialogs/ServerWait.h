#pragma once

#include <QFutureWatcher>
#include <QObject>
#include <QPointer>

#include <cstdint>
#include <functional>

class ProgressDialog;
class QEventLoop;
class QWidget;

// The user interface waiting for one server request that runs on a pool thread. A logout ends
// every wait at once (endAll): a busy box over a window closes, and the answer that comes later
// is dropped, so nothing of a request of the user who left shows, neither while logged out nor
// after the next login. A task whose login ended meanwhile (the logout aborted its request) ends
// its wait too, rather than answering. The task holds what it uses itself: it may outlive its
// wait, but not the application, which waits for every task (waitForTasks) before it frees what
// they use.
class ServerWait : public QObject
{
    Q_OBJECT

public:
    explicit ServerWait(QObject *parent = nullptr);
    ~ServerWait() override;

    // Starts the task, once per wait; answered() follows on this thread when it has ended, unless
    // the wait was ended first (then ended()).
    void start(std::function<void()> task);
    // Starts the task and waits for it in an event loop, with a busy box carrying the text over the
    // window meanwhile. True when the task ended; false when the wait was ended first: the caller
    // shows and changes nothing then.
    bool exec(std::function<void()> task, QWidget *boxParent, const QString &boxText);
    bool isWaiting() const { return m_waiting; }

    // Ends this wait; its task runs on, unheard.
    void end();
    // Ends every wait of the application: the user logged out.
    static void endAll();
    // Returns once every task started here has run and let go of what it held, ended waits'
    // too. The quit calls it once the requests in flight are aborted, which ends the tasks soon.
    static void waitForTasks();

signals:
    void answered();
    void ended();

private:
    void taskFinished();

    QFutureWatcher<void> m_watcher;
    bool m_waiting = false;
    bool m_answered = false;
    // The login the task was started in.
    uint64_t m_login = 0;
    QPointer<ProgressDialog> m_box;
};
