#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>

class QSocketNotifier;

// Keeps a second refresh of one account from running beside the first, whoever started either:
// an advisory lock on a file in the account's cache folder. The kernel drops it with its holder,
// however that ends, so an engine that was killed never leaves it behind.
class AccountRefreshLock : public QObject
{
    Q_OBJECT

public:
    explicit AccountRefreshLock(const QString &path, QObject *parent = nullptr);
    // Releases the lock. A wait still going on is left to end with the process.
    ~AccountRefreshLock() override;

    const QString &path() const { return m_path; }
    bool isLocked() const { return m_locked; }
    // The lock file cannot be opened or locked here: waiting would change nothing.
    bool hasFailed() const { return m_failed; }

    // Takes the lock when nobody holds it.
    bool tryLock();
    // Waits for the holder to let go on a thread of its own, without polling; waitEnded comes on
    // this object's thread once the lock is held (or the wait failed). False when no wait started.
    bool waitForLock();

signals:
    void waitEnded();

private:
    struct State;

    bool open();
    // A link at the lock's path is replaced by the file; nothing but the link is removed.
    void replaceLink(const QByteArray &path);
    void onWaitEnded();

    QString m_path;
    std::shared_ptr<State> m_state;
    std::unique_ptr<QSocketNotifier> m_notifier;
    bool m_locked = false;
    bool m_failed = false;
};
