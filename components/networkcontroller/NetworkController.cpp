#include "components/networkcontroller/NetworkController.h"

#include "common/client/ClientConfig.h"
#include "core/coreUtils/CoreUtils.h"

#include <QtConcurrent>

NetworkController::NetworkController(ClientConfig &config, int intervalMs, QObject *parent)
    : QObject(parent)
    , m_config(config)
{
    m_timer.setInterval(intervalMs);
    connect(&m_timer, &QTimer::timeout, this, &NetworkController::poll);
    connect(&m_watcher, &QFutureWatcher<int>::finished, this, [this] {
        const auto status = static_cast<Corvane::OVRequestStatus>(m_watcher.result());
        m_proxyError = status == Corvane::ProxyAuthenticationRequired;
        report(KVX::CoreUtils::isServerConnectionAvailable(status));
    });
}

NetworkController::~NetworkController()
{
    m_watcher.waitForFinished();
}

void NetworkController::start(bool pollNow)
{
    m_timer.start();
    if (pollNow)
        poll();
}

void NetworkController::stop(bool reset)
{
    m_timer.stop();
    if (reset)
        m_known = -1;
}

void NetworkController::serverIsAvailable()
{
    m_proxyError = false;
    report(true);
}

void NetworkController::poll()
{
    if (m_watcher.isRunning())
        return;
    ClientConfig *config = &m_config;
    m_watcher.setFuture(QtConcurrent::run([config] { return int(KVX::CoreUtils::pollServer(*config)); }));
}

void NetworkController::report(bool connected)
{
    if (m_known == int(connected))
        return;
    m_known = int(connected);
    emit networkConnectionStateChanged(connected);
}
