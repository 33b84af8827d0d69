#pragma once

#include <QObject>
#include <QSet>
#include <QStringList>

#include <cstdint>

// Gathers the paths that the file-system watcher reports and, a quiet time after the first change
// of a batch, asks for one refresh for the whole batch. While blocked (a refresh runs) the batch
// is held and released when the block ends.
class LocalUpdatesController : public QObject
{
    Q_OBJECT

public:
    explicit LocalUpdatesController(QObject *parent = nullptr);

    void setDelayMSec(uint32_t delay) { m_delay = delay; }
    // Sets the block without logging; false also delivers at once.
    void setBlocked(bool blocked);
    bool isRefreshSignalBlocked() const { return m_blocked; }
    // Opens a batch without recording a path.
    void checkAndSendRefreshRequestWithDelay();
    // Schedules a delivery after the delay, whatever is pending or blocked.
    void sendRefreshRequestWithDelay();
    QStringList getChangedItemList() const;
    void clearChangedItems();

public slots:
    void itemAdded(const QString &path);
    void itemUpdated(const QString &path);
    void itemDeleted(const QString &path);
    void blockRefreshRequests();
    void unblockRefreshRequests();
    void discardPendingChanges();
    void sendRefreshSignal();

signals:
    void refreshRequest(const QStringList &changedPaths);

private:
    QSet<QString> m_added;
    QSet<QString> m_deleted;
    QSet<QString> m_updated;
    bool m_blocked = false;
    bool m_deliveryPending = false;
    uint32_t m_delay = 5000;
};
