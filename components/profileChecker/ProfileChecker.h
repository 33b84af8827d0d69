/*
 * Declares a checker that pairs the request's status with the fetched profile, so both travel
 * through one future. The watcher says whether a request runs and announces its end.
 */
#pragma once

#include "common/orvium/OVRequestStatus.h"
#include "common/orvium/codec/OVUserProfile.h"

#include <QFutureWatcher>
#include <QObject>

#include <memory>
#include <utility>

namespace Corvane {
class OVMediaRequestManager;
}

using ProfileCheckResult = std::pair<Corvane::OVRequestStatus, Corvane::OVUserProfile>;

// Fetches the user's profile on the thread pool when asked; one request at a time.
class ProfileChecker : public QObject
{
    Q_OBJECT

public:
    explicit ProfileChecker(std::unique_ptr<Corvane::OVMediaRequestManager> requestManager, QObject *parent = nullptr);
    ~ProfileChecker() override;

public slots:
    void performRequest();
    void onProfileCheckCompleted(const ProfileCheckResult &result);

signals:
    void profileChanged(const Corvane::OVUserProfile &profile);
    void logoutRequest();

private:
    // The pool task holds only a raw pointer to it, so it must not be replaced or freed while the
    // watcher runs.
    std::unique_ptr<Corvane::OVMediaRequestManager> m_requestManager;
    QFutureWatcher<ProfileCheckResult> m_watcher;
};
