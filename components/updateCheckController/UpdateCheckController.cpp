/*
 * Runs the cycle from a timer tick to an announced update package. performCheck() sends the
 * request, handleUpdateCheckCompleted() sorts the outcome, and checkActionOnUpdate() compares
 * versions and then cleans the spool, announces a package already on disk or starts a download.
 * m_state keeps checks and downloads from overlapping, so a path that ends the cycle has to put it
 * back to Idle. m_stopped is separate: it makes results that arrive after stop() count for
 * nothing, until the next performCheck() clears it.
 */
#include "components/updateCheckController/UpdateCheckController.h"

#include "app/common/BrandingInterface.h"
#include "common/client/ClientConfig.h"
#include "components/updateCheckController/QNetworkHttpRequestManager.h"
#include "components/updateCheckController/UpdateCheckUrlProvider.h"
#include "components/updateCheckController/UpdateChecker.h"
#include "components/updateCheckController/UpdatePackageDownloadManager.h"
#include "components/updateCheckController/UpdatePackageSpoolManager.h"
#include "components/upgradeManager/UpdatePackageSignature.h"

#include <easylogging++.h>

#include <QTimer>
#include <QVersionNumber>

UpdateCheckController::UpdateCheckController(ClientConfig &config, const BrandingInterface *brand, QObject *parent)
    : QObject(parent)
    , m_config(config)
    , m_requestManager(std::make_unique<QNetworkHttpRequestManager>())
{
    // Registered so that updatePackageAvailable can also be delivered through queued connections,
    // which copy their arguments by type name.
    qRegisterMetaType<UpdatePackageInfo>("UpdatePackageInfo");
    if (brand) {
        m_currentVersion = brand->getVersion().toStdString();
        m_publicKey = brand->getUpdatePublicKey();
    }
    m_checkUrl = UpdateCheckUrlProvider(&config).getCheckUrl();
    // The checker takes over the request manager, so m_requestManager is null from here on and
    // must not be used.
    m_checker = std::make_unique<UpdateChecker>(m_checkUrl, std::move(m_requestManager));
    m_timer = std::make_unique<QTimer>();
    connect(m_timer.get(), &QTimer::timeout, this, &UpdateCheckController::performCheck);
    connect(m_checker.get(), &UpdateChecker::updateCheckCompleted, this,
            &UpdateCheckController::handleUpdateCheckCompleted);
}

UpdateCheckController::~UpdateCheckController()
{
    stop();
}

bool UpdateCheckController::start()
{
    if (m_started)
        return false;
    m_started = true;
    // The first check comes one full interval after the start: 14400000 ms is four hours. A caller
    // that wants one at once calls performCheck() itself.
    m_timer->start(m_checkInterval);
    return true;
}

void UpdateCheckController::stop()
{
    LOG(INFO) << "Stopping upgrade checker...";
    // Set before the checker and the download are stopped, because aborting them may deliver a
    // completion at once, and the handlers must already see that it is to be dropped.
    m_stopped = true;
    if (m_timer->isActive())
        m_timer->stop();
    if (m_state == CheckRunning)
        m_checker->stop();
    if (m_state == DownloadRunning && m_downloadManager)
        m_downloadManager->stop();
    m_state = Idle;
    m_started = false;
}

void UpdateCheckController::performCheck()
{
    if (m_state != Idle) {
        LOG(INFO) << "Upgrade check request already running: discarding request";
        return;
    }
    // Read now: a new installation's login sets the server after this controller was made.
    if (m_config.getSyncURL().empty()) {
        LOG(INFO) << "Upgrade check skipped: no server configured yet";
        return;
    }
    // The address is built anew for each check, so a changed server or client type takes effect
    // without recreating the checker.
    m_checkUrl = UpdateCheckUrlProvider(&m_config).getCheckUrl();
    m_checker->setCheckUrl(m_checkUrl);
    LOG(INFO) << "Checking for upgrade...";
    m_stopped = false;
    m_state = CheckRunning;
    m_checker->startCheck();
}

