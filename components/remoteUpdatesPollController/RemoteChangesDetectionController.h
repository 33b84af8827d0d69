#pragma once

#include "core/remoteChanges/RemoteChangesRequestStatusInfo.h"

#include <QFutureWatcher>
#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>
#include <string>
#include <vector>

class RemoteChangesProviderInterface;

// Polls the server for changes made elsewhere: one check per tick on the thread pool, a tick
// skipped while the previous check runs, the result turned into signals on the main thread.
class RemoteChangesDetectionController : public QObject
{
    Q_OBJECT

public:
    RemoteChangesDetectionController(std::unique_ptr<RemoteChangesProviderInterface> provider, uint32_t pollInterval,
                                     QObject *parent = nullptr);
    ~RemoteChangesDetectionController() override;

    void start();
    // Stops the timer and waits for a running check.
    void stop();
    bool isRunning() const { return m_started; }
    void setPollInterval(uint32_t seconds) { m_pollInterval = seconds; }
    uint32_t getPollInterval() const { return m_pollInterval; }
    void sendItemsChangedAtPathNotifications(const std::vector<std::string> &paths);

public slots:
    void pollRemoteChanges();
    void onRemoteChangesRequestCompleted(const RemoteChangesRequestStatusInfo &requestStatusInfo);

signals:
    void refreshRequest();
    void pollingFinished();
    void profileChanged();
    void featureChanged();
    void logoutRequest();
    void tAndCRequest();
    void updatedItemAtPath(const QString &itemPath);

private:
    std::unique_ptr<RemoteChangesProviderInterface> m_provider;
    uint32_t m_pollInterval;
    QTimer *m_pollTimer;
    bool m_started = false;
    QFutureWatcher<RemoteChangesRequestStatusInfo> m_pollWatcher;
};
