#include "components/fswatcher/LocalUpdatesController.h"

LocalUpdatesController::LocalUpdatesController(int gatherMs, QObject *parent)
    : QObject(parent)
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(gatherMs);
    connect(&m_timer, &QTimer::timeout, this, &LocalUpdatesController::release);
}

void LocalUpdatesController::blockRefreshRequests()
{
    m_blocked = true;
}

void LocalUpdatesController::unblockRefreshRequests()
{
    m_blocked = false;
    if (!m_pending.isEmpty() && !m_timer.isActive())
        release();
}

void LocalUpdatesController::discardPendingChanges()
{
    m_pending.clear();
    m_timer.stop();
}

void LocalUpdatesController::itemAdded(const QString &path) { gather(path); }
void LocalUpdatesController::itemDeleted(const QString &path) { gather(path); }
void LocalUpdatesController::itemUpdated(const QString &path) { gather(path); }

void LocalUpdatesController::gather(const QString &path)
{
    m_pending.insert(path);
    if (!m_timer.isActive())
        m_timer.start();
}

void LocalUpdatesController::release()
{
    if (m_blocked || m_pending.isEmpty())
        return;
    const QStringList paths = m_pending.values();
    m_pending.clear();
    emit refreshRequest(paths);
}
