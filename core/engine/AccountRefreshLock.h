#pragma once

#include <QObject>
#include <QString>

#include <memory>

class QSocketNotifier;

// Keeps a second refresh of one account from running beside the first, whoever started either:
// an advisory lock on the account's cache folder itself. The kernel drops it with its holder,
// however that ends, so an engine that was killed never leaves it behind. A folder that holds
// the account's stores cannot be removed, nor can a link or anything else be put in its place,
// so every refresh of the account meets on the one folder; a folder that was moved away before
// the lock was taken is found out and the lock taken again on the one now in place.
class AccountRefreshLock : public QObject
{
    Q_OBJECT

public:
    explicit AccountRefreshLock(const QString &cacheFolder, QObject *parent = nullptr);
    // Releases the lock. A wait still going on is left to end with the process.
    ~AccountRefreshLock() override;

    const QString &path() const { return m_path; }
    bool isLocked() const { return m_locked; }
    // The folder cannot be opened or locked here: waiting would change nothing.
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
    // The locked folder is still the one at the path; otherwise it is let go of, to start again.
    bool heldInPlace();
    bool startWait();
    void onWaitEnded();
    void fail(const char *what, int error);

    QString m_path;
    std::shared_ptr<State> m_state;
    std::unique_ptr<QSocketNotifier> m_notifier;
    bool m_locked = false;
    bool m_failed = false;
    // Folders found moved away after they were locked: a bound, should something keep moving them.
    int m_moves = 0;
};
