#pragma once

#include <QLockFile>
#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>

class QFileSystemWatcher;
class QLocalServerNotificationsListener;

// Tells whether another instance of the program runs, and carries a request to it. The instance
// that holds the lock file in the lock folder is the running one, and only it listens on the
// service's local socket. The guard only reports; the caller decides what to do.
// A cancel request also reaches every instance that waits to become the running one, through a
// file beside the socket that they watch: such an instance may be a refresh queued behind the
// running one, which the cancel must end too.
class SingleAppHandler : public QObject
{
    Q_OBJECT

public:
    enum LockMode {
        // Tries once; an instance that did not get the lock stays without it.
        TakeLock,
        // Tries once, then keeps trying while the event loop runs: an instance that only missed
        // the lock because another held it for a moment becomes the running one, and reachable.
        // One that missed the lock hears cancel requests all the same, and may hear one twice
        // once it holds the lock (by the file and by its socket).
        TakeLockWhenFree,
        // Never takes the lock, only looks whether another instance holds it: an instance that
        // only carries a request must not keep the running one from getting the lock.
        ProbeLock,
    };

    SingleAppHandler(const QString &serviceName, const QString &lockFolder, QObject *parent = nullptr);
    SingleAppHandler(const QString &serviceName, const QString &lockFolder, LockMode mode, QObject *parent = nullptr);
    // Stops listening (removing the socket file), then releases the lock.
    ~SingleAppHandler() override;

    // True when another instance holds the lock (this one does not hold it).
    bool isRunning() const;

    // True when the request was written to the running instance; nothing is read back. A cancel
    // request is told to the instances waiting for the lock first.
    bool sendCancelRefresh();
    bool sendCloseRunningApp();
    bool sendNewAppInstance();

signals:
    // Emitted on the guard's thread.
    void cancelRefreshReceived();
    void closeRunningAppReceived();
    void newAppInstanceReceived();

private:
    bool sendMessage(const QString &message);
    bool tryToLock(int timeoutMs);
    void startListening();
    void watchCancelRequests();
    void tellCancelToWaitingInstances();
    // Empty when there is no socket folder.
    QString cancelStampPath() const;
    // Whether a live process holds the lock file, found without taking it.
    bool isLockHeld() const;

    QString m_serviceName;
    QString m_lockPath;
    QLockFile m_lockFile;
    std::unique_ptr<QLocalServerNotificationsListener> m_listener;
    bool m_probeOnly = false;
    bool m_heldElsewhere = false;
    QTimer m_retryTimer;
    std::unique_ptr<QFileSystemWatcher> m_cancelWatcher;
};
