/*
 * Collects changed paths in three sets and hands them out together through refreshRequest. The
 * first recorded change opens a batch and, unless blocked, starts the delay; after it,
 * sendRefreshSignal merges the sets, empties them and emits. Unblocking skips the delay and
 * delivers what has gathered at once.
 */
#include "components/fswatcher/LocalUpdatesController.h"

#include <QTimer>

#include <easylogging++.h>

LocalUpdatesController::LocalUpdatesController(QObject *parent)
    : QObject(parent)
{
}

void LocalUpdatesController::itemAdded(const QString &path)
{
    m_added.insert(path);
    checkAndSendRefreshRequestWithDelay();
}

void LocalUpdatesController::itemUpdated(const QString &path)
{
    m_updated.insert(path);
    checkAndSendRefreshRequestWithDelay();
}

void LocalUpdatesController::itemDeleted(const QString &path)
{
    if (m_added.remove(path)) {
        // Made and gone within one batch. On Linux a new file also arrives as written, so its
        // update goes with it.
        m_updated.remove(path);
        return;
    }
    m_deleted.insert(path);
    checkAndSendRefreshRequestWithDelay();
}

void LocalUpdatesController::checkAndSendRefreshRequestWithDelay()
{
    // Later changes join the open batch without restarting the delay: with 5000 ms, changes at 0
    // and 3000 go out together at 5000.
    if (m_deliveryPending)
        return;
    m_deliveryPending = true;
    if (m_blocked)
        return;
    sendRefreshRequestWithDelay();
}

void LocalUpdatesController::sendRefreshRequestWithDelay()
{
    if (m_delay == 0) {
        sendRefreshSignal();
        return;
    }
    QTimer::singleShot(int(m_delay), m_delay >= 2000 ? Qt::CoarseTimer : Qt::PreciseTimer, this,
                       &LocalUpdatesController::sendRefreshSignal);
}

QStringList LocalUpdatesController::getChangedItemList() const
{
    // A path present in several sets is listed once, in no particular order.
    QSet<QString> all = m_added;
    all.unite(m_updated);
    all.unite(m_deleted);
    return all.values();
}

void LocalUpdatesController::clearChangedItems()
{
    m_added.clear();
    m_updated.clear();
    m_deleted.clear();
}

void LocalUpdatesController::sendRefreshSignal()
{
    const QStringList paths = getChangedItemList();
    // State is reset before the signal, so a change reported by a receiver opens a new batch.
    clearChangedItems();
    m_deliveryPending = false;
    // Empty when, for instance, the one file added was deleted again before the delay ended.
    if (paths.isEmpty())
        return;
    LOG(INFO) << "Request sync: " << paths.size() << " items changed";
    emit refreshRequest(paths);
}

void LocalUpdatesController::blockRefreshRequests()
{
    LOG(INFO) << "Block local updates detection";
    m_blocked = true;
}

void LocalUpdatesController::unblockRefreshRequests()
{
    LOG(INFO) << "Unblock local updates detection";
    m_blocked = false;
    sendRefreshSignal();
}

void LocalUpdatesController::setBlocked(bool blocked)
{
    m_blocked = blocked;
    if (!blocked)
        sendRefreshSignal();
}

void LocalUpdatesController::discardPendingChanges()
{
    clearChangedItems();
}
