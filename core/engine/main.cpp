#include "app/common/AppConfig.h"
#include "app/common/BrandLoader.h"
#include "app/common/LocalSocketFolderLinux.h"
#include "common/client/ClientConfig.h"
#include "common/event/SyncStatusEvent.h"
#include "common/utils/CorLogging.h"
#include "core/coreFactory/CoreFactory.h"
#include "core/engine/AccountRefreshLock.h"
#include "core/engine/CancelRefreshHandler.h"
#include "core/engine/RefreshThread.h"
#include "core/engine/SyncOptionManager.h"
#include "core/sync/QNotificationChannel.h"
#include "core/sync/QSyncProcessNotificationManager.h"
#include "modules/singleAppHandler/SingleAppHandler.h"
#include "core/sync/FileSystemSyncManagerInterface.h"

#include <easylogging++.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <QSocketNotifier>

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <csignal>

#include <cstring>
#include <functional>
#include <memory>
#include <string>

namespace {

const std::string stars(49, '*');

// TERM asks this refresh to end as cancelled (the tray cancels only the engine it started, so): the
// handler only wakes the main thread, which cancels as a cancel request does.
int terminatePipe[2] = {-1, -1};

void onTerminate(int)
{
    const char byte = 1;
    const ssize_t written = ::write(terminatePipe[1], &byte, 1);
    (void)written;
}

// Whether a TERM came since the last look; never waits.
bool takeTerminateRequest()
{
    bool came = false;
    char bytes[16];
    while (terminatePipe[0] >= 0 && ::read(terminatePipe[0], bytes, sizeof(bytes)) > 0)
        came = true;
    return came;
}

// First thing: a TERM that comes before the refresh listens is kept for it.
void keepTerminateRequests()
{
    if (::pipe2(terminatePipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    struct sigaction action = {};
    action.sa_handler = onTerminate;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
}

std::string bannerLine(const BrandingInterface &brand)
{
    return (brand.getAppName() + "-sync " + brand.getVersion() + " (" + brand.getBuildLabel() + ")").toStdString();
}

void logEnd(const BrandingInterface &brand, Corvane::SyncStatusEvent::Status status)
{
    LOG(INFO) << stars;
    LOG(INFO) << bannerLine(brand);
    LOG(INFO) << "Refresh ended with status " << Corvane::SyncStatusEvent::statusCodeToString(status);
    LOG(INFO) << stars << "\n";
}

// The account's cache folder: the refresh lock is held on the folder itself.
QString refreshLockPath(const ClientConfig &config)
{
    return QString::fromStdString(config.getCacheFolder());
}

// Whether the configuration allows a refresh: a user logged in, with a root folder.
Corvane::SyncStatusEvent::Status readyToRefresh(const ClientConfig &config)
{
    if (!config.getLoggedInFlag()) {
        LOG(ERROR) << "user is currently set as logged out: interrupting sync";
        return Corvane::SyncStatusEvent::InvalidCredential;
    }
    if (config.getRootFolderPath().empty()) {
        LOG(ERROR) << "main" << ": Root folder path in unset: cannot start refresh";
        return Corvane::SyncStatusEvent::GenericError;
    }
    return Corvane::SyncStatusEvent::Success;
}

// One writer per account: a refresh of the account that runs already, started by a tray that has
// since been restarted or by hand, is waited for, whoever started it. Its end changed the
// configuration (the last sync time, the quota, maybe the login), which is read again. A cancel
// while waiting ends the wait. Success once the lock is held; any other status ends the run.
// `waited` tells whether the tray has been told that this refresh runs.
Corvane::SyncStatusEvent::Status lockAccount(ClientConfig &config, CancelRefreshHandler &cancelHandler,
                                             std::unique_ptr<AccountRefreshLock> &lock,
                                             const std::function<void()> &waitStarts, bool &waited)
{
    using Status = Corvane::SyncStatusEvent;
    for (;;) {
        lock = std::make_unique<AccountRefreshLock>(refreshLockPath(config));
        if (lock->tryLock())
            return Status::Success;
        QEventLoop waiting;
        QObject::connect(lock.get(), &AccountRefreshLock::waitEnded, &waiting, &QEventLoop::quit);
        QObject::connect(&cancelHandler, &CancelRefreshHandler::cancelled, &waiting, &QEventLoop::quit);
        if (lock->hasFailed() || !lock->waitForLock())
            return Status::GenericError;
        LOG(INFO) << "Another refresh of this account runs: waiting for it to end";
        // A refresh waiting is a refresh under way: the tray shows it as running, not as up to date.
        if (!waited) {
            waited = true;
            waitStarts();
        }
        // The cancel handler has set the flag by the time the loop quits.
        if (!config.isToAbort())
            waiting.exec();
        if (config.isToAbort()) {
            LOG(INFO) << "Refresh cancelled while waiting";
            return Status::Cancelled;
        }
        if (!lock->isLocked())
            return Status::GenericError;
        LOG(INFO) << "The other refresh of this account ended";
        // What was read before the wait may be stale: a refresh on it could write over what the
        // other one recorded, or refresh an account logged out meanwhile.
        if (!config.read()) {
            LOG(ERROR) << "main" << ": the configuration cannot be read again after the wait: cannot start refresh";
            return Status::GenericError;
        }
        const Corvane::SyncStatusEvent::Status ready = readyToRefresh(config);
        if (ready != Status::Success)
            return ready;
        // Another account logged in meanwhile: its own lock is the one to hold.
        if (refreshLockPath(config) == lock->path())
            return Status::Success;
    }
}

bool hasCancelArgument(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--cancel") == 0)
            return true;
    }
    return false;
}

} // namespace

int main(int argc, char **argv)
{
    // A refresh holds a record per item of the tree and frees them in bulk: small blocks freed to
    // the allocator's fast lists cost a sweep over all of them at the next larger request (a
    // tenth of a no-change refresh of 100 000 files), freed the ordinary way they do not.
    mallopt(M_MXFAST, 0);
    keepTerminateRequests();
    QCoreApplication app(argc, argv);

    BrandingInterface *brand = retrieveBrand(QStringLiteral("brand"));
    if (!brand)
        return Corvane::SyncStatusEvent::GenericError;

    CorLogging::init(AppConfig::getLogsFolder(brand) + "synclog.txt");
    CorLogging::setMaxLogFileSize(5242880);
    CorLogging::setRollOutLogFileNumber(4);

    // Every socket of this process, the guard's and the progress channel's, lives in the brand's
    // private folder.
    LocalSocketFolderLinux::setFolder(AppConfig::getLocalSocketFolder(*brand));
    // A cancel run only looks for a running engine: were it to hold the lock even for a moment,
    // a refresh starting then would miss it. A refresh that missed the lock takes it once it is
    // free, so that it can always be cancelled.
    const bool cancelRun = hasCancelArgument(argc, argv);
    auto guard = std::make_unique<SingleAppHandler>(
        QString::fromUtf8((AppConfig::getSingleApplicationServiceName(*brand) + "-sync").c_str()),
        QString::fromUtf8(AppConfig::getConfigFolder(brand).c_str()),
        cancelRun ? SingleAppHandler::ProbeLock : SingleAppHandler::TakeLockWhenFree);

    if (guard->isRunning() && cancelRun) {
        return guard->sendCancelRefresh() ? Corvane::SyncStatusEvent::Success
                                          : Corvane::SyncStatusEvent::GenericError;
    }

    std::unique_ptr<ClientConfig> config(
        ClientConfig::getInstance(AppConfig::getAppContext(brand), AppConfig::getAuthType(brand)));
    if (!config) {
        LOG(ERROR) << "Can't get client configuration: exiting...";
        return Corvane::SyncStatusEvent::GenericError;
    }
    config->setCustomerSwv(brand->getVersion().toStdString());

    LOG(INFO) << stars;
    LOG(INFO) << bannerLine(*brand);
    LOG(INFO) << "Server account name: " << config->getUserId();
    LOG(INFO) << "Server url: " << config->getSyncURL();
    LOG(INFO) << stars;

    auto options = std::make_unique<SyncOptionManager>();
    if (argc <= 1) {
        LOG(INFO) << "No arguments specified for refresh: exiting...";
        LOG(INFO) << options->getHelpMessage();
        return Corvane::SyncStatusEvent::GenericError;
    }
    if (!options->parseCommandLine(argv)) {
        LOG(ERROR) << "Error parsing options: " << options->getLastErrorMessage();
        return Corvane::SyncStatusEvent::GenericError;
    }
    if (!config->getLoggedInFlag())
        return readyToRefresh(*config);
    if (!options->isOptionSet(SyncOptionManager::m_refreshOptionNameShort))
        return Corvane::SyncStatusEvent::Success;
    const Corvane::SyncStatusEvent::Status ready = readyToRefresh(*config);
    if (ready != Corvane::SyncStatusEvent::Success)
        return ready;

    // Heard from here on: a cancel that comes while this refresh waits for another ends it too.
    auto cancelHandler = std::make_unique<CancelRefreshHandler>(config.get());
    QObject::connect(guard.get(), &SingleAppHandler::cancelRefreshReceived, cancelHandler.get(),
                     &CancelRefreshHandler::cancelRefresh);
    const auto cancelIfAskedToEnd = [&cancelHandler] {
        if (!takeTerminateRequest())
            return;
        LOG(INFO) << "Asked to end by the signal TERM";
        cancelHandler->cancelRefresh();
    };
    std::unique_ptr<QSocketNotifier> terminateNotifier;
    if (terminatePipe[0] >= 0) {
        terminateNotifier = std::make_unique<QSocketNotifier>(terminatePipe[0], QSocketNotifier::Read);
        QObject::connect(terminateNotifier.get(), &QSocketNotifier::activated, cancelHandler.get(), cancelIfAskedToEnd);
    }
    cancelIfAskedToEnd();

    // Taken before the stores are opened, held until the process ends.
    std::unique_ptr<AccountRefreshLock> accountLock;
    const auto tellTray = [&brand](Corvane::SyncStatusEvent::Status status) {
        Corvane::QNotificationChannel channel(AppConfig::getSyncNotificationServiceName(*brand));
        Corvane::QSyncProcessNotificationManager(channel).postSyncProcessNotification(status);
    };
    bool waited = false;
    const Corvane::SyncStatusEvent::Status lockStatus =
        lockAccount(*config, *cancelHandler, accountLock, [&] { tellTray(Corvane::SyncStatusEvent::Start); }, waited);
    if (lockStatus != Corvane::SyncStatusEvent::Success && waited) {
        // The tray shows this run's refresh as going on: it ends there as any refresh does.
        tellTray(lockStatus);
        logEnd(*brand, lockStatus);
    }
    if (lockStatus != Corvane::SyncStatusEvent::Success)
        return lockStatus;
    // The main thread hears a TERM only once its loop runs: one that came meanwhile is taken now,
    // and the refresh ends before it asks the server anything.
    cancelIfAskedToEnd();
    if (config->isToAbort()) {
        LOG(INFO) << "Refresh cancelled before it started";
        if (waited)
            tellTray(Corvane::SyncStatusEvent::Cancelled);
        logEnd(*brand, Corvane::SyncStatusEvent::Cancelled);
        return Corvane::SyncStatusEvent::Cancelled;
    }

    auto coreFactory = std::make_unique<KVX::CoreFactory>(*config);
    std::unique_ptr<Corvane::FileSystemSyncManagerInterface> fileSystemSync = coreFactory->getFileSystemSync();

    auto channel = std::make_unique<Corvane::QNotificationChannel>(AppConfig::getSyncNotificationServiceName(*brand));
    auto notificationManager = std::make_unique<Corvane::QSyncProcessNotificationManager>(*channel);

    auto refreshThread = std::make_unique<RefreshThread>(*config, std::move(notificationManager),
                                                         std::move(fileSystemSync));
    // Posted rather than called: a refresh that ends before the event loop runs would otherwise
    // find no loop to end, and the process would never exit.
    QObject::connect(
        refreshThread.get(), &RefreshThread::refreshCompleted, refreshThread.get(),
        [](Corvane::SyncStatusEvent::Status status) {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [status] { QCoreApplication::exit(status); }, Qt::QueuedConnection);
        },
        Qt::DirectConnection);

    refreshThread->start();
    const auto status = static_cast<Corvane::SyncStatusEvent::Status>(app.exec());
    // The refresh thread still releases the refresh's objects, which use the channel, the
    // factory's stores and the configuration: those go only once it has finished.
    refreshThread->wait();

    logEnd(*brand, status);

    terminateNotifier.reset();
    cancelHandler.reset();
    channel.reset();
    refreshThread.reset();
    coreFactory.reset();
    options.reset();
    config.reset();
    guard.reset();
    // Last: the configuration and the stores are written for good by now.
    accountLock.reset();
    return status;
}
