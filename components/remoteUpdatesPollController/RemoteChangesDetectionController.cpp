/*
 * A timer tick runs the provider's getChanges() on a thread-pool thread, and the future watcher
 * hands the result back on this object's thread, where its status decides which signals go out.
 * start() and stop() keep m_started, which a result arriving after stop() reads before it asks for
 * a refresh. The provider must outlive a running check, so the destructor waits for it through
 * stop().
 */
#include "components/remoteUpdatesPollController/RemoteChangesDetectionController.h"

#include "core/remoteChanges/RemoteChangesProviderInterface.h"

#include <QtConcurrent>

#include <easylogging++.h>

#include <sstream>

RemoteChangesDetectionController::RemoteChangesDetectionController(
    std::unique_ptr<RemoteChangesProviderInterface> provider, uint32_t pollInterval, QObject *parent)
    : QObject(parent)
    , m_provider(std::move(provider))
    , m_pollInterval(pollInterval)
    , m_pollTimer(new QTimer(this))
{
    // Qt needs the type registered before a queued signal or slot call can carry it.
    qRegisterMetaType<RemoteChangesRequestStatusInfo>("RemoteChangesRequestStatusInfo");
    connect(m_pollTimer, &QTimer::timeout, this, &RemoteChangesDetectionController::pollRemoteChanges);
    connect(&m_pollWatcher, &QFutureWatcher<RemoteChangesRequestStatusInfo>::finished, this,
            [this] { onRemoteChangesRequestCompleted(m_pollWatcher.result()); });
}

RemoteChangesDetectionController::~RemoteChangesDetectionController()
{
    // The pool thread works on a bare pointer to m_provider, so the check has to end before the
    // members go; the disconnect then keeps a finished event still in the queue from calling into
    // this object.
    stop();
    m_pollWatcher.disconnect(this);
}

void RemoteChangesDetectionController::start()
{
    LOG(INFO) << "Start remote changes detection";
    if (m_started)
        return;
    // Seconds become milliseconds: 300 gives 300000. The first check comes one whole interval
    // after start, and a value given to setPollInterval later counts only from the next stop and
    // start.
    m_pollTimer->setInterval(int(m_pollInterval * 1000));
    LOG(INFO) << "Starting timer for remote changes polling with interval: " << m_pollInterval << " secs";
    m_pollTimer->start();
    m_started = true;
}

void RemoteChangesDetectionController::stop()
{
    LOG(INFO) << "Stopping remote changes checks...";
    if (m_pollTimer->isActive()) {
        m_pollTimer->stop();
        m_started = false;
    }
    if (m_pollWatcher.isRunning()) {
        LOG(INFO) << "Remote changes checks: wait for finished...";
        // This blocks the caller, but the finished signal is delivered by the event loop
        // afterwards, so the result is handled with m_started already false.
        m_pollWatcher.waitForFinished();
    }
}

void RemoteChangesDetectionController::pollRemoteChanges()
{
    if (m_pollWatcher.isRunning())
        return;
    RemoteChangesProviderInterface *provider = m_provider.get();
    m_pollWatcher.setFuture(QtConcurrent::run([provider] { return provider->getChanges(); }));
}

void RemoteChangesDetectionController::onRemoteChangesRequestCompleted(
    const RemoteChangesRequestStatusInfo &requestStatusInfo)
{
    LOG(INFO) << "Remote changes request completed with status: " << requestStatusInfo.status;
    if (requestStatusInfo.status == RemoteChangesRequestStatusInfo::AccessRefused) {
        emit logoutRequest();
        return;
    }
    if (requestStatusInfo.status == RemoteChangesRequestStatusInfo::TermsNotAccepted) {
        emit tAndCRequest();
        return;
    }
    // Any other status ends here without a signal, pollingFinished included.
    if (requestStatusInfo.status != RemoteChangesRequestStatusInfo::Checked)
        return;
    emit pollingFinished();
    sendItemsChangedAtPathNotifications(requestStatusInfo.changedItemPaths);
    if (!requestStatusInfo.sourcesWithChanges.empty() || requestStatusInfo.gracePeriodChanged) {
        std::ostringstream names;
        for (const std::string &source : requestStatusInfo.sourcesWithChanges)
            names << " " << source;
        // A check that ended after stop belongs to a refresh that has started since: that refresh
        // fetches these changes, and a request now would only come back once it is over.
        if (!m_started) {
            LOG(INFO) << "Changes detected for source: " << names.str() << "; refresh already started";
        } else {
            LOG(INFO) << "Changes detected for source: " << names.str() << "; requesting refresh start";
            emit refreshRequest();
        }
    }
    if (requestStatusInfo.profileChanged)
        emit profileChanged();
    if (requestStatusInfo.featureChanged)
        emit featureChanged();
}

void RemoteChangesDetectionController::sendItemsChangedAtPathNotifications(const std::vector<std::string> &paths)
{
    for (const std::string &path : paths)
        emit updatedItemAtPath(QString::fromStdString(path));
}
