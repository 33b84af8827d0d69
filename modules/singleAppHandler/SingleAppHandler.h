#pragma once

#include <QLockFile>
#include <QObject>
#include <QString>

#include <memory>

class QLocalServerNotificationsListener;

// Tells whether another instance of the program runs, and carries a request to it. The instance
// that holds the lock file in the lock folder is the running one, and only it listens on the
// service's local socket. The guard only reports; the caller decides what to do.
class SingleAppHandler : public QObject
{
    Q_OBJECT

public:
    SingleAppHandler(const QString &serviceName, const QString &lockFolder, QObject *parent = nullptr);
    // Stops listening (removing the socket file), then releases the lock.
    ~SingleAppHandler() override;

    // True when another instance holds the lock.
    bool isRunning() const;

    // True when the request was written to the running instance; nothing is read back.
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

    QString m_serviceName;
    QLockFile m_lockFile;
    std::unique_ptr<QLocalServerNotificationsListener> m_listener;
};
