#pragma once

#include <QFuture>
#include <QtConcurrent>

#include <utility>

// The tray's tasks on the thread pool whose owner does not wait for them itself. Each reads what
// the application owns (the configuration, the request managers): the application waits for
// them all (waitForAll) before it frees any of that. Their requests are aborted first, so the
// wait is short.
namespace PooledTasks {

// Keeps the task until the application's wait; on any thread.
void track(const QFuture<void> &task);
// Returns once every task tracked so far has ended.
void waitForAll();

template <typename Function>
auto run(Function &&function)
{
    auto task = QtConcurrent::run(std::forward<Function>(function));
    track(task);
    return task;
}

} // namespace PooledTasks
