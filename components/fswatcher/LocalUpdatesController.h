#pragma once

#include <QObject>
#include <QSet>
#include <QStringList>
#include <QTimer>

// Gathers the changes that the file-system watcher reports and asks for one refresh for all of
// them once no request is blocked and the gathering delay after the first change has passed.
// A minimal form: the filters and the item-level rules come with the full local change detection.
class LocalUpdatesController : public QObject
{
    Q_OBJECT

public:
    explicit LocalUpdatesController(int gatherMs = 5000, QObject *parent = nullptr);

    // Requests are held back while blocked; changes go on being gathered.
    void blockRefreshRequests();
    // Releases the held request, if any, at once.
    void unblockRefreshRequests();
    // Forgets the gathered changes.
    void discardPendingChanges();

    bool isBlocked() const { return m_blocked; }
    QStringList pendingChanges() const { return m_pending.values(); }

public slots:
    void itemAdded(const QString &path);
    void itemDeleted(const QString &path);
    void itemUpdated(const QString &path);

signals:
    void refreshRequest(const QStringList &paths);

private:
    void gather(const QString &path);
    void release();

    QTimer m_timer;
    QSet<QString> m_pending;
    bool m_blocked = true;
};