void UpdateCheckController::handleUpdateCheckCompleted(const UpdateCheckStatusInfo &info)
{
    // A late answer after stop() must neither start a download nor announce a package.
    if (m_stopped) {
        m_state = Idle;
        return;
    }
    if (info.status == UpdateCheckStatusInfo::NoUpdateOffered) {
        LOG(INFO) << "Upgrade check completed: no update available";
        m_state = Idle;
        return;
    }
    if (info.status != UpdateCheckStatusInfo::Received) {
        LOG(ERROR) << "Upgrade check completed with error code: " << info.status;
        m_state = Idle;
        return;
    }
    LOG(INFO) << "Upgrade check successfully completed";
    checkActionOnUpdate(info.receipt);
}

void UpdateCheckController::checkActionOnUpdate(const UpdateCheckReceipt &receipt)
{
    m_receivedVersion = receipt.version;
    LOG(INFO) << "Received upgrade check recepit for version " << m_receivedVersion
              << " (current app version: " << m_currentVersion << ")";
    // Constructing this already creates the spool and version folders, even when the offered
    // version turns out not to be newer; the cleanup below then removes them again.
    const UpdatePackageSpoolManager spool(m_config, receipt);
    if (!upgradeAvailable()) {
        // Removes the whole spool, packages of other versions included, since nothing in it is
        // needed while the app is up to date. A failure is only logged and does not hold back
        // later checks.
        if (!spool.cleanupSpoolDir())
            LOG(WARNING) << "Unable to remove upgrade spool folder";
        m_state = Idle;
        return;
    }
    // A package on disk counts only when it is the one this answer signs: otherwise it is fetched
    // again (the download replaces it).
    if (spool.isUpdatePackageLocallyAvailable()
        && UpdatePackageSignature::verify(QString::fromStdString(spool.getPackagePath()),
                                          QByteArray::fromStdString(receipt.signature), m_publicKey)
        && UpdatePackageSignature::writeBeside(QString::fromStdString(spool.getPackagePath()),
                                               QByteArray::fromStdString(receipt.signature))) {
        // A package that stays in the spool is announced again after each check that offers the
        // same version, without another download.
        emit updatePackageAvailable(UpdatePackageInfo{m_receivedVersion, spool.getPackagePath()});
        m_state = Idle;
        return;
    }
    // performCheck() does not send a request during a download, but the completion handler is a
    // public slot and can be called at any time. Replacing the manager below would abort the
    // running transfer.
    if (m_state == DownloadRunning) {
        LOG(INFO) << "Upgrade package download request already scheduled: skipping action";
        return;
    }
    // The manager copies what it needs from the receipt and the spool, so both may go out of scope
    // while the download runs.
    m_downloadManager = std::make_unique<UpdatePackageDownloadManager>(receipt, spool, m_publicKey);
    if (!m_downloadManager->start()) {
        LOG(ERROR) << "Upgrade package download failed";
        m_downloadManager.reset();
        m_state = Idle;
        return;
    }
    // Connecting after start() loses nothing: start() itself does not emit the completion, which
    // follows from the reply's finished signal.
    connect(m_downloadManager.get(), &UpdatePackageDownloadManager::updatePackageDownloadCompleted, this,
            &UpdateCheckController::handleUpdatePackageDownloadCompleted);
    m_state = DownloadRunning;
}

bool UpdateCheckController::upgradeAvailable() const
{
    // Compared number by number, not as text: 1.10.0 is newer than 1.9.5, though it sorts before
    // it as a string. A received text that does not begin with a number gives an empty version,
    // which is never newer.
    const QVersionNumber received = QVersionNumber::fromString(QString::fromStdString(m_receivedVersion));
    const QVersionNumber current = QVersionNumber::fromString(QString::fromStdString(m_currentVersion));
    return QVersionNumber::compare(received, current) > 0;
}

void UpdateCheckController::handleUpdatePackageDownloadCompleted(bool success)
{
    // The manager is the sender: it goes once this signal has returned.
    UpdatePackageDownloadManager *finished = m_downloadManager.release();
    if (finished)
        finished->deleteLater();
    if (m_stopped) {
        m_state = Idle;
        return;
    }
    if (success && finished) {
        // finished can still be read here, because deleteLater() destroys it only when control is
        // back in the event loop. The state is Idle before the signal, so a directly connected
        // slot may start a new check.
        const UpdatePackageInfo info{m_receivedVersion, finished->getPackagePath()};
        m_state = Idle;
        emit updatePackageAvailable(info);
        return;
    }
    LOG(ERROR) << "Upgrade download failed";
    m_state = Idle;
}
