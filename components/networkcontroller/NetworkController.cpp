/*
 * Polls the server in the background and turns the answers into one signal about the connection.
 * pollServer() runs the request on the thread pool, onPollFinished() hands the result to
 * handleServerState(), and that emits a change and arms the timer for the next poll. While
 * m_started is false no poll begins and no answer is reported.
 */
#include "components/networkcontroller/NetworkController.h"

#include "common/client/ClientConfig.h"
#include "core/coreUtils/CoreUtils.h"

#include <QtConcurrent>

#include <easylogging++.h>

NetworkController::NetworkController(ClientConfig &config)
    : m_pollTimer(std::make_unique<QTimer>())
    , m_config(config)
{
    // A queued connection stores its arguments, so Qt has to know this type before the connections
    // below deliver it.
    qRegisterMetaType<QNetworkConfiguration>("QNetworkConfiguration");
    connect(m_pollTimer.get(), &QTimer::timeout, this, &NetworkController::pollServer);
    connect(&m_pollWatcher, &QFutureWatcher<Corvane::OVRequestStatus>::finished, this,
            &NetworkController::onPollFinished);
    connect(&m_configurationManager, &QNetworkConfigurationManager::configurationChanged, this,
            &NetworkController::configurationChanged, Qt::QueuedConnection);
    connect(&m_configurationManager, &QNetworkConfigurationManager::configurationRemoved, this,
            &NetworkController::configurationChanged, Qt::QueuedConnection);
    connect(&m_configurationManager, &QNetworkConfigurationManager::configurationAdded, this,
            &NetworkController::configurationAdded, Qt::QueuedConnection);
}

NetworkController::~NetworkController()
{
    stop(false);
    // The task holds a plain pointer to the configuration: its end is waited for, and its answer
    // must no longer reach this object.
    m_pollWatcher.disconnect(this);
    m_pollWatcher.waitForFinished();
}

void NetworkController::start(bool pollNow)
{
    LOG(INFO) << "Start network status checker";
    m_connected = false;
    m_reportNext = true;
    m_started = true;
    if (pollNow)
        pollServer();
    else
        startPollingTimer(m_pollInterval);
}

void NetworkController::stop(bool reportNext)
{
    LOG(INFO) << "Stopping network status checker...";
    m_connected = false;
    m_reportNext = reportNext;
    m_started = false;
    stopPollingTimer();
}

void NetworkController::pollServer()
{
    // One request at a time: a poll asked for meanwhile is dropped, and the running one answers
    // for it.
    if (!m_started || m_pollWatcher.isRunning())
        return;
    ClientConfig *config = &m_config;
    m_pollWatcher.setFuture(QtConcurrent::run([config] { return KVX::CoreUtils::pollServer(*config); }));
}

void NetworkController::checkNow()
{
    if (!m_started)
        return;
    m_reportNext = true;
    pollServer();
}

void NetworkController::onPollFinished()
{
    const Corvane::OVRequestStatus status = m_pollWatcher.result();
    // Kept even after a stop, unlike the state below.
    m_proxyError = status == Corvane::ProxyAuthenticationRequired;
    if (m_started)
        handleServerState(KVX::CoreUtils::isServerConnectionAvailable(status));
}

void NetworkController::serverIsAvailable()
{
    handleServerState(true);
}

void NetworkController::handleServerState(bool isServerAvailable)
{
    if (!m_started)
        return;
    if (m_reportNext || isServerAvailable != m_connected) {
        m_reportNext = false;
        m_connected = isServerAvailable;
        emit networkConnectionStateChanged(isServerAvailable);
    }
    // Restarts the interval, so news from another request also puts off the next poll by a full 60
    // s.
    startPollingTimer(m_pollInterval);
}

void NetworkController::configurationAdded(const QNetworkConfiguration &)
{
    // A new configuration matters only while the server is not reached.
    if (!m_connected)
        pollServer();
}

void NetworkController::configurationChanged(const QNetworkConfiguration &)
{
    pollServer();
}

void NetworkController::startPollingTimer(unsigned pollingInterval)
{
    m_pollTimer->start(int(pollingInterval));
}

void NetworkController::stopPollingTimer()
{
    m_pollTimer->stop();
}
