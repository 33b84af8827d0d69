/*
 * Fetches the user's profile on a pool thread and turns the answer into signals. performRequest
 * starts the task, the watcher's finished signal brings the result back to
 * onProfileCheckCompleted, and that emits the new profile or a request to log out.
 */
#include "components/profileChecker/ProfileChecker.h"

#include "common/orvium/OVMediaRequestManager.h"

#include <QtConcurrent>

#include <easylogging++.h>

ProfileChecker::ProfileChecker(std::unique_ptr<Corvane::OVMediaRequestManager> requestManager, QObject *parent)
    : QObject(parent)
    , m_requestManager(std::move(requestManager))
{
    connect(&m_watcher, &QFutureWatcher<ProfileCheckResult>::finished, this,
            [this] { onProfileCheckCompleted(m_watcher.result()); });
}

ProfileChecker::~ProfileChecker()
{
    if (m_watcher.isRunning()) {
        LOG(INFO) << "Profile check: wait for finished...";
        // Disconnected before the wait, so that no result is handled during destruction; the wait
        // is needed because the task uses the manager this object owns.
        m_watcher.disconnect(this);
        m_watcher.waitForFinished();
    }
}

void ProfileChecker::performRequest()
{
    if (m_watcher.isRunning()) {
        LOG(INFO) << "Profile check already running";
        return;
    }
    LOG(INFO) << "Performing profile check...";
    Corvane::OVMediaRequestManager *manager = m_requestManager.get();
    m_watcher.setFuture(QtConcurrent::run([manager] {
        Corvane::OVUserProfile profile;
        const Corvane::OVRequestStatus status = manager->getUserProfile(profile);
        return ProfileCheckResult(status, std::move(profile));
    }));
}

void ProfileChecker::onProfileCheckCompleted(const ProfileCheckResult &result)
{
    if (result.first == Corvane::Success) {
        emit profileChanged(result.second);
        return;
    }
    LOG(INFO) << "Get profile request failed with error: " << result.first;
    // Only a refused access asks for a logout; other failures are just logged, and the next
    // request may succeed.
    if (result.first == Corvane::AccessDenied)
        emit logoutRequest();
}
