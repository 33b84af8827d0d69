/*
 * Declares the checker and its result type, a status paired with a feature list that is read only
 * when the status is Success.
 */
#pragma once

#include "common/orvium/OVRequestStatus.h"
#include "sapi/feature/Feature.h"

#include <QFutureWatcher>
#include <QObject>

#include <memory>
#include <utility>
#include <vector>

namespace Sapi {
class FeatureRequestManager;
}

using FeatureCheckResult = std::pair<Corvane::OVRequestStatus, std::vector<Sapi::Feature>>;

// Fetches the account's features on the thread pool when asked; one request at a time.
class FeatureChecker : public QObject
{
    Q_OBJECT

public:
    explicit FeatureChecker(std::unique_ptr<Sapi::FeatureRequestManager> requestManager, QObject *parent = nullptr);
    ~FeatureChecker() override;

public slots:
    void performRequest();
    void onfeatureCheckCompleted(const FeatureCheckResult &result);

signals:
    void featureChanged(const std::vector<Sapi::Feature> &features);
    void logoutRequest();

private:
    // Used by the pool task through a raw pointer, so it has to stay alive until the destructor
    // has waited for that task.
    std::unique_ptr<Sapi::FeatureRequestManager> m_requestManager;
    QFutureWatcher<FeatureCheckResult> m_watcher;
};
