#include "widgets/dialogs/ServerWait.h"

#include "common/orvium/OVMediaRequestManager.h"
#include "widgets/dialogs/ProgressDialog.h"

#include <easylogging++.h>

#include <QEventLoop>
#include <QtConcurrent>

#include <algorithm>
#include <vector>

namespace {

// The waits that run now; all of them live on the main thread.
std::vector<ServerWait *> &runningWaits()
{
    static std::vector<ServerWait *> waits;
    return waits;
}

void forget(ServerWait *wait)
{
    std::vector<ServerWait *> &waits = runningWaits();
    waits.erase(std::remove(waits.begin(), waits.end(), wait), waits.end());
}

// The tasks that may still run, whether their wait goes on or not; kept on the main thread.
std::vector<QFuture<void>> &startedTasks()
{
    static std::vector<QFuture<void>> tasks;
    return tasks;
}

} // namespace

ServerWait::ServerWait(QObject *parent)
    : QObject(parent)
{
    connect(&m_watcher, &QFutureWatcher<void>::finished, this, &ServerWait::taskFinished);
}

ServerWait::~ServerWait()
{
    forget(this);
}

void ServerWait::start(std::function<void()> task)
{
    if (m_waiting || m_answered)
        return;
    m_waiting = true;
    m_login = Corvane::OVMediaRequestManager::currentLogin();
    runningWaits().push_back(this);
    std::vector<QFuture<void>> &tasks = startedTasks();
    tasks.erase(std::remove_if(tasks.begin(), tasks.end(), [](const QFuture<void> &done) { return done.isFinished(); }),
                tasks.end());
    // What the task holds goes before it counts as finished: once waitForTasks() has returned,
    // nothing of it is left on a pool thread.
    tasks.push_back(QtConcurrent::run([task = std::move(task)]() mutable {
        task();
        task = nullptr;
    }));
    m_watcher.setFuture(tasks.back());
}

bool ServerWait::exec(std::function<void()> task, QWidget *boxParent, const QString &boxText)
{
    ProgressDialog box(boxParent);
    box.setLabelText(boxText);
    m_box = &box;
    QEventLoop loop;
    connect(this, &ServerWait::answered, &loop, &QEventLoop::quit);
    connect(this, &ServerWait::ended, &loop, &QEventLoop::quit);
    start(std::move(task));
    // The window-modal box keeps the user's input away from the window while the event loop keeps
    // every window painted; a slow server does not freeze the application.
    box.open();
    // The task's end always comes as an event, so the loop is there to hear it.
    if (m_waiting)
        loop.exec();
    box.close();
    m_box = nullptr;
    if (!m_answered)
        LOG(INFO) << "Code that waited for a server request goes on after its wait was ended: its answer is dropped";
    return m_answered;
}

void ServerWait::end()
{
    if (!m_waiting)
        return;
    m_waiting = false;
    forget(this);
    // Closed, the busy indicator's animation stops; the box itself goes when the waiting code,
    // which may lie below a later event loop, returns.
    if (m_box)
        m_box->close();
    emit ended();
}

void ServerWait::endAll()
{
    // What an ended wait sets off may destroy another one.
    const std::vector<QPointer<ServerWait>> waits(runningWaits().begin(), runningWaits().end());
    if (!waits.empty())
        LOG(INFO) << "Ending " << waits.size() << " wait(s) for the server: their answers are dropped";
    for (const QPointer<ServerWait> &wait : waits) {
        if (wait)
            wait->end();
    }
}

void ServerWait::waitForTasks()
{
    std::vector<QFuture<void>> tasks;
    tasks.swap(startedTasks());
    for (QFuture<void> &task : tasks)
        task.waitForFinished();
}

void ServerWait::taskFinished()
{
    if (!m_waiting)
        return;
    // A logout has begun and aborted the request; the waits it ends must not show its failure
    // first.
    if (Corvane::OVMediaRequestManager::currentLogin() != m_login) {
        end();
        return;
    }
    m_waiting = false;
    m_answered = true;
    forget(this);
    emit answered();
}
