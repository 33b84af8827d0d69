/*
 * Collects the futures of pool tasks in one mutex-guarded list, so that a single call can block
 * until they have ended.
 */
#include "components/utils/PooledTasks.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace {

struct Tracked
{
    std::mutex mutex;
    std::vector<QFuture<void>> tasks;
};

Tracked &tracked()
{
    static Tracked state;
    return state;
}

} // namespace

void PooledTasks::track(const QFuture<void> &task)
{
    Tracked &state = tracked();
    std::lock_guard<std::mutex> lock(state.mutex);
    // Finished tasks are dropped first, so the list doesn't grow with each task ever run.
    state.tasks.erase(std::remove_if(state.tasks.begin(), state.tasks.end(),
                                     [](const QFuture<void> &done) { return done.isFinished(); }),
                      state.tasks.end());
    state.tasks.push_back(task);
}

void PooledTasks::waitForAll()
{
    std::vector<QFuture<void>> tasks;
    {
        std::lock_guard<std::mutex> lock(tracked().mutex);
        // Swapped out so that the wait holds no lock: a running task that calls track() can still
        // get the mutex and end.
        tasks.swap(tracked().tasks);
    }
    for (QFuture<void> &task : tasks)
        task.waitForFinished();
}
