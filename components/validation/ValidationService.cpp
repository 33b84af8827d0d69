/*
 * Repeats a check of uploaded files until none is left to check. The timer starts a check on the
 * thread pool, the watcher brings its status back to the service's own thread, and there the timer
 * is either started again or the service stopped. The pool task uses the handler by plain pointer,
 * so the handler has to live until the check has ended.
 */
#include "components/validation/ValidationService.h"

#include "sync/validation/ValidationStatusHandler.h"

#include <QtConcurrent>

#include <easylogging++.h>

#include <vector>

ValidationService::ValidationService(std::unique_ptr<Corvane::ValidationStatusHandler> handler, int interval,
                                     QObject *parent)
    : QObject(parent)
    , m_handler(std::move(handler))
    , m_interval(interval)
    , m_checkTimer(new QTimer(this))
{
    // The event signal is emitted on a pool thread; a queued connection can carry its argument
    // only if the type is registered.
    qRegisterMetaType<Corvane::HistoryEvent>("Corvane::HistoryEvent");
    connect(m_checkTimer, &QTimer::timeout, this, &ValidationService::updateItemsStatus);
    connect(&m_checkWatcher, &QFutureWatcher<Corvane::OVRequestStatus>::finished, this,
            [this] { onItemStatusCompleted(m_checkWatcher.result()); });
}

ValidationService::~ValidationService()
{
    // The owner stops the service first; a check still running here would outlive its handler.
    m_checkWatcher.disconnect(this);
    m_checkWatcher.waitForFinished();
}

void ValidationService::start()
{
    if (m_started) {
        LOG(INFO) << "Starting upload status validation already running. skip start";
        return;
    }
    LOG(INFO) << "Starting upload status validation...";
    if (!m_handler->hasItemsToCheck()) {
        LOG(INFO) << "No items for upload status validation. Service not started";
        return;
    }
    // The interval is in seconds, the timer takes milliseconds: 30 becomes 30000.
    m_checkTimer->setInterval(m_interval * 1000);
    LOG(INFO) << "Starting timer for upload status validation: " << m_interval << " (secs)";
    m_checkTimer->start();
    m_started = true;
}

void ValidationService::stop()
{
    LOG(INFO) << "Stopping upload status validation...";
    m_checkTimer->stop();
    // Cleared before the wait: the watcher reports the end of the check later, through the event
    // loop, and onItemStatusCompleted() then sees the flag and leaves the timer off.
    m_started = false;
    if (m_checkWatcher.isRunning()) {
        LOG(INFO) << "Upload status validation: wait for finished...";
        m_checkWatcher.waitForFinished();
    }
}

void ValidationService::updateItemsStatus()
{
    // One check at a time: a second future would replace the one being watched, and stop() would
    // no longer wait for the first.
    if (m_checkWatcher.isRunning())
        return;
    m_checkTimer->stop();
    Corvane::ValidationStatusHandler *handler = m_handler.get();
    m_checkWatcher.setFuture(QtConcurrent::run([this, handler] {
        std::vector<Corvane::HistoryEvent> events;
        const Corvane::OVRequestStatus status = handler->update(events);
        // Events gathered by an update that did not succeed are dropped.
        if (status == Corvane::Success)
            for (const Corvane::HistoryEvent &event : events)
                emit historyEventReceived(event);
        return status;
    }));
}

void ValidationService::onItemStatusCompleted(Corvane::OVRequestStatus requestStatus)
{
    LOG(INFO) << "Upload status validation finished with status: " << requestStatus;
    if (!m_started) {
        // Stopped while the check ran: a refresh has started, and a timer now would write the
        // item cache beside the engine. The next start looks again.
        LOG(INFO) << "Upload status validation stopped: not continued";
    } else if (m_handler->hasItemsToCheck()) {
        LOG(INFO) << "Not all items were validated, continue validation...";
        m_checkTimer->start();
    } else {
        LOG(INFO) << "Upload status validation completed: no more items to validate";
        // The check has ended by now, so this does not block; it clears the flag, and a later
        // start() can begin again.
        stop();
    }
    // Comes last, so a receiver that answers by calling stop() also ends a timer restarted just
    // above.
    if (requestStatus == Corvane::AccessDenied)
        emit logoutRequest();
}
