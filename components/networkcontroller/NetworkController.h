#pragma once

#include "common/orvium/OVRequestStatus.h"

#include <QFutureWatcher>
#include <QNetworkConfigurationManager>
#include <QObject>
#include <QTimer>

#include <atomic>
#include <memory>

class ClientConfig;

// Tells whether the server can be reached: a server-information request on the thread pool every
// 60 s and whenever the system's network configurations change; the answer is reported when it
// changes, and always the first time after a start.
class NetworkController : public QObject
{
    Q_OBJECT

public:
    explicit NetworkController(ClientConfig &config);
    ~NetworkController() override;

    // With pollNow the server is asked at once, else after the interval.
    void start(bool pollNow);
    // A poll still running is not waited for: its answer is dropped.
    void stop(bool reportNext);
    bool hasProxyError() const { return m_proxyError; }
    bool isRunning() const { return m_started; }
    // Asks the server now and reports the answer even when it has not changed.
    void checkNow();
    void stopPollingTimer();

public slots:
    void pollServer();
    // Another request has just reached the server.
    void serverIsAvailable();
    void handleServerState(bool isServerAvailable);
    void configurationAdded(const QNetworkConfiguration &configuration);
    void configurationChanged(const QNetworkConfiguration &configuration);
    void startPollingTimer(unsigned pollingInterval);

signals:
    void networkConnectionStateChanged(bool isConfigurationConnected);

private:
    void onPollFinished();

    QNetworkConfigurationManager m_configurationManager;
    std::unique_ptr<QTimer> m_pollTimer;
    std::atomic<bool> m_connected{false};
    ClientConfig &m_config;
    unsigned m_pollInterval = 60000;
    bool m_reportNext = true;
    QFutureWatcher<Corvane::OVRequestStatus> m_pollWatcher;
    std::atomic<bool> m_started{false};
    bool m_proxyError = false;
};
