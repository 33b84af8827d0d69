/*
 * Runs getFeatures on a pool thread and hands the outcome back through a QFutureWatcher.
 * performRequest starts the task, the watcher's finished signal brings the result to
 * onfeatureCheckCompleted on this object's thread, and that emits featureChanged or, on
 * AccessDenied, logoutRequest.
 */
#include "components/featureHelper/FeatureChecker.h"

#include "sapi/feature/FeatureRequestManager.h"

#include <QtConcurrent>

#include <easylogging++.h>

FeatureChecker::FeatureChecker(std::unique_ptr<Sapi::FeatureRequestManager> requestManager, QObject *parent)
    : QObject(parent)
    , m_requestManager(std::move(requestManager))
{
    qRegisterMetaType<std::vector<Sapi::Feature>>("std::vector<Sapi::Feature>");
    connect(&m_watcher, &QFutureWatcher<FeatureCheckResult>::finished, this,
            [this] { onfeatureCheckCompleted(m_watcher.result()); });
}

FeatureChecker::~FeatureChecker()
{
    if (m_watcher.isRunning()) {
        LOG(INFO) << "Feature check: wait for finished...";
        // The task holds a raw pointer to the request manager, so the manager must not be
        // destroyed before the task ends. Disconnecting first keeps a late result from reaching a
        // half-destroyed object.
        m_watcher.disconnect(this);
        m_watcher.waitForFinished();
    }
}

void FeatureChecker::performRequest()
{
    if (m_watcher.isRunning()) {
        LOG(INFO) << "Feature check already running";
        return;
    }
    LOG(INFO) << "Performing feature check...";
    Sapi::FeatureRequestManager *manager = m_requestManager.get();
    m_watcher.setFuture(QtConcurrent::run([manager] {
        std::vector<Sapi::Feature> features;
        const Corvane::OVRequestStatus status = manager->getFeatures(features);
        return FeatureCheckResult(status, std::move(features));
    }));
}

void FeatureChecker::onfeatureCheckCompleted(const FeatureCheckResult &result)
{
    if (result.first == Corvane::Success) {
        emit featureChanged(result.second);
        return;
    }
    LOG(INFO) << "Get feature request failed with error: " << result.first;
    if (result.first == Corvane::AccessDenied)
        emit logoutRequest();
}
