/*
 * Runs a refresh as two child programs in a row: the file system engine first, then the contacts
 * program if the engine's exit code and the settings allow it. startRefresh launches the engine,
 * and onFileSystemRefreshCompleted either reports its code as the result or starts the contacts
 * runner. When that one exits, onRefreshCompleted merges both codes into a single result.
 * m_engineStatus carries the engine's code from the first step to the second, and m_cancelAsked
 * tells a cancelled engine from one that failed.
 */
#include "components/refreshcontroller/AppRefreshController.h"

#include "common/client/ClientConfig.h"
#include "common/event/SyncStatusEvent.h"
#include "components/contacts/ContactsProductConfig.h"
#include "components/processRunner/ProcessRunner.h"
#include "components/processRunner/ProcessRunnerFactory.h"

#include <easylogging++.h>

#include <QCoreApplication>

AppRefreshController::AppRefreshController(ClientConfig &config, QObject *parent)
    : QObject(parent)
    , m_config(config)
{
    // Both programs are expected beside this one under its own name: "/usr/bin/tray" gives
    // "/usr/bin/tray-sync" and "/usr/bin/tray-contact-sync".
    const QString ownPath = QCoreApplication::applicationFilePath();
    setupFileSystemSync(ownPath + "-sync");
    setupContactsSync(ownPath + "-contact-sync");
}

AppRefreshController::~AppRefreshController() = default;

void AppRefreshController::wire(ProcessRunner &runner, bool reportStart, bool engine)
{
    // Asked for by the engine only: the contacts run belongs to the same refresh and must not
    // announce a second start.
    if (reportStart)
        connect(&runner, &ProcessRunner::processStarted, this, &AppRefreshController::refreshStarted);
    if (engine) {
        connect(&runner, &ProcessRunner::processEnded, this, &AppRefreshController::onFileSystemRefreshCompleted);
        connect(&runner, &ProcessRunner::processAborted, this, &AppRefreshController::onEngineAborted);
        // The engine's processKilled stays unconnected: a kill is only a request, and the outcome
        // comes with the engine's end, as an exit code or an abort.
        return;
    }
    connect(&runner, &ProcessRunner::processEnded, this, &AppRefreshController::onRefreshCompleted);
    connect(&runner, &ProcessRunner::processKilled, this, &AppRefreshController::refreshCanceled);
    connect(&runner, &ProcessRunner::processAborted, this, &AppRefreshController::refreshAborted);
}

void AppRefreshController::setupFileSystemSync(const QString &path)
{
    const std::string program = path.toUtf8().toStdString();
    m_engineRunner = ProcessRunnerFactory::makeProcessRunner(program, {"--refresh"});
    wire(*m_engineRunner, true, true);
}

void AppRefreshController::setupContactsSync(const QString &path)
{
    m_contactsRunner = ProcessRunnerFactory::makeProcessRunner(path.toUtf8().toStdString(), {"--refresh"});
    wire(*m_contactsRunner, false, false);
}

void AppRefreshController::startRefresh()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Either program still running means that a refresh is under way, so the request is dropped
    // without a signal.
    if (m_engineRunner->isProcessRunning() || m_contactsRunner->isProcessRunning())
        return;
    // Reset for each run, so that neither an old code nor an old cancel colours the new result.
    m_engineStatus = Corvane::SyncStatusEvent::Success;
    m_cancelAsked = false;
    // False means that the runner was not ready, for instance with no file at its path. A launch
    // that fails later arrives as processAborted instead.
    if (!m_engineRunner->exec()) {
        LOG(ERROR) << "Error starting file system refresh process";
        emit refreshAborted();
    }
}

void AppRefreshController::cancelRefresh()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    LOG(INFO) << "Cancel refresh";
    // Told to this application's own engine alone, which takes TERM for a cancel: a refresh of
    // the account started elsewhere, which it may wait for, goes on.
    if (m_engineRunner->isProcessRunning()) {
        // Set before the signal is sent and under the mutex that onEngineAborted takes, so an
        // abort caused by this kill finds it true.
        m_cancelAsked = true;
        m_engineRunner->kill();
    }
    if (m_contactsRunner->isProcessRunning())
        m_contactsRunner->kill();
}

bool AppRefreshController::isRefreshRunning() const
{
    return m_engineRunner->isProcessRunning() || m_contactsRunner->isProcessRunning();
}

// After these the contacts still get their run.
bool AppRefreshController::chainsContacts(int status)
{
    using Status = Corvane::SyncStatusEvent;
    switch (status) {
    case Status::Success:
    case Status::GenericError:
    case Status::ServerQuotaExceeded:
    case Status::ClientQuotaExceeded:
    case Status::RootFolderUnavailable:
    case Status::GracePeriod:
    case Status::RootFolderCacheError:
        return true;
    default:
        return false;
    }
}

// A contacts code outside the chaining set wins over the engine's. Otherwise the engine's failure
// comes first: GenericError with Success gives GenericError, and Success with ServerQuotaExceeded
// gives ServerQuotaExceeded.
int AppRefreshController::mergeStatuses(int engineStatus, int contactsStatus)
{
    if (!chainsContacts(contactsStatus))
        return contactsStatus;
    return engineStatus != Corvane::SyncStatusEvent::Success ? engineStatus : contactsStatus;
}

void AppRefreshController::onFileSystemRefreshCompleted(int exitCode)
{
    LOG(INFO) << "FileSystem sync completed: " << exitCode;
    std::lock_guard<std::mutex> lock(m_mutex);
    // Without a contacts run the engine's code is the final result and is reported unchanged.
    if (!chainsContacts(exitCode) || !m_config.isContactsSyncSupported() || !m_config.isContactsSyncEnabled()) {
        emit refreshCompleted(exitCode);
        return;
    }
    if (ContactsProductConfig::setupContactsSync(m_config)) {
        LOG(INFO) << "Starting contacts sync...";
        // Kept until the contacts program exits, when mergeStatuses needs it.
        m_engineStatus = exitCode;
        if (!m_contactsRunner->exec()) {
            LOG(ERROR) << "error starting contacts refresh process";
            emit refreshAborted();
        }
        // No completion is emitted yet: it follows from the contacts runner's own end.
        return;
    }
    LOG(WARNING) << "Client can't sync contacts, disabling contact sync";
    // The engine has just saved its last sync time and quota: take them in before saving, so the
    // tray's older copy never overwrites them.
    m_config.read();
    // Saved as disabled, so later refreshes end after the engine until the setting is turned on
    // again.
    m_config.setIsContactsSyncEnabled(false);
    m_config.save();
    emit refreshCompleted(exitCode);
}

void AppRefreshController::onEngineAborted()
{
    // Ended by the TERM that asked it to cancel before it could listen for it: cancelled.
    bool cancelled = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        cancelled = m_cancelAsked;
    }
    if (cancelled) {
        LOG(INFO) << "The engine ended on the cancel before it listened for it";
        // Reported as a completed refresh with the status Cancelled, so receivers of
        // refreshAborted do not take the user's cancel for a failure.
        emit refreshCompleted(Corvane::SyncStatusEvent::Cancelled);
        return;
    }
    emit refreshAborted();
}

// Reached only from the contacts runner, so exitCode is the contacts status and the engine's is
// the stored one.
void AppRefreshController::onRefreshCompleted(int exitCode)
{
    emit refreshCompleted(mergeStatuses(m_engineStatus, exitCode));
}
