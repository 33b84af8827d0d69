/*
 * Drives the desktop client through its life as a state machine: startup, login, offline, online,
 * each with a sync-disabled form, and an unavailable root folder. init() reads the configuration,
 * wires the long-lived services and posts the signal that starts run(), which leads to the login
 * or to a first server check. User actions, network changes and refresh results then arrive as
 * signals and end in the changeTo methods, which compare with the old m_status before they write
 * the new one. A refresh is framed by refreshStart(), which silences the watchers and saves the
 * configuration, and refreshCompleted(), which reads it again and releases them. m_quitting and
 * m_loggingOut turn away signals that arrive too late.
 */
#include "components/appcontroller/AppController.h"

#include "app/common/AppConfig.h"
#include "app/common/BrandingInterface.h"
#include "common/client/ClientConfig.h"
#include "common/event/HistoryEvent.h"
#include "common/event/SyncStatusEvent.h"
#include "common/orvium/OVMediaRequestManager.h"
#include "common/utils/FileSystem.h"
#include "common/utils/Obfuscator.h"
#include "components/contacts/ContactsProductConfig.h"
#include "components/contactsWatcher/ContactsWatcher.h"
#include "components/featureHelper/FeatureChecker.h"
#include "components/fileBrowserExtensionHelper/FinderExtensionHelper.h"
#include "components/featureHelper/FeatureHelper.h"
#include "components/fswatcher/FsWatcher.h"
#include "components/fswatcher/LocalUpdatesController.h"
#include "components/movetodrive/MoveToDrive.h"
#include "components/networkcontroller/NetworkController.h"
#include "components/profileChecker/ProfileChecker.h"
#include "components/profileChecker/ProfileFieldsHelper.h"
#include "components/profileChecker/ProfileHandler.h"
#include "sapi/profile/ProfileRequestManagerInterface.h"
#include "components/notifycontroller/NotifyController.h"
#include "components/notifycontroller/SyncEngineJsonMessageHandler.h"
#include "components/refreshcontroller/AppRefreshController.h"
#include "components/remoteUpdatesPollController/RemoteChangesDetectionController.h"
#include "core/remoteChanges/RemoteChangesProviderInterface.h"
#include "components/rootfolder/RootFolderManagerInterface.h"
#include "core/upgrade/LegacyConfigUpgrade.h"
#include "components/selectiveSyncManager/SelectiveSyncManager.h"
#include "components/startupActionsManager/StartupActionsManager.h"
#include "components/syncTagService/SyncNotificationProxy.h"
#include "components/syncTagService/SyncTagServiceInterface.h"
#include "components/updateCheckController/UpdateCheckController.h"
#include "components/upgradeManager/UpgradeManager.h"
#include "components/utils/ApplicationSetup.h"
#include "components/utils/LocalizableStrings.h"
#include "components/utils/PooledTasks.h"
#include "components/utils/RefreshState.h"
#include "components/utils/UiText.h"
#include "components/validation/ValidationService.h"
#include "sapi/feature/FeatureRequestManager.h"
#include "sync/validation/ValidationStatusHandler.h"
#include "core/coreFactory/CoreFactory.h"
#include "core/coreUtils/CoreUtils.h"
#include "core/fileManagerServices/ToolsActionMessageHandler.h"
#include "core/syncTagStatus/SyncTagStatusProviderInterface.h"
#include "core/syncTagStatus/ToolsOptionsProvider.h"
#include "core/notifications/QLocalServerNotificationsListener.h"
#include "core/selectiveSync/SelectiveSyncDataHandler.h"
#include "core/sync/FileSystemSyncManagerInterface.h"
#include "qt/http/RequestHandler.h"
#include "sync/LocalScannerInterface.h"
#include "widgets/dialogs/AboutDialog.h"
#include "widgets/dialogs/AddEmailDialog.h"
#include "widgets/emailValidation/VerifyEmailDialog.h"
#include "widgets/termsAndConditions/TermsAndConditionsDialog.h"
#include "widgets/dialogs/ErrorMessageBox.h"
#include "widgets/dialogs/MsgBox.h"
#include "widgets/dialogs/ServerWait.h"
#include "widgets/login/LoginDialog.h"
#include "widgets/login/ProxyAuthDialog.h"
#include "widgets/login/webview/LoginWebView.h"
#include "widgets/settings/SettingsPanel.h"
#include "widgets/sharingtools/GetLinkActionInterface.h"
#include "widgets/sharingtools/MakePrivateConfirmationDialog.h"
#include "widgets/trayicon/ClientTrayIcon.h"
#include "widgets/wizards/FirstRunWizard.h"
#include "widgets/wizards/UpgradeWizard.h"

#include <easylogging++.h>

#include <algorithm>

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QThread>
#include <QScopedValueRollback>
#include <QTimer>
#include <QUrl>
#include <QtConcurrent>

#include <utility>

// Queued connections copy their arguments into an event, and QFuture results cross threads, so
// these types need a metatype. The constructor registers the same three under the names used in
// the signal signatures.
Q_DECLARE_METATYPE(std::vector<std::string>)
Q_DECLARE_METATYPE(KVX::RequestResult)
Q_DECLARE_METATYPE(Corvane::HistoryEvent)

namespace {

const int firstRetryDelayMs = 15 * 1000;
// In milliseconds, as QTimer takes them. The delay is doubled before it is capped, and twice this
// limit is 1 200 000, far inside an int.
const int longestRetryDelayMs = 10 * 60 * 1000;

// Refreshes that ended on a failure that may pass by itself: the server's or the connection's.
bool isRetriedFailure(int status)
{
    using Status = Corvane::SyncStatusEvent;
    // Statuses outside this list, a cancelled run, refused credentials or unaccepted terms among
    // them, need something other than waiting: a user's action, a login or a repair. An unknown
    // code also counts as not retried. The result decides two things in refreshCompleted():
    // whether a retry is scheduled, and whether a request made during the run gets its own refresh
    // at once.
    switch (status) {
    case Status::GenericError:
    case Status::PaymentRequired:
    case Status::Forbidden:
    case Status::ServerQuotaExceeded:
    case Status::ClientQuotaExceeded:
    case Status::InternalServerError:
    case Status::NetworkError:
    case Status::ProxyAuthError:
    case Status::FatalError:
        return true;
    default:
        return false;
    }
}

std::string statusText(int status)
{
    return Corvane::SyncStatusEvent::statusCodeToString(static_cast<Corvane::SyncStatusEvent::Status>(status));
}

} // namespace

QString appStatusToString(int status)
{
    // The position is the numeric value of the state, so the order here must follow the
    // enumeration. A new state needs a name here and a higher limit in the range check below;
    // until then it is logged as "Undefined", as -1 or 7 would be, and the array is not read past
    // its end.
    static const char *names[] = {"Startup", "Logout", "Offline", "Offline with Sync Disabled", "Online",
                                  "Online with Sync Disabled", "Drive Unavailable"};
    return status >= 0 && status <= 6 ? QString::fromLatin1(names[status]) : QStringLiteral("Undefined");
}

// Without a configuration the core factory, tray icon, settings panel, refresh controller and root
// folder manager stay null, and init() returns false before it uses them. Each block that needs
// them is therefore guarded here. The order matters too: the core factory comes first because the
// dialogs and the profile handler take their request managers from it.
AppController::AppController(BrandingInterface *brand, std::unique_ptr<StartupActionsManager> startupActions,
                             QObject *parent)
    : QObject(parent)
    , m_brand(brand)
{
    // This object deletes the configuration, as the last step of its destructor. The services and
    // pool tasks work on the same instance through plain pointers or references, so it has to
    // outlive them.
    m_config = ClientConfig::getInstance(AppConfig::getAppContext(m_brand), AppConfig::getAuthType(m_brand));
    m_refreshState = new RefreshState(false, this);
    m_retryTimer = new QTimer(this);
    m_retryTimer->setSingleShot(true);
    connect(m_retryTimer, &QTimer::timeout, this, &AppController::retryFailedRefresh);
    if (m_config) {
        m_coreFactory = std::make_unique<KVX::CoreFactory>(*m_config);
        m_trayIcon = new ClientTrayIcon(m_brand, *m_config);
        m_aboutDialog = std::make_unique<AboutDialog>(m_brand);
        // The panel gets a way to start a logout and receives the future itself. Its loggedOut
        // signal then leads to changeToLogoutState(), while a logout begun by performLogout() is
        // followed by m_logoutWatcher.
        m_settingsPanel = new SettingsPanel(m_brand, m_refreshState, *m_config, [this] { return startLogout(); });
        m_refreshController = std::make_unique<AppRefreshController>(*m_config);
    }
    m_termsDialog = std::make_unique<TermsAndConditionsDialog>(
        m_brand, m_config, m_coreFactory ? m_coreFactory->getMediaRequestManager() : nullptr);
    // The dialog is opened with show(), which returns at once, so the modality is what keeps the
    // other windows blocked while the terms are on screen.
    m_termsDialog->setWindowModality(Qt::ApplicationModal);
    m_addEmailDialog = std::make_unique<AddEmailDialog>(
        m_brand, m_config, m_coreFactory ? m_coreFactory->getMediaRequestManager() : nullptr);
    m_verifyEmailDialog = std::make_unique<VerifyEmailDialog>(
        m_brand, m_config, m_coreFactory ? m_coreFactory->getMediaRequestManager() : nullptr);
    if (m_config)
        m_profileHandler = std::make_unique<ProfileHandler>(
            m_brand, *m_config, std::make_unique<ProfileFieldsHelper>(m_coreFactory->getProfileRequestManager()));
    m_featureHelper = std::make_unique<FeatureHelper>();
    m_status = Startup;
    m_startupActionsManager = std::move(startupActions);
    if (m_config) {
        m_rootFolderManager = RootFolderManagerFactory::createRootFolderManager(m_brand, *m_config);
        m_updateCheckController = std::make_unique<UpdateCheckController>(*m_config, m_brand);
        // A second copy of the setting, held outside the configuration. refreshCompleted() reads
        // the configuration again after each run, and a choice the user made during that run
        // survives only in this member until a sync-disabled state saves it.
        m_syncDisabled = m_config->isSyncDisabled();
    }
    m_upgradeManager = UpgradeManagerFactory::createUpgradeManager(m_brand);
    m_updateCheckPerformed = false;

    qRegisterMetaType<KVX::RequestResult>("KVX::RequestResult");
    qRegisterMetaType<std::vector<std::string>>("std::vector<std::string>");
    qRegisterMetaType<Corvane::HistoryEvent>("Corvane::HistoryEvent");
    if (m_config) {
        m_config->setCustomerSwv(m_brand->getVersion().toStdString());
        if (m_startupActionsManager)
            m_startupActionsManager->completeStartupAction(*m_config);
    }
    // From here on Qt's own debug and warning messages go through this handler instead of Qt's
    // default output.
    qInstallMessageHandler(myLogHandler);

    // Queued, so run() starts from the event loop after init() has returned. run() may open a
    // modal login dialog, which would otherwise keep init() from returning for as long as the
    // dialog is open.
    connect(this, &AppController::appInitialized, this, &AppController::run, Qt::QueuedConnection);
    if (m_trayIcon) {
        // The refresh and sync switches are queued: the tray's signal returns before the
        // controller changes state, so no state change runs inside the tray's own call.
        connect(m_trayIcon, &ClientTrayIcon::startRefreshAction, this, &AppController::refreshRequestedByUser,
                Qt::QueuedConnection);
        connect(m_trayIcon, &ClientTrayIcon::cancelRefreshAction, this, &AppController::refreshCancel,
                Qt::QueuedConnection);
        connect(m_trayIcon, &ClientTrayIcon::disableSyncAction, this, &AppController::disableSyncing,
                Qt::QueuedConnection);
        connect(m_trayIcon, &ClientTrayIcon::enableSyncAction, this, &AppController::enableSyncing,
                Qt::QueuedConnection);
        connect(m_trayIcon, &ClientTrayIcon::showSettings, this, &AppController::showSettingsDialog);
        connect(m_trayIcon, &ClientTrayIcon::showAboutDialog, m_aboutDialog.get(), &AboutDialog::show);
        connect(m_trayIcon, &ClientTrayIcon::showGetLinkDialog, this, &AppController::showGetLinkDialog);
        connect(m_trayIcon, &ClientTrayIcon::showGetLink, m_trayIcon, [this] { showGetLinkDialog(QString()); },
                Qt::DirectConnection);
        connect(m_trayIcon, &ClientTrayIcon::quitAction, this, &AppController::handleQuit);
    }
    if (m_settingsPanel) {
        // The panel has finished its logout request by itself when this arrives, so the state
        // change follows directly, without the watcher that serves performLogout().
        connect(m_settingsPanel, &SettingsPanel::loggedOut, this, &AppController::changeToLogoutState);
        connect(m_settingsPanel, &SettingsPanel::refreshCancelRequest, this, &AppController::refreshCancel,
                Qt::QueuedConnection);
        connect(m_settingsPanel, &SettingsPanel::refreshRequest, this, &AppController::refreshStart,
                Qt::QueuedConnection);
        connect(m_settingsPanel, &SettingsPanel::moveRootFolder, this, &AppController::moveRootFolder,
                Qt::QueuedConnection);
        connect(this, &AppController::rootFolderMoved, m_settingsPanel, &SettingsPanel::rootFolderMoved,
                Qt::QueuedConnection);
    }
    if (m_refreshController) {
        // The start comes from the engine's watching thread through one queued hop, as its end
        // does: a second hop would let a very fast run's end overtake its start.
        connect(m_refreshController.get(), &AppRefreshController::refreshStarted, this, &AppController::refreshStarted);
        connect(m_refreshController.get(), &AppRefreshController::refreshCompleted, this,
                &AppController::refreshCompleted);
        connect(m_refreshController.get(), &AppRefreshController::refreshAborted, this, &AppController::refreshAborted,
                Qt::QueuedConnection);
    }
    connect(qApp, &QCoreApplication::aboutToQuit, this, &AppController::aboutToQuit);
    // The emitting thread waits until the slot has run on the main thread, so callers can rely on
    // the services being gone when the call returns. Emitted on the main thread itself this would
    // deadlock, which is why the callers test isGuiThread() first.
    connect(this, &AppController::stopUserServicesInMainThread, this, &AppController::stopUserDependedServicesImpl,
            Qt::BlockingQueuedConnection);
    connect(this, &AppController::stopLocalChangesCheckInMainThread, this, &AppController::stopLocalChangesCheckImpl,
            Qt::BlockingQueuedConnection);
    // The watchers are connected before a future is set on them, so a task that ends very quickly
    // still reports its end. The slots run on this object's thread, and result() does not block
    // there because the task has finished.
    connect(&m_logoutWatcher, &QFutureWatcher<KVX::RequestResult>::finished, this,
            [this] { onLogoutRequestCompleted(m_logoutWatcher.result()); });
    connect(&m_onlineTaskWatcher, &QFutureWatcher<void>::finished, this, &AppController::onOnlineTaskFinished);
    connect(&m_startupCheckWatcher, &QFutureWatcher<Corvane::OVRequestStatus>::finished, this,
            &AppController::onStartupCheckFinished);
}

// Works in three stages: stop requests and wait for tasks, delete the interface and the services,
// then delete what they were built on. A new member that uses the configuration, the core factory
// or another service must be placed ahead of what it uses.
AppController::~AppController()
{
    // The tasks read the configuration and the services deleted below: their requests end, no
    // later one goes out, and they end, before anything goes.
    Corvane::RequestHandler::shutDown();
    ServerWait::waitForTasks();
    PooledTasks::waitForAll();
    m_logoutWatcher.waitForFinished();
    // The quota task runs through QtConcurrent and not through PooledTasks, so the pool wait above
    // does not cover it. It holds a plain pointer to the configuration. A watcher that was never
    // given a future returns at once.
    m_onlineTaskWatcher.waitForFinished();
    m_startupCheckWatcher.waitForFinished();
    delete m_trayIcon;
    m_trayIcon = nullptr;
    delete m_settingsPanel;
    m_settingsPanel = nullptr;
    m_aboutDialog.reset();
    // The rest in reverse order of declaration; the configuration after everything that uses it.
    m_syncTagService.reset();
    m_toolsActionListener.reset();
    m_upgradeManager.reset();
    m_updateCheckController.reset();
    m_rootFolderManager.reset();
    m_startupActionsManager.reset();
    m_featureChecker.reset();
    m_featureHelper.reset();
    m_profileHandler.reset();
    m_profileChecker.reset();
    m_validationService.reset();
    m_remoteChangesController.reset();
    m_syncNotificationsListener.reset();
    m_contactsWatcher.reset();
    m_fsWatcher.reset();
    m_localUpdatesController.reset();
    m_notifyController.reset();
    m_networkController.reset();
    m_refreshController.reset();
    m_verifyEmailDialog.reset();
    m_addEmailDialog.reset();
    m_termsDialog.reset();
    // Both objects were created with m_coreUtils and the configuration, so they go before those.
    // When none is open the pointer is null and delete does nothing.
    delete m_makePrivateDialog.data();
    delete m_getLinkAction.data();
    m_authHandler.reset();
    m_coreUtils.reset();
    m_coreFactory.reset();
    delete m_config;
    // Nothing of this application makes requests any more.
    Corvane::RequestHandler::reopen();
}

// False means the configuration is missing or unreadable: no service has been started,
// appInitialized is not sent and run() never comes. The order of the calls below counts:
// initTrayNotifications() creates m_notifyController, which the two e-mail dialogs are connected
// to further down. The services that belong to a user are not made here but in
// setupUserDependedServices().
bool AppController::init()
{
    if (!m_config || !m_config->read()) {
        LOG(ERROR) << "Unable to read client config";
        return false;
    }
    m_upgradeManager->checkForPostUpgradeActions();
    initAuthHandler();
    initTrayNotifications();
    initFsWatcher();
    initContactWatcher();
    initAppUpdateController();
    initNetworkController();
    initTAndCDialog();
    initAddEmailDialog();
    initVerifyEmailDialog();
    FinderExtensionHelper(m_brand).loadPlugin();
    initSyncTagService();
    initToolsActionListener();
    emit appInitialized();
    return true;
}

// Compares with the thread of the application object, which is where this controller's slots run.
// The stop methods use it to choose between a direct call and the blocking signal.
bool AppController::isGuiThread()
{
    return QThread::currentThread() == QCoreApplication::instance()->thread();
}

void AppController::initAuthHandler()
{
    m_authHandler = m_coreFactory->getAuthenticationHandler();
}

void AppController::initAppUpdateController()
{
    // Connected before start(), so a package found right away is not missed.
    connect(m_updateCheckController.get(), &UpdateCheckController::updatePackageAvailable, this,
            &AppController::updatePackageAvailable);
    m_updateCheckController->start();
}

void AppController::initTrayNotifications()
{
    // Builds the path from the sync engine to the tray: the listener receives messages, the JSON
    // handler turns each into a signal, and the notify controller reacts to it. The listener does
    // not listen yet; refreshStart() starts it and refreshCompleted() stops it.
    m_notifyController = NotifyControllerUtils::getNotifyController(m_trayIcon, m_brand, m_config);
    connect(m_notifyController.get(), &NotifyController::logoutRequest, this, &AppController::performLogout);
    connect(m_trayIcon, &ClientTrayIcon::updateQuotaRequest, m_notifyController.get(), &NotifyController::updateQuota);
    auto handler = std::make_unique<SyncEngineJsonMessageHandler>();
    NotifyController *notify = m_notifyController.get();
    connect(handler.get(), &SyncEngineJsonMessageHandler::syncStatusChanged, notify, &NotifyController::syncStatusChanged);
    connect(handler.get(), &SyncEngineJsonMessageHandler::syncSourceStatusChanged, notify,
            &NotifyController::syncSourceStatusChanged);
    connect(handler.get(), &SyncEngineJsonMessageHandler::sourceChangesRecieved, notify,
            &NotifyController::sourceChangesReceived);
    connect(handler.get(), &SyncEngineJsonMessageHandler::sourceItemStatusChanged, notify,
            &NotifyController::sourceItemStatusChanged);
    connect(handler.get(), &SyncEngineJsonMessageHandler::transportStatusChanged, notify,
            &NotifyController::transportStatusChanged);
    connect(handler.get(), &SyncEngineJsonMessageHandler::sourceItemExcluded, notify,
            &NotifyController::sourceItemExcluded);
    connect(handler.get(), &SyncEngineJsonMessageHandler::historyEventReceived, notify,
            &NotifyController::historyEventReceivedMessage);
    // The listener takes ownership of the handler. Moving the unique_ptr leaves the object itself
    // where it is, so the connections made above stay valid, and they end when the listener
    // deletes the handler.
    m_syncNotificationsListener = std::make_unique<QLocalServerNotificationsListener>(
        AppConfig::getSyncNotificationServiceName(*m_brand), std::move(handler));
}

void AppController::initFsWatcher()
{
    // Made once and kept, while the folder watcher that feeds it is created again on each entry
    // into the online state. Changes reach refreshStart() through this object, so its block also
    // holds back changes that are still on their way.
    m_localUpdatesController = std::make_unique<LocalUpdatesController>();
    connect(m_localUpdatesController.get(), &LocalUpdatesController::refreshRequest, this, &AppController::refreshStart,
            Qt::QueuedConnection);
}

void AppController::initContactWatcher()
{
    m_contactsWatcher = std::make_unique<ContactsWatcher>(AppConfig::getContactNotificationServiceName(*m_brand));
    // Both settings are read when the signal arrives and not when it is connected, so switching
    // contacts sync on or off takes effect without connecting again.
    connect(m_contactsWatcher.get(), &ContactsWatcher::refreshRequest, this, [this] {
        if (m_config->isContactsSyncSupported() && m_config->isContactsSyncEnabled())
            refreshStart();
    }, Qt::QueuedConnection);
}

void AppController::initNetworkController()
{
    // The answer of each network check comes back queued to networkStatusChanged(), which decides
    // on the state. The controller is only created here; its start comes with the first entry into
    // an offline or online state.
    m_networkController = std::make_unique<NetworkController>(*m_config);
    connect(m_networkController.get(), &NetworkController::networkConnectionStateChanged, this,
            &AppController::networkStatusChanged, Qt::QueuedConnection);
}

void AppController::initTAndCDialog()
{
    // Accepting the terms repeats the refresh that ended because they were missing. Rejecting them
    // leads to a logout, as a refused session does.
    connect(m_termsDialog.get(), &TermsAndConditionsDialog::termsAndConditionsAccepted, this,
            &AppController::refreshStart, Qt::QueuedConnection);
    connect(m_termsDialog.get(), &TermsAndConditionsDialog::requestRejected, this, &AppController::performLogout,
            Qt::QueuedConnection);
    connect(m_termsDialog.get(), &TermsAndConditionsDialog::logoutRequest, this, &AppController::performLogout,
            Qt::QueuedConnection);
}

void AppController::initAddEmailDialog()
{
    connect(m_addEmailDialog.get(), &AddEmailDialog::emailAddSuccess, m_notifyController.get(),
            &NotifyController::notifyAddEmailSuccess, Qt::QueuedConnection);
    connect(m_addEmailDialog.get(), &AddEmailDialog::logoutRequest, this, &AppController::performLogout,
            Qt::QueuedConnection);
}

void AppController::initVerifyEmailDialog()
{
    connect(m_verifyEmailDialog.get(), &VerifyEmailDialog::verifyEmailSuccess, m_notifyController.get(),
            &NotifyController::notifyVerifyEmailSuccess, Qt::QueuedConnection);
    connect(m_verifyEmailDialog.get(), &VerifyEmailDialog::logoutRequest, this, &AppController::performLogout,
            Qt::QueuedConnection);
}

void AppController::initRemoteChangesDetectionController()
{
    // Made anew by each setupUserDependedServices() and destroyed by its counterpart, which also
    // ends the connections below. The network and notify controllers must exist already, since
    // they are receivers here.
    m_remoteChangesController = std::make_unique<RemoteChangesDetectionController>(
        m_coreFactory->getRemoteChangesProvider(), m_brand->getRemoteChangesPollInterval());
    RemoteChangesDetectionController *remote = m_remoteChangesController.get();
    connect(remote, &RemoteChangesDetectionController::refreshRequest, this, &AppController::refreshStart,
            Qt::QueuedConnection);
    // A finished poll proves that the server answered, so the network controller learns of it
    // without sending a check of its own.
    connect(remote, &RemoteChangesDetectionController::pollingFinished, m_networkController.get(),
            &NetworkController::serverIsAvailable);
    // Folders beyond the watch limit go unwatched: each poll stands in for their changes.
    connect(remote, &RemoteChangesDetectionController::pollingFinished, this, [this] {
        // Reporting the root folder itself stands for a change anywhere below it. It goes through
        // m_localUpdatesController rather than straight to refreshStart(), so the same blocking
        // applies as for a watched change. Between two online periods there is no watcher, and
        // then nothing is reported.
        if (m_fsWatcher && m_fsWatcher->isWatchLimitReached())
            m_localUpdatesController->itemUpdated(QString::fromStdString(m_config->getRootFolderPath()));
    });
    connect(remote, &RemoteChangesDetectionController::logoutRequest, this, &AppController::performLogout,
            Qt::QueuedConnection);
    connect(remote, &RemoteChangesDetectionController::tAndCRequest, this, &AppController::showTermsAndConditionsDialog,
            Qt::QueuedConnection);
    connect(remote, &RemoteChangesDetectionController::updatedItemAtPath, m_notifyController.get(),
            &NotifyController::itemShared, Qt::QueuedConnection);
}

void AppController::initValidationService()
{
    // The core may offer no validation handler. The service then stays null, which is why each
    // start and stop of it elsewhere tests the pointer.
    std::unique_ptr<Corvane::ValidationStatusHandler> handler = m_coreFactory->getValidationStatusHandler();
    if (!handler) {
        m_validationService.reset();
        return;
    }
    m_validationService = std::make_unique<ValidationService>(std::move(handler), 10);
    connect(m_validationService.get(), &ValidationService::logoutRequest, this, &AppController::performLogout,
            Qt::QueuedConnection);
    connect(m_validationService.get(), &ValidationService::historyEventReceived, m_notifyController.get(),
            &NotifyController::historyEventReceived, Qt::QueuedConnection);
}

void AppController::initProfileChecker()
{
    // Must follow initRemoteChangesDetectionController(), because the checker listens to that
    // object's profileChanged signal. The check itself has two sources: this signal, and the
    // explicit request once the client has come online.
    m_profileChecker = std::make_unique<ProfileChecker>(m_coreFactory->getMediaRequestManager());
    connect(m_remoteChangesController.get(), &RemoteChangesDetectionController::profileChanged, m_profileChecker.get(),
            &ProfileChecker::performRequest, Qt::QueuedConnection);
    connect(m_profileChecker.get(), &ProfileChecker::logoutRequest, this, &AppController::performLogout,
            Qt::QueuedConnection);
    ProfileHandler *handler = m_profileHandler.get();
    connect(m_profileChecker.get(), &ProfileChecker::profileChanged, handler, &ProfileHandler::profileChanged);
    connect(handler, &ProfileHandler::termsNotAccepted, this, &AppController::showTermsAndConditionsDialog,
            Qt::QueuedConnection);
    // The e-mail dialogs follow the address: a missing one is asked for, an unverified one verified.
    AddEmailDialog *addEmail = m_addEmailDialog.get();
    // The four address states drive the two dialogs as a pair. A missing address shows the first
    // and closes the second; an unverified or pending one closes the first and shows the second in
    // the matching form; a valid one closes both. A further state would need an entry for each
    // dialog.
    VerifyEmailDialog *verifyEmail = m_verifyEmailDialog.get();
    connect(handler, &ProfileHandler::emailValid, addEmail, &QWidget::close, Qt::QueuedConnection);
    connect(handler, &ProfileHandler::emailNotYetValidated, addEmail, &QWidget::close, Qt::QueuedConnection);
    connect(handler, &ProfileHandler::emailPendingValidation, addEmail, &QWidget::close, Qt::QueuedConnection);
    connect(handler, &ProfileHandler::emailMissing, addEmail, &AddEmailDialog::show, Qt::QueuedConnection);
    connect(handler, &ProfileHandler::emailValid, verifyEmail, &QWidget::close, Qt::QueuedConnection);
    connect(handler, &ProfileHandler::emailMissing, verifyEmail, &QWidget::close, Qt::QueuedConnection);
    connect(handler, &ProfileHandler::emailNotYetValidated, verifyEmail, &VerifyEmailDialog::showVerifyEmail,
            Qt::QueuedConnection);
    connect(handler, &ProfileHandler::emailPendingValidation, verifyEmail, &VerifyEmailDialog::showResendEmail,
            Qt::QueuedConnection);
}

void AppController::initSyncTagService()
{
    LOG(INFO) << "Sync tag service init";
    // Started before any user is known, with no status provider, no proxy and an empty root.
    // setupSyncTagService() supplies them after the login, and the stop of the user's services
    // takes them away with reset() while the service object stays. A failed start is logged and
    // the client goes on without it.
    m_syncTagService = SyncTagServiceFactory::getSyncTagService(AppConfig::getSyncTagServiceName(*m_brand), nullptr,
                                                                nullptr, std::string(),
                                                                AppConfig::getSyncTagNotificationServiceName(*m_brand));
    if (!m_syncTagService->start())
        LOG(ERROR) << "Error starting sync tag service";
}

void AppController::initToolsActionListener()
{
    LOG(INFO) << "Tools action listener init";
    // The same pattern as the sync tag service: the listener runs from the start with a null
    // message handler, gets a real one in setupToolsActionListener() and loses it again when the
    // user's services stop.
    m_toolsActionListener =
        ToolsActionListenerFactory::createListener(AppConfig::getToolsActionServiceName(*m_brand), nullptr);
    if (!m_toolsActionListener->start())
        LOG(ERROR) << "Error starting tools action listener service";
}

void AppController::setupSyncTagService()
{
    LOG(INFO) << "Setting sync tag service message handler";
    // The proxy forwards the notify controller's signals to the tag service, so the tags follow
    // the transfers as they are reported to the tray. The service then owns the proxy, and the
    // connections last as long as it does.
    auto proxy = std::make_unique<SyncNotificationProxy>();
    NotifyController *notify = m_notifyController.get();
    connect(notify, &NotifyController::sourceSyncStarted, proxy.get(), &SyncNotificationProxy::syncStarted);
    connect(notify, &NotifyController::itemTransferStarted, proxy.get(), &SyncNotificationProxy::itemBegunTransfer);
    connect(notify, &NotifyController::itemTransferEnded, proxy.get(), &SyncNotificationProxy::itemEndTransfer);
    connect(notify, &NotifyController::syncEnded, proxy.get(), &SyncNotificationProxy::syncEnded);
    connect(notify, &NotifyController::firstSyncEnded, proxy.get(), &SyncNotificationProxy::fullUpdate);
    connect(notify, &NotifyController::updateSyngTagForItem, proxy.get(),
            &SyncNotificationProxy::updateSharedItemAtPath);
    // The root folder is read once, for both the provider and the service. A changed root folder
    // therefore reaches them only through a new setup, which is why moveRootFolder() stops the
    // user's services and sets them up again.
    const std::string root = m_config->getRootFolderPath();
    m_syncTagService->setup(m_coreFactory->getSyncTagStatusProvider(root), std::move(proxy), root);
}

void AppController::setupToolsActionListener()
{
    std::unique_ptr<ToolsActionMessageHandler> handler =
        ToolsActionMessageHandlerFactory::createMessageHandler(m_coreFactory->getToolsOptionsProvider());
    NotifyController *notify = m_notifyController.get();
    // A finished sync and a shared item can both change which actions apply to a file, so each of
    // them refreshes the options.
    connect(notify, &NotifyController::syncEnded, handler.get(), &ToolsActionMessageHandler::updateToolsOptions);
    connect(notify, &NotifyController::itemShared, handler.get(), &ToolsActionMessageHandler::updateToolsOptions);
    connect(handler.get(), &ToolsActionMessageHandler::getLinkAction, this, &AppController::showGetLinkDialog);
    // Queued, so the message handler returns before the files are moved; the other two actions are
    // called directly.
    connect(handler.get(), &ToolsActionMessageHandler::notifyMoveTo, this, &AppController::moveToRootFolderAction,
            Qt::QueuedConnection);
    connect(handler.get(), &ToolsActionMessageHandler::makePrivateAction, this, &AppController::showMakePrivateDialog);
    LOG(INFO) << "Setting Tools Action Listener message handler";
    m_toolsActionListener->setMessageHandler(std::move(handler));
}

void AppController::initFeatureChcker()
{
    // Needs the remote changes controller too, for its featureChanged signal. The checker lives
    // for one user, while m_featureHelper, which takes the results, lasts as long as the
    // application and is cleared when the user's services stop.
    m_featureChecker = std::make_unique<FeatureChecker>(
        std::make_unique<Sapi::FeatureRequestManager>(m_coreFactory->getMediaRequestManager()));
    connect(m_remoteChangesController.get(), &RemoteChangesDetectionController::featureChanged, m_featureChecker.get(),
            &FeatureChecker::performRequest, Qt::QueuedConnection);
    connect(m_featureChecker.get(), &FeatureChecker::featureChanged, m_featureHelper.get(),
            &FeatureHelper::featuresChanged);
    connect(m_featureChecker.get(), &FeatureChecker::logoutRequest, this, &AppController::performLogout,
            Qt::QueuedConnection);
}

// ---- states

bool AppController::isInOnlineState() const
{
    // Online here means that the server can be reached, whether or not syncing is enabled.
    return m_status == Online || m_status == OnlineSyncDisabled;
}

bool AppController::isInOfflineState() const
{
    // Startup, Logout and DriveUnavailable belong to neither group, so a false result from one of
    // these two methods does not imply a true one from the other.
    return m_status == Offline || m_status == OfflineSyncDisabled;
}

void AppController::run()
{
    if (m_quitting)
        return;
    // A login that was not meant to be kept ends with the process: the flags, session and key are
    // emptied first, so the test below then takes the login path.
    if (!m_config->isKeptLoggedIn()) {
        m_config->setLoggedInFlag(false);
        m_config->setKeepLoggedIn(false);
        m_config->setSessionId("");
        m_config->setValidationKey("");
    }
    if (!m_config->getLoggedInFlag()) {
        changeToLogoutState();
        return;
    }
    // Until the server has answered the icon shows the client offline, and its menu can quit.
    m_trayIcon->setState(ClientTrayIcon::Offline);
    startStartupCheck();
}

void AppController::startStartupCheck()
{
    // On a pool thread: a server that does not answer must not hold the interface.
    ClientConfig *config = m_config;
    // The task captures the configuration pointer and not this object. The destructor waits for
    // the task before it deletes the configuration, and the answer is read from the watcher on the
    // main thread.
    m_startupCheckWatcher.setFuture(PooledTasks::run([config] { return KVX::CoreUtils::pollServer(*config); }));
}

void AppController::onStartupCheckFinished()
{
    // The answer counts only while the client still waits for it. A quit, or a state reached in
    // the meantime, makes it stale.
    if (m_quitting || m_status != Startup)
        return;
    const Corvane::OVRequestStatus status = m_startupCheckWatcher.result();
    // The user is asked for proxy credentials once. If the proxy refuses the new ones as well, the
    // second answer skips this block and ends in the offline state with the proxy error shown,
    // instead of opening the dialog again and again.
    if (status == Corvane::ProxyAuthenticationRequired && !m_proxyAsked) {
        m_proxyAsked = true;
        ProxyAuthDialog dialog(*m_brand);
        const bool accepted = dialog.exec() == QDialog::Accepted;
        // exec() runs an event loop of its own, so a quit may have happened while the dialog was
        // open, and the flag has to be read again.
        if (m_quitting)
            return;
        if (accepted) {
            m_config->setProxyUser(dialog.getUsername());
            m_config->setProxyPassword(dialog.getPassword());
            startStartupCheck();
            return;
        }
    }
    // Taken for a good answer as well as a bad one. The step into the offline state sets up the
    // user's services and starts the network controller, whose own result then brings the client
    // online. The proxy error comes after it, so that the offline display does not replace it.
    changeToOfflineState();
    if (status == Corvane::ProxyAuthenticationRequired)
        m_notifyController->setProxyAuthError();
}

void AppController::changeToLogoutState()
{
    // Cleared before the early return, because the logout has ended even if the state is already
    // Logout.
    m_loggingOut = false;
    if (m_status == Logout || m_quitting)
        return;
    LOG(INFO) << "Entering Logout state from " << appStatusToString(m_status).toStdString();
    // From Startup no windows of a user are open and the network controller has not been started,
    // so there is nothing to close or stop.
    if (m_status != Startup) {
        closeWidgets();
        m_networkController->stop(true);
    }
    if (m_status == Online)
        stopLocalChangesCheck();
    m_notifyController->loggedOut();
    // Set before the login, which runs modal dialogs with their own event loops: signals delivered
    // there must find the client logged out. The offline entry after a successful login also
    // relies on this value to set up the new user's services.
    m_status = Logout;
    runLoginProcedure();
}

void AppController::changeToOfflineState()
{
    // The redirect sits here so that callers need not know about the switch: they ask for offline
    // and get the form that fits. changeToOnlineState() does the same.
    if (m_syncDisabled) {
        changeToOfflineSyncDisabledState();
        return;
    }
    if (m_status == Offline)
        return;
    LOG(INFO) << "Entering Offline state from " << appStatusToString(m_status).toStdString();
    // Must run before m_status changes, since it chooses its work by the state being left.
    transitToOfflineState();
    m_notifyController->setOffline();
    m_status = Offline;
}

void AppController::changeToOfflineSyncDisabledState()
{
    if (m_status == OfflineSyncDisabled)
        return;
    LOG(INFO) << "Entering Offline with Sync Disabled state from " << appStatusToString(m_status).toStdString();
    transitToOfflineState();
    // Entering this state is what writes the user's choice to disk, including one made while a
    // refresh was running, when disableSyncing() could not save it.
    m_config->setSyncDisabled(m_syncDisabled);
    m_config->save();
    m_notifyController->setOfflineSyncDisabled();
    m_status = OfflineSyncDisabled;
}

void AppController::changeToOnlineSyncDisabledState()
{
    if (m_status == OnlineSyncDisabled)
        return;
    LOG(INFO) << "Entering Online with Sync Disabled state from " << appStatusToString(m_status).toStdString();
    // The offline helper serves here as well: with syncing disabled, an online client also has to
    // stop watching the folder, polling and validating. The connection to the server and the
    // user's services stay.
    transitToOfflineState();
    m_config->setSyncDisabled(m_syncDisabled);
    m_config->save();
    m_notifyController->setOnlineSyncDisabled();
    m_status = OnlineSyncDisabled;
}

bool AppController::transitToOfflineState()
{
    // The work depends on where the client comes from. Startup, Logout and DriveUnavailable need
    // the user's services and the network checks. Online has them, and stops only the watcher, the
    // poll and the validation. From the remaining states nothing is needed, because those have
    // already been stopped. The result is always true.
    switch (m_status) {
    case Startup:
    case Logout:
    case DriveUnavailable:
        setupUserDependedServices();
        m_networkController->start(true);
        break;
    case Online:
        stopLocalChangesCheck();
        if (m_remoteChangesController)
            m_remoteChangesController->stop();
        if (m_validationService)
            m_validationService->stop();
        break;
    default:
        break;
    }
    return true;
}

void AppController::changeToOnlineState()
{
    if (m_syncDisabled) {
        changeToOnlineSyncDisabledState();
        return;
    }
    if (m_status == Online)
        return;
    LOG(INFO) << "Entering Online state from " << appStatusToString(m_status).toStdString();
    // One bit per state, 0x43 being bits 0, 1 and 6: Startup, Logout and DriveUnavailable, by the
    // order of the names in appStatusToString(). For DriveUnavailable, 1 << 6 is 0x40 and matches;
    // for Offline, 1 << 2 is 0x04 and does not. These are the same three states as in
    // transitToOfflineState(), and the mask must change if the enumeration is reordered.
    if ((1u << m_status) & 0x43u) {
        setupUserDependedServices();
        m_networkController->start(true);
    }
    // Coming from an offline or sync-disabled state there is no watcher, as it was stopped on the
    // way there or was never started, so it is made for each online period.
    startLocalChangesCheck();
    m_contactsWatcher->start();
    m_notifyController->setOnline();
    m_status = Online;
    // Only the quota request leaves the main thread; the starts follow on it when it is done.
    ClientConfig *config = m_config;
    m_onlineTaskWatcher.setFuture(QtConcurrent::run([config] { KVX::CoreUtils::updateQuota(*config); }));
}

void AppController::onOnlineTaskFinished()
{
    // The quit or a logout has ended the quota request: nothing starts after it.
    if (m_quitting || m_loggingOut)
        return;
    // The state may have changed while the quota request ran. The poll, the checks and the
    // validation start only if the client is still online; refreshStart() below makes the same
    // test itself, so it can be called either way. This is where each online period gets its first
    // refresh.
    if (m_status == Online) {
        if (m_remoteChangesController)
            m_remoteChangesController->start();
        if (m_profileChecker)
            m_profileChecker->performRequest();
        if (m_featureChecker)
            m_featureChecker->performRequest();
        if (m_validationService)
            m_validationService->start();
    }
    refreshStart();
}

void AppController::changeToDriveUnavailableState()
{
    // Unlike the other changes of state, this one neither compares with the current state nor
    // stops anything; it marks and shows the condition. The way out leads through the set-up of
    // the user's services, since both transitions treat this state like a fresh start.
    LOG(INFO) << "Entering Drive Unavailable state from " << appStatusToString(m_status).toStdString();
    m_notifyController->setDriveUnavailable();
    m_status = DriveUnavailable;
}

void AppController::networkStatusChanged(bool isConnected)
{
    // A check that was under way at logout must not bring a logged-out client online.
    if (m_status == Logout || m_status == Startup || m_quitting || m_loggingOut) {
        LOG(INFO) << "Network status ignored without a logged-in user";
        return;
    }
    if (isConnected) {
        // The check has succeeded, so the flag must not stay set and be taken for the user's
        // request at a later failure.
        m_userCheckPending = false;
        changeToOnlineState();
        return;
    }
    // Kept before the transition overwrites it; the proxy test at the end needs to know whether
    // the client has only now become offline.
    const AppStatus previous = m_status;
    // Reads the flag and clears it in one step, so one request by the user accounts for one
    // answer.
    const bool userCheck = std::exchange(m_userCheckPending, false) && previous == Offline;
    // Still offline after a check the user asked for: the panel takes back its running indicator.
    if (userCheck)
        m_notifyController->setOffline();
    changeToOfflineState();
    // The proxy error is shown when the client has just gone offline or when the user asked for
    // the check. A repeated background check that finds the client still offline does not announce
    // it again.
    if (m_networkController->hasProxyError() && (userCheck || (previous != Offline && previous != OfflineSyncDisabled)))
        m_notifyController->setProxyAuthError();
}

void AppController::disableSyncing()
{
    LOG(INFO) << "Sync disabled by user";
    m_syncDisabled = true;
    // The cancelled run ends in refreshCompleted(), which sees m_syncDisabled and moves to the
    // sync-disabled state. Until then the state stays as it is.
    if (m_refreshController->isRefreshRunning()) {
        // Saving now would write the tray's older copy over what the engine saves; the refresh
        // result re-reads the configuration and the sync-disabled state saves it.
        m_refreshController->cancelRefresh();
        return;
    }
    m_config->save();
    if (isInOnlineState())
        changeToOnlineSyncDisabledState();
    else
        changeToOfflineSyncDisabledState();
}

void AppController::enableSyncing()
{
    LOG(INFO) << "Sync enabled by user";
    m_syncDisabled = false;
    // Written here because the plain online and offline states do not touch the setting, while the
    // two sync-disabled ones save it on entry.
    m_config->setSyncDisabled(false);
    m_config->save();
    if (isInOnlineState())
        changeToOnlineState();
    else
        changeToOfflineState();
}

// The counterpart of stopUserDependedServices(), used at login and again after a root folder move.
// The order carries dependencies: the notify controller has its user before other services listen
// to it, and the remote changes controller exists before the profile and feature checkers connect
// to its signals.
void AppController::setupUserDependedServices()
{
    LOG(INFO) << "Setting up user depended services";
    m_coreUtils = m_coreFactory->getCoreUtils();
    m_trayIcon->setToolsOptionProvider(m_coreFactory->getToolsOptionsProvider());
    m_notifyController->setupUser();
    m_notifyController->setupHistoryStore();
    initRemoteChangesDetectionController();
    initValidationService();
    setupSyncTagService();
    setupToolsActionListener();
    m_rootFolderManager->mount();
    initProfileChecker();
    initFeatureChcker();
}

void AppController::stopUserDependedServices()
{
    // A caller on another thread waits until the main thread has finished the stop, so in both
    // branches the services are gone on return.
    if (isGuiThread())
        stopUserDependedServicesImpl();
    else
        emit stopUserServicesInMainThread();
}

void AppController::stopUserDependedServicesImpl()
{
    LOG(INFO) << "Stopping up user depended services";
    m_rootFolderManager->unmount();
    m_remoteChangesController.reset();
    m_validationService.reset();
    m_profileChecker.reset();
    // The profile handler and the feature helper outlive the user, so they are emptied rather than
    // destroyed; the next user must not see the previous one's profile or features.
    m_profileHandler->clearInfo();
    m_featureChecker.reset();
    m_featureHelper->clearFeatures();
    // A null m_coreUtils is also how showGetLinkDialog() and showMakePrivateDialog() recognise
    // that no user's services are set up.
    m_coreUtils.reset();
    m_notifyController->stopUser();
    m_notifyController->closeHistoryStore();
    m_trayIcon->setToolsOptionProvider(nullptr);
    // The tag service and the tools listener stay in place for the next user and lose only what
    // belongs to this one: provider, root folder and message handler.
    if (m_syncTagService)
        m_syncTagService->reset();
    if (m_toolsActionListener)
        m_toolsActionListener->setMessageHandler(nullptr);
    m_coreFactory->userLogout();
}

void AppController::startLocalChangesCheck()
{
    LOG(INFO) << "Start local changes check";
    // Assigning a new watcher destroys any earlier one, so a repeated start does not report a
    // change twice. The root folder is read here, which is how a moved folder gets watched after
    // the move.
    m_fsWatcher = std::make_unique<FsWatcher>();
    m_fsWatcher->addDirectory(QString::fromStdString(m_config->getRootFolderPath()));
    LocalUpdatesController *local = m_localUpdatesController.get();
    connect(m_fsWatcher.get(), &FsWatcher::itemAdded, local, &LocalUpdatesController::itemAdded, Qt::QueuedConnection);
    connect(m_fsWatcher.get(), &FsWatcher::itemDeleted, local, &LocalUpdatesController::itemDeleted,
            Qt::QueuedConnection);
    connect(m_fsWatcher.get(), &FsWatcher::itemUpdated, local, &LocalUpdatesController::itemUpdated,
            Qt::QueuedConnection);
    // The controller was blocked when the previous watch stopped. Released after the connections
    // are made, it can turn the new watcher's changes into refresh requests.
    m_localUpdatesController->unblockRefreshRequests();
}

void AppController::stopLocalChangesCheck()
{
    if (isGuiThread())
        stopLocalChangesCheckImpl();
    else
        emit stopLocalChangesCheckInMainThread();
}

void AppController::stopLocalChangesCheckImpl()
{
    LOG(INFO) << "Stopping local changes detection";
    // The watcher goes first, then the block is set. Queued changes already sent may still be
    // delivered after their sender is gone, and the block keeps those from asking for a refresh.
    m_fsWatcher.reset();
    m_localUpdatesController->blockRefreshRequests();
    m_contactsWatcher->stop();
}

// ---- refresh

void AppController::refreshStart()
{
    if (m_quitting || m_loggingOut) {
        LOG(INFO) << "Skip refresh start: the application quits or the user logs out";
        return;
    }
    if (m_status != Online) {
        LOG(INFO) << "Skip refresh start because of app isn't in online state";
        return;
    }
    if (m_refreshController->isRefreshRunning()) {
        // The engine is saving its own values now: a save here would write ours over them. The
        // running refresh may have read the disk before the change that asks: one more follows.
        LOG(INFO) << "Refresh already running: one more follows it";
        // Several requests during one run collapse into this one flag, so they cause one further
        // refresh and not one each. refreshCompleted() takes the flag and clears it.
        m_refreshAskedDuringRun = true;
        return;
    }
    LOG(INFO) << "Start sync notification listener";
    // Listening begins before the engine is started, so its first messages find a receiver.
    m_syncNotificationsListener->start();
    m_networkController->stop(false);
    // The engine writes into the watched root folder. Without the block, the refresh's own
    // downloads would be reported as local changes and ask for another refresh. The blocks, the
    // poll, the validation and the network checks are put back by refreshCompleted().
    m_localUpdatesController->blockRefreshRequests();
    m_contactsWatcher->blockRefreshRequests();
    if (m_remoteChangesController)
        m_remoteChangesController->stop();
    if (m_validationService)
        m_validationService->stop();
    // The sync process reads the configuration, so the save has to come before the start. It must
    // not move after it either, because from then on the engine writes its own values.
    m_config->save();
    m_refreshController->startRefresh();
}

void AppController::refreshRequestedByUser()
{
    if (m_status == Startup) {
        // The server is being asked already; its answer brings the client offline or online.
        LOG(INFO) << "Update requested while the server is asked at start";
        return;
    }
    if (m_status == Offline) {
        LOG(INFO) << "Update requested offline: checking the server now";
        // Offline covers two cases here. With the network controller running, a check is made now
        // and its answer arrives in networkStatusChanged(). With it stopped, no answer would come
        // to end the panel's running indicator.
        if (!m_networkController->isRunning()) {
            // No check can run: the panel takes back its running indicator at once.
            m_notifyController->setOffline();
            return;
        }
        // Marks the coming answer as the user's, so that networkStatusChanged() also resets the
        // panel when the client merely stays offline, a case in which changeToOfflineState()
        // returns without doing anything.
        m_userCheckPending = true;
        m_networkController->checkNow();
        return;
    }
    LOG(INFO) << "Update asked for by the user";
    refreshStart();
    // The refresh that answers: the one just started, or the one running, that it follows.
    if (m_refreshController->isRefreshRunning())
        m_notifyController->refreshAskedByUser();
}

void AppController::refreshCancel()
{
    LOG(INFO) << "Cancel refresh request";
    // With no run to cancel, the completion is played through as a success. That clears the
    // running state shown in the interface and releases whatever a refresh would have blocked.
    if (m_refreshController->isRefreshRunning())
        m_refreshController->cancelRefresh();
    else
        refreshCompleted(Corvane::SyncStatusEvent::Success);
}

void AppController::refreshStarted()
{
    // The run this start belongs to may have ended already; its end has been heard or is on its
    // way, and a flag set now would stay set with no refresh running.
    if (!m_refreshController->isRefreshRunning()) {
        LOG(INFO) << "Refresh start heard after its end: ignored";
        return;
    }
    LOG(INFO) << "Refresh started";
    m_refreshState->setRefreshRunning(true);
}

void AppController::refreshAborted()
{
    LOG(WARNING) << "Sync process unexpectedly exited: terminating with generic refresh error";
    // A process that died has not reported how it ended, so the error is handed to the tray here.
    // The common completion then follows with the same status, which discards the pending changes
    // and schedules a retry.
    m_notifyController->processSyncStatus(Corvane::SyncStatusEvent::GenericError);
    refreshCompleted(Corvane::SyncStatusEvent::GenericError);
}

void AppController::discardPendingChanges()
{
    // Used after runs that failed or were cancelled: changes gathered so far would otherwise ask
    // for a refresh as soon as the block is lifted, ahead of the retry delay or against the user's
    // cancel.
    m_localUpdatesController->discardPendingChanges();
    m_contactsWatcher->discardPendingChanges();
}

// The single end of each refresh, also reached through refreshAborted() and refreshCancel(). It
// takes back the configuration, handles the status in the switch, releases what refreshStart()
// held, settles the retry and finally applies a sync switch made during the run. The order of
// these steps matters, since later ones read the state the switch may have changed.
void AppController::refreshCompleted(int exitCode)
{
    LOG(INFO) << "Refresh completed with status: " << statusText(exitCode);
    // Taken and cleared before any return, so the request belongs to this run alone and does not
    // carry over to a later one.
    const bool askedDuringRun = m_refreshAskedDuringRun;
    m_refreshAskedDuringRun = false;
    // The engine has saved its own results during the run. Without reading them now, the next save
    // here would write the older values back over them.
    m_config->read();
    m_notifyController->updateQuota();
    m_refreshState->setRefreshRunning(false);
    // Nothing follows a refresh the quit ended: no check, no poll, no retry.
    if (m_quitting) {
        LOG(INFO) << "Stop sync notification listener";
        m_syncNotificationsListener->stop();
        return;
    }

    using Status = Corvane::SyncStatusEvent;
    // Three decisions the switch leaves for the code below: followUp asks for another refresh
    // right away, tail runs the shared release of watchers and polls, and onlineStep confirms to
    // the network controller that the server answered. The defaults fit a run that reached the
    // server.
    bool followUp = false;
    bool tail = true;
    bool onlineStep = true;
    switch (exitCode) {
    case Status::Success:
        m_notifyController->notifyIfQuotaAboutToExceed();
        break;
    case Status::GenericError:
    case Status::ServerQuotaExceeded:
    case Status::ClientQuotaExceeded:
        // These failures still came with an answer from the server or left the connection
        // unquestioned, so the client stays in its state. The retry further down takes over from
        // here.
        m_networkController->serverIsAvailable();
        discardPendingChanges();
        break;
    case Status::InvalidCredential:
        LOG(INFO) << "Invalid credentials notification from sync process: performing logout!";
        // The logout stops the user's services, so releasing the blocks and starting the polls
        // afterwards would revive what it has just ended. Hence no tail.
        performLogout();
        tail = false;
        break;
    case Status::NetworkError:
    case Status::ProxyAuthError:
        // The tail still runs after this, because the network checks have to start again to notice
        // when the connection returns. The online step is left out, as there was no usable answer
        // to confirm.
        changeToOfflineState();
        discardPendingChanges();
        if (exitCode == Status::ProxyAuthError)
            m_notifyController->setProxyAuthError();
        onlineStep = false;
        break;
    case Status::Cancelled:
        discardPendingChanges();
        m_notifyController->notifyIfQuotaAboutToExceed();
        break;
    case Status::RootFolderUnavailable:
        // A root folder that could be made again needs a refresh at once to fill it. If it could
        // not, the client waits in DriveUnavailable with the watchers still blocked.
        if (restoreRootFolder()) {
            followUp = true;
        } else {
            changeToDriveUnavailableState();
            discardPendingChanges();
            tail = false;
        }
        break;
    case Status::TermsAndConditionsNotAccepted:
        m_termsDialog->show();
        break;
    case Status::RootFolderCacheError: {
        // The cache no longer matches the folder, so it is rebuilt from the disk: the subfolders
        // found there become the selection, and a first sync is forced. With no scanner the
        // selection is empty.
        std::unique_ptr<Sync::LocalScannerInterface> scanner = m_coreFactory->getLocalScanner();
        std::vector<std::string> folders;
        if (scanner)
            folders = scanner->scanSubfolders(m_config->getRootFolderPath());
        forceFirstSync(folders);
        followUp = true;
        break;
    }
    // Payment, permission, internal server and fatal errors need no step of their own here;
    // isRetriedFailure() picks them up after the release.
    default:
        break;
    }

    if (tail) {
        LOG(INFO) << "Stop sync notification listener";
        m_syncNotificationsListener->stop();
        // The refresh's own writes are all told before the block ends, so they make one request
        // and none trails into the next refresh.
        if (m_fsWatcher) {
            // readPendingEvents() makes the watcher emit what it has not told yet, but those
            // signals are queued. Sending the posted calls to the controller delivers them while
            // it is still blocked, instead of after the unblock below.
            m_fsWatcher->readPendingEvents();
            QCoreApplication::sendPostedEvents(m_localUpdatesController.get(), QEvent::MetaCall);
        }
        // Asked for during the run: one more refresh, in the same request as the changes seen
        // meanwhile. A failure is tried again on its own schedule instead.
        if (askedDuringRun && !followUp && !isRetriedFailure(exitCode) && exitCode != Status::Cancelled)
            m_localUpdatesController->itemUpdated(QString::fromStdString(m_config->getRootFolderPath()));
        m_localUpdatesController->unblockRefreshRequests();
        m_contactsWatcher->unblockRefreshRequests();
        if (m_remoteChangesController)
            m_remoteChangesController->start();
        if (m_validationService)
            m_validationService->start();
        m_networkController->start(false);
        // m_status is read again because the switch may have changed it. The check for a new
        // version waits for the first refresh that ends online and is then made once in the life
        // of this object.
        if (onlineStep && m_status == Online) {
            m_networkController->serverIsAvailable();
            if (!m_updateCheckPerformed) {
                m_updateCheckController->performCheck();
                m_updateCheckPerformed = true;
            }
        }
    }
    // The changes the failure discarded are not lost: the next refresh finds them on disk.
    if (tail && !m_syncDisabled && isRetriedFailure(exitCode))
        scheduleRefreshRetry();
    else if (!tail || m_syncDisabled || exitCode == Status::Success)
        resetRefreshRetry();
    // Covers a switch-off during the run: disableSyncing() only cancelled the refresh, and the
    // state follows here, once the configuration has been read again. The early return also drops
    // a follow-up refresh, which would be refused in that state anyway.
    if (m_syncDisabled) {
        if (isInOnlineState())
            changeToOnlineSyncDisabledState();
        else
            changeToOfflineSyncDisabledState();
        return;
    }
    // Posted to the event loop, so the new refresh starts after this call and the signal that led
    // to it have returned.
    if (tail && followUp)
        QTimer::singleShot(0, this, &AppController::refreshStart);
}

void AppController::scheduleRefreshRetry()
{
    // Doubles from the first delay up to the limit: 15, 30, 60, 120, 240 and 480 s, then 600 s
    // because 960 exceeds the cap, and 600 s from there on. Zero means that no failure is being
    // counted. Starting a running timer restarts it, so at most one retry is pending.
    m_retryDelayMs = m_retryDelayMs == 0 ? firstRetryDelayMs : std::min(2 * m_retryDelayMs, longestRetryDelayMs);
    LOG(INFO) << "Next try in " << m_retryDelayMs / 1000 << " s";
    m_retryTimer->start(m_retryDelayMs);
}

void AppController::resetRefreshRetry()
{
    // Called after a success, after a run that ended in a logout or an unavailable root folder,
    // and while syncing is disabled. The next failure then begins at 15 s again. A cancelled run
    // does neither this nor a new schedule, so the count is kept.
    m_retryDelayMs = 0;
    m_retryTimer->stop();
}

void AppController::retryFailedRefresh()
{
    m_retryTimer->stop();
    // Online, the new run schedules the next retry itself if it fails. Offline there is no run
    // whose end could do so, hence the explicit schedule in that branch. In the other states
    // nothing is tried, and the series stops here.
    if (m_status == Online) {
        LOG(INFO) << "Refreshing again after a failed refresh";
        refreshStart();
    } else if (m_status == Offline) {
        // Any answer of the server brings the client online, and the online entry refreshes.
        LOG(INFO) << "Asking the server again after a failed refresh";
        m_networkController->pollServer();
        scheduleRefreshRetry();
    }
}

bool AppController::restoreRootFolder()
{
    const std::string path = m_config->getRootFolderPath();
    LOG(INFO) << "Restoring root folder " << Obfuscator::filePath(path);
    const QString folder = QString::fromStdString(path);
    // Noted before create() makes the folder. Afterwards it would be impossible to tell a folder
    // made by this call from one that was there and may hold the user's files, and the clean-up at
    // the end depends on that difference.
    const bool existed = QFileInfo::exists(folder);
    if (!m_rootFolderManager->create(path)) {
        LOG(ERROR) << "Error while creating root folder...";
        return false;
    }
    // Also in Drive Unavailable: a root folder moved there is restored before the state changes.
    std::unique_ptr<SelectiveSyncManager> manager = makeSelectiveSyncManager();
    // Creating the folder is only half of it: the folder selection has to be restored inside it as
    // well. Without a manager, or if that step fails, the whole restore counts as failed.
    if (manager && manager->restoreRootFolder()) {
        LOG(INFO) << "Root folder restored correctly";
        // The folder made again has lost the watch of the one that went.
        if (m_fsWatcher)
            m_fsWatcher->watchRootFolderAgain(false);
        return true;
    }
    LOG(ERROR) << "Error while restoring root folder...";
    // Only a folder made by this call and still empty may go: anything else may hold user data.
    if (!existed && QDir(folder).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
        if (!QDir().rmdir(folder))
            LOG(ERROR) << "Error while trying to remove root folder";
    }
    return false;
}

void AppController::forceFirstSync(const std::vector<std::string> &selectedFolders)
{
    // Makes the next refresh treat the folder as never synced: the stored sync data is cleaned,
    // the last sync time goes back to 0 and the selection is replaced by the given folders. The
    // core may offer no sync manager, and then only the settings are reset.
    LOG(INFO) << "Forcing first sync";
    if (std::unique_ptr<Corvane::FileSystemSyncManagerInterface> sync = m_coreFactory->getFileSystemSync())
        sync->cleanup();
    m_config->setLastFsSyncTime(0);
    m_config->setSelectedFolders(selectedFolders);
    // At once: a re-read of the configuration before the next refresh must not lose it.
    m_config->save();
}

// May run more than once, from handleQuit() and again from aboutToQuit(), and repeats without harm
// to the order. The flag is set first, so that whatever the ended requests set off already finds
// the application quitting.
void AppController::beginQuit()
{
    m_quitting = true;
    // No request waits any more: one held by a server that does not answer would keep its task,
    // or a window's wait on the main thread, and so the application, from ending; an answer
    // after the quit is heard by nobody, and nothing goes out after it.
    Corvane::RequestHandler::shutDown();
}

void AppController::handleQuit()
{
    LOG(INFO) << "Closing app...";
    // A second quit can arrive while the loop below is waiting for the refresh. It skips the wait
    // and goes straight to quit(), which ends the nested loop as well.
    const bool first = !m_quitting;
    beginQuit();
    if (first && m_refreshController && m_refreshController->isRefreshRunning()) {
        // The engine ends its refresh at once, its request in flight too; the quit waits for it
        // a moment, never for the server.
        LOG(INFO) << "Cancelling the running refresh";
        QEventLoop loop;
        connect(m_refreshController.get(), &AppRefreshController::refreshCompleted, &loop, &QEventLoop::quit);
        connect(m_refreshController.get(), &AppRefreshController::refreshAborted, &loop, &QEventLoop::quit);
        QTimer::singleShot(kQuitRefreshWaitMs, &loop, &QEventLoop::quit);
        m_refreshController->cancelRefresh();
        // Tested again because the cancel may have ended the refresh at once. The loop's quit
        // would then have come before exec(), where it has no effect, and the loop would sit until
        // the timer fires.
        if (m_refreshController->isRefreshRunning())
            loop.exec();
    }
    QCoreApplication::quit();
}

void AppController::aboutToQuit()
{
    // The application can also be told to end without handleQuit(), so the requests are stopped
    // here too.
    beginQuit();
    FinderExtensionHelper(m_brand).unloadPlugin();
    if (m_trayIcon)
        m_trayIcon->setVisible(false);
    closeWidgets();
    // No notify controller means that init() gave up before it created any service, the network
    // controller included, so there is nothing left to stop.
    if (!m_notifyController)
        return;
    stopLocalChangesCheck();
    // In Startup and Logout no user's services have been set up, or the logout has already stopped
    // them.
    if (m_status != Startup && m_status != Logout)
        stopUserDependedServices();
    m_updateCheckController->stop();
    m_networkController->stop(false);
}

// ---- root folder

void AppController::moveRootFolder(const QString &destFolder)
{
    // A refresh may have started after the user agreed to the move: the engine reads the root
    // folder and writes the configuration it read, so it ends before anything moves. A refresh
    // that does not end in time, or a quit meanwhile, leaves the folder where it is.
    if (m_movingRootFolder) {
        LOG(ERROR) << "Root folder not moved: another move is in progress";
        emit rootFolderMoved(false);
        return;
    }
    if (m_refreshController && m_refreshController->isRefreshRunning()) {
        LOG(INFO) << "Refresh running: cancelling it before the root folder moves";
        // The loop below keeps handling events, so a second move request could be delivered while
        // this one waits. The flag turns it away at the top of the method.
        m_movingRootFolder = true;
        QEventLoop loop;
        // This object's own connections were made in the constructor, ahead of the loop's, so a
        // completed refresh has been processed, its configuration read again, before the loop ends
        // and the move continues.
        connect(m_refreshController.get(), &AppRefreshController::refreshCompleted, &loop, &QEventLoop::quit);
        connect(m_refreshController.get(), &AppRefreshController::refreshAborted, &loop, &QEventLoop::quit);
        QTimer::singleShot(kRefreshEndWaitMs, &loop, &QEventLoop::quit);
        refreshCancel();
        // As in handleQuit(), exec() is skipped if the cancel has already ended the run. The later
        // test tells a finished refresh from a wait that timed out.
        if (m_refreshController->isRefreshRunning())
            loop.exec();
        m_movingRootFolder = false;
        if (m_refreshController->isRefreshRunning()) {
            LOG(ERROR) << "Root folder not moved: the running refresh did not end";
            emit rootFolderMoved(false);
            return;
        }
    }
    const std::string oldRoot = m_config->getRootFolderPath();
    const std::string destination = destFolder.toUtf8().toStdString();
    LOG(INFO) << "Moving root folder from " << Obfuscator::filePath(oldRoot) << " to "
              << Obfuscator::filePath(destination);
    // Nothing may watch or use the folder while its content moves. From here on, each way out for
    // a client with an available drive has to set the services up and start the watch again,
    // whether the move succeeded or not.
    stopLocalChangesCheck();
    stopUserDependedServices();

    if (m_status == DriveUnavailable) {
        // Online only with the folder selection back in place: a refresh in an empty new root
        // folder over the old caches would read as the user deleting everything.
        const bool restored = m_rootFolderManager->create(destination) && restoreRootFolder();
        if (restored) {
            // This also sets up the stopped services, since DriveUnavailable is among the states
            // that need it. The panel is filled afterwards because getSelectiveSyncManager()
            // returns null until that state has been left.
            changeToOnlineState();
            m_settingsPanel->setup(getSelectiveSyncManager());
        }
        emit rootFolderMoved(restored);
        return;
    }

    // The content goes to exactly the folder the configuration will name, whatever the old root
    // folder's own name: elsewhere, the next refresh would find an empty root folder.
    const QString target = QDir::cleanPath(destFolder);
    // Cleaning removes a trailing slash, which the parent test below depends on: for
    // "/data/Drive/" the parent would come out as "/data/Drive", which does not exist yet, while
    // the cleaned "/data/Drive" gives "/data".
    const QString oldRootPath = QDir::cleanPath(QString::fromStdString(oldRoot));
    // The first reason that applies is kept, and an empty text means the move may go ahead. The
    // link test stands beside exists() because exists() follows links and reports false for one
    // whose target is missing, although the name is taken.
    QString refusal;
    if (QFileInfo(target).exists() || QFileInfo(target).isSymLink())
        refusal = "the destination is already there";
    else if (!QFileInfo(QFileInfo(target).path()).isDir())
        refusal = "the destination's parent folder is missing";
    else if (!QFileInfo(oldRootPath).isDir())
        refusal = "the root folder is missing";
    if (!refusal.isEmpty()) {
        LOG(ERROR) << "Root folder not moved: " << refusal.toStdString();
        setupUserDependedServices();
        startLocalChangesCheck();
        emit rootFolderMoved(false);
        return;
    }

    // A failed move keeps every source in place (copies are removed only once all are made).
    if (!Corvane::FileSystem::moveRecursively(oldRootPath.toStdString(), target.toStdString())) {
        LOG(ERROR) << "Error while moving root folder: nothing changed";
        setupUserDependedServices();
        startLocalChangesCheck();
        emit rootFolderMoved(false);
        return;
    }
    if (!m_rootFolderManager->create(destination)) {
        // The configuration cannot name the new place: the content goes back to the old one.
        LOG(ERROR) << "Error while setting the moved root folder: moving it back";
        if (!Corvane::FileSystem::moveRecursively(target.toStdString(), oldRootPath.toStdString()))
            LOG(ERROR) << "Cannot move the root folder back: its content is at "
                       << Obfuscator::filePath(target.toStdString());
        setupUserDependedServices();
        startLocalChangesCheck();
        emit rootFolderMoved(false);
        return;
    }
    // The caches hold paths relative to the root folder: they stay right at the new place.
    m_settingsPanel->setup(getSelectiveSyncManager());
    setupUserDependedServices();
    startLocalChangesCheck();
    emit rootFolderMoved(true);
}

void AppController::moveToRootFolderAction(const QStringList &filesPath)
{
    // The root folder is opened in the file manager only when the move reports success, to show
    // the user where the items went.
    LOG(INFO) << "Performing Move To for " << filesPath.size() << " items";
    bool aborted = false;
    const std::string root = m_config->getRootFolderPath();
    if (MoveToDrive().move(filesPath, root, aborted))
        QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(root)));
}

// ---- account

void AppController::performLogout()
{
    // Several services may find the session refused at once: one logout.
    if (m_quitting || m_loggingOut || m_status == Logout) {
        LOG(INFO) << "Logout asked for while the user leaves: nothing more to do";
        return;
    }
    // The watcher's finished signal leads to onLogoutRequestCompleted(), and from there to the
    // login. Until then m_loggingOut holds off refreshes and network changes.
    m_logoutWatcher.setFuture(startLogout());
}

QFuture<KVX::RequestResult> AppController::startLogout()
{
    // Set before anything is stopped, because the steps below can let signals through that would
    // start a refresh or bring the client online again. changeToLogoutState() clears it.
    m_loggingOut = true;
    // The leaving login's requests end first: each service stopped below waits for its own.
    Corvane::OVMediaRequestManager::endLogin();
    performLogoutSteps();
    // A handler of its own for each request: a second request may come while the first one's
    // task still runs, and a handler is for one thread at a time.
    std::shared_ptr<KVX::AuthenticationRequestHandler> handler = m_coreFactory->getAuthenticationHandler();
    // The local part of the logout has been done on the calling thread by now; only the server
    // request goes to the pool. The lambda's copy of the shared_ptr keeps the handler alive until
    // the request has ended.
    return PooledTasks::run([handler] { return handler->performLogout(); });
}

void AppController::onLogoutRequestCompleted(KVX::RequestResult result)
{
    LOG(INFO) << "Logout request completed with status " << int(result);
    // The result is logged but not tested: the user's services and session are gone locally by
    // now, so the login follows even if the server refused the request or could not be reached.
    changeToLogoutState();
}

void AppController::performLogoutSteps()
{
    LOG(INFO) << "Unmounting drive and disposing plugins...";
    // The services still use the user's settings while they stop, so the configuration lets go of
    // the user afterwards.
    stopUserDependedServices();
    m_config->logoutCurrentUser();
}

std::unique_ptr<LoginWidget> AppController::getLoginDialog()
{
    // The type of authentication decides the window: OAuth2 brands log in on a web page, the
    // others with a form in which the last user name is filled in and the password left empty.
    if (m_authHandler->authType() == AuthType::OAuth2)
        return std::make_unique<LoginWebView>(
            m_brand, *m_authHandler, *m_config, m_coreFactory->getMediaRequestManager(),
            std::make_unique<ProfileFieldsHelper>(m_coreFactory->getProfileRequestManager()));
    Corvane::UserCredentials credentials;
    credentials.username = m_config->getUsername();
    return std::make_unique<LoginDialog>(m_brand, credentials, *m_authHandler, *m_config,
                                         m_coreFactory->getMediaRequestManager(),
                                         std::make_unique<ProfileFieldsHelper>(m_coreFactory->getProfileRequestManager()));
}

// Leads from the Logout state to a logged-in client or to the end of the application. It tries the
// credentials of a legacy configuration first, then the login dialog, then the wizard the case
// calls for, and saves the login only at the end. Each early return leaves the configuration
// without the logged-in flag set here.
void AppController::runLoginProcedure()
{
    bool keepLoggedIn = false;
    bool loggedIn = false;
    std::vector<std::string> remoteFolders;
    bool accountChanged = false;
    const bool legacyConfig = LegacyConfigUpgrade::needsUpgradeFromOldConfig();
    if (legacyConfig) {
        Corvane::UserCredentials credentials;
        std::string serverUrl;
        // Sets loggedIn and keepLoggedIn only if the server accepts the old credentials. Otherwise
        // both stay false and the dialog below is shown as for a new user.
        if (LegacyConfigUpgrade::needsLoginFromOldConfig(credentials, serverUrl))
            loginFromOldConfig(credentials, serverUrl, loggedIn, keepLoggedIn);
        // The characters of this copy are overwritten with zeros at the same length, as the
        // password is not needed any more.
        credentials.password.assign(credentials.password.size(), '\0');
    }
    if (!loggedIn) {
        LOG(INFO) << "Opening login dialog";
        if (m_config->getSyncURL().empty())
            m_config->setSyncURL(m_brand->getDefaultServerUrl().toStdString());
        std::unique_ptr<LoginWidget> dialog = getLoginDialog();
        if (!dialog)
            return;
        // A second start of the application brings the dialog to the front.
        connect(this, &AppController::showLoginDialog, dialog.get(), &RaiseDialog::show);
        dialog->setModal(true);
        const bool accepted = dialog->exec() == QDialog::Accepted;
        // The dialog also closes when the application quits while it is open. That case is told
        // apart first, so it is not handled as a user who declined to log in.
        if (m_quitting) {
            LOG(INFO) << "Login dialog closed: the application quits";
            return;
        }
        if (!accepted) {
            LOG(INFO) << "Login dialog closed by the user, quitting...";
            // The dialog waits for its login's task when it goes: its request ends first.
            beginQuit();
            dialog.reset();
            QCoreApplication::quit();
            return;
        }
        // Copied out now, because the dialog is destroyed at the end of this block while the
        // wizards below still need the values.
        keepLoggedIn = dialog->getKeepLoggedIn();
        remoteFolders = dialog->getRemoteFolders();
        accountChanged = dialog->isAccountChanged();
        // The legacy secrets went unused (they no longer log in): a login has succeeded, so they go.
        if (legacyConfig)
            LegacyConfigUpgrade::eraseCredentialsFromOldConfig();
    }
    // A legacy configuration leads to the upgrade wizard even if the login went through the
    // dialog. Without one, a changed account gets the first-run wizard, and the same user coming
    // back sees neither. If the first-run wizard ends without a folder, the application is
    // quitting and nothing more is saved.
    if (legacyConfig)
        runUpgradeWizard();
    else if (accountChanged && !runFirstRunWizard(remoteFolders))
        return;

    // Decided once for each configuration: later logins find it configured and leave the user's
    // own choice alone.
    if (m_config->isContactsSyncSupported() && !m_config->isContactsSyncConfigured()) {
        if (m_brand->isContactsSyncEnabled() && ContactsProductConfig::setupContactsSync(*m_config)) {
            LOG(INFO) << "Contacts sync configured";
            m_config->setIsContactsSyncEnabled(true);
        } else {
            LOG(INFO) << "Contacts sync disabled";
            m_config->setIsContactsSyncEnabled(false);
        }
    }
    m_config->setFirstRun(false);
    m_config->setLoggedInFlag(true);
    m_config->setKeepLoggedIn(keepLoggedIn);
    m_config->setLastLoggedInUser(m_config->getUserId());
    m_config->save();
    // The client enters through the offline state even after a successful login. From Logout, that
    // step sets up the user's services and starts the network checks, and their result brings it
    // online.
    changeToOfflineState();
}

void AppController::loginFromOldConfig(const Corvane::UserCredentials &credentials, const std::string &serverUrl,
                                       bool &loggedIn, bool &keepLoggedIn)
{
    LOG(INFO) << "Login with credentials from old config...";
    // The server address, proxy and device identifier are put in place before the login, since the
    // request depends on them. An empty old device identifier does not replace the one in the
    // configuration.
    m_config->setSyncURL(serverUrl);
    const std::pair<std::string, std::string> proxy = LegacyConfigUpgrade::getProxyCredentialsFromOldConfig();
    m_config->setProxyUser(proxy.first);
    m_config->setProxyPassword(proxy.second);
    const std::string deviceId = LegacyConfigUpgrade::getDevIDFromOldConfig();
    if (!deviceId.empty())
        m_config->setDevID(deviceId);
    Corvane::OVUserProfile profile;
    // The output arguments have not been touched yet, so on failure the caller keeps its false
    // values and shows the dialog.
    if (m_authHandler->performLogin(credentials, profile) != KVX::RequestSucceeded)
        return;
    LOG(INFO) << "User logged in with creds from old config";
    // Only now: with a failed login the legacy credentials stay for the next start.
    LegacyConfigUpgrade::eraseCredentialsFromOldConfig();
    m_config->setUpUser(profile.userId);
    m_config->setUserFirstName(profile.firstName);
    m_config->setUserLastName(profile.lastName);
    loggedIn = true;
    // Set to true because the old configuration had stored the credentials, and the caller's copy
    // follows it, since it writes keepLoggedIn to the configuration again before saving.
    m_config->setKeepLoggedIn(true);
    keepLoggedIn = true;
    std::string contactsFolder;
    // Starting values for the call below. They reach the configuration only if old contact
    // settings are found; without them the present settings stay.
    bool useSubfolder = true;
    std::int64_t lastContactSync = 0;
    bool contactsEnabled = true;
    if (LegacyConfigUpgrade::getContactSettings(contactsFolder, useSubfolder, lastContactSync, contactsEnabled)) {
        m_config->setIsContactsSyncEnabled(contactsEnabled);
        m_config->setContactsFolder(contactsFolder);
        m_config->setContactsUseSubfolder(useSubfolder);
        m_config->setLastContactSyncTime(lastContactSync);
    }
}

void AppController::runUpgradeWizard()
{
    LOG(INFO) << "Show wizard for upgrade";
    // Read before moveOldConfig() puts the old configuration away. The inner block below destroys
    // the wizard, which was given these values, before that happens.
    const std::vector<std::string> watchFolders = LegacyConfigUpgrade::getWatchFoldersFromOldConfig();
    const std::string rootFolder = LegacyConfigUpgrade::getMagicFolderFromOldConfig();
    {
        UpgradeWizard wizard(*m_brand, watchFolders, rootFolder, *m_config);
        wizard.exec();
    }
    LegacyConfigUpgrade::moveOldConfig(m_config->getHashedUserId());
    // The folders already present in the old root become the selection, so the upgraded client
    // goes on syncing what the user had. Without a scanner the selection is empty.
    std::vector<std::string> selected;
    if (std::unique_ptr<Sync::LocalScannerInterface> scanner = m_coreFactory->getLocalScanner())
        selected = scanner->scanSubfolders(rootFolder);
    m_config->setSelectedFolders(selected);
    m_config->setRootFolderPath(rootFolder);
}

bool AppController::runFirstRunWizard(const std::vector<std::string> &remoteFolders)
{
    LOG(INFO) << "Show wizard for first run";
    FirstRunWizard wizard(m_brand, *m_config, AppConfig::getDefaultRootFolderPath(*m_brand), remoteFolders,
                          *m_rootFolderManager, m_coreFactory->getLocalScanner());
    wizard.exec();
    if (m_quitting)
        return false;
    // An empty path is how the wizard shows that it was left without a choice. No login can be
    // completed without a root folder, so the application quits, and false tells the caller to
    // stop before it saves anything.
    if (wizard.getRootFolderPath().empty()) {
        LOG(ERROR) << "Root folder path not set after first run wizard, quitting...";
        beginQuit();
        QCoreApplication::quit();
        return false;
    }
    m_config->setRootFolderPath(wizard.getRootFolderPath());
    m_config->setSelectedFolders(wizard.getSelectedFolders());
    return true;
}

void AppController::showTermsAndConditionsDialog()
{
    m_termsDialog->show();
}

void AppController::showNotPermittedOfflineMessage()
{
    // Requests that come while the box is open (a flood from the file manager) add no box.
    if (m_offlineMessageShown)
        return;
    // exec() keeps handling events, so further requests do arrive while the box is open. The flag
    // goes back to false on each way out of this method.
    const QScopedValueRollback<bool> shown(m_offlineMessageShown, true);
    ErrorMessageBox box(m_brand, QObject::tr(LocalizableStrings::OPERATION_NOT_ALLOWED),
                        QObject::tr(LocalizableStrings::OK_));
    box.setWindowModality(Qt::WindowModal);
    box.exec();
}

// ---- user actions

void AppController::showSettingsDialog()
{
    LOG(INFO) << "Showing settings dialog";
    // Filled on each opening, so the panel shows the current selection. In DriveUnavailable the
    // manager is null, because there is no folder to select from.
    m_settingsPanel->setup(getSelectiveSyncManager());
    showAndActivateWidget(*m_settingsPanel);
}

void AppController::showGetLinkDialog(const QString &path)
{
    LOG(INFO) << "Get Link request for " << Obfuscator::filePath(path.toStdString());
    if (isInOfflineState()) {
        showNotPermittedOfflineMessage();
        return;
    }
    // The tray panel and the file manager offer it only to a logged-in user.
    if (!m_coreUtils) {
        LOG(WARNING) << "Get Link request without a logged-in user: ignored";
        return;
    }
    // One link action exists at a time: the previous one is disposed of before the pointer is
    // replaced, after which it could not be reached from here.
    if (m_getLinkAction)
        m_getLinkAction->dispose();
    // release() hands the object over to the member, and the destructor deletes one that is still
    // there. The path is empty when the request came from the tray without a file.
    m_getLinkAction = GetLinkActionFactory::getGetLinkAction(path, m_brand, m_coreUtils, *m_config,
                                                             m_coreFactory->getMediaRequestManager(), *m_featureHelper)
                          .release();
    connect(m_getLinkAction.data(), &GetLinkActionInterface::getLinkRequestCompleted, m_notifyController.get(),
            &NotifyController::processGetLinkRequestResult);
    connect(m_getLinkAction.data(), &GetLinkActionInterface::logoutRequest, this, &AppController::performLogout,
            Qt::QueuedConnection);
    // Last, so that a result or a refused session reported right away already has its receivers.
    m_getLinkAction->execute();
}

void AppController::showMakePrivateDialog(const QString &path)
{
    LOG(INFO) << "Showing make private dialog";
    if (isInOfflineState()) {
        showNotPermittedOfflineMessage();
        return;
    }
    if (!m_coreUtils) {
        LOG(WARNING) << "Make private request without a logged-in user: ignored";
        return;
    }
    if (MakePrivateConfirmationDialog *previous = m_makePrivateDialog.data()) {
        // Never under its own waiting request: then it goes once the request has returned.
        previous->close();
        // A busy dialog is still inside its own request, further up the call stack. Deleting it
        // from the event loop now would leave that call to return into a destroyed object, so the
        // deletion waits for waitEnded.
        if (previous->isBusy())
            connect(previous, &MakePrivateConfirmationDialog::waitEnded, previous, &QObject::deleteLater);
        else
            previous->deleteLater();
    }
    m_makePrivateDialog = new MakePrivateConfirmationDialog(path, m_coreUtils, m_brand, *m_config,
                                                            m_coreFactory->getMediaRequestManager());
    NotifyController *notify = m_notifyController.get();
    connect(m_makePrivateDialog.data(), &MakePrivateConfirmationDialog::deleteFolderLinkSuccess, notify,
            &NotifyController::deleteFolderLinkSuccess);
    // The same success is also passed on as a shared item, to which the tools listener is
    // connected, so the file manager's options are updated when the link has gone.
    connect(m_makePrivateDialog.data(), &MakePrivateConfirmationDialog::deleteFolderLinkSuccess, notify,
            &NotifyController::itemShared);
    connect(m_makePrivateDialog.data(), &RequestDialog::logoutRequest, this, &AppController::performLogout,
            Qt::QueuedConnection);
    m_makePrivateDialog->show();
}

void AppController::updatePackageAvailable(const UpdatePackageInfo &updatePackageInfo)
{
    // Noted before anything is blocked, since afterwards it could not be told what this method
    // stopped and what was held already. If a refresh was running at this point, both watchers are
    // blocked by it, and releasing them here would undo its protection.
    const bool localWasBlocked = m_localUpdatesController->isRefreshSignalBlocked();
    const bool contactsWereBlocked = m_contactsWatcher->isBlocked();
    const bool pollWasRunning = m_remoteChangesController && m_remoteChangesController->isRunning();
    m_localUpdatesController->blockRefreshRequests();
    m_contactsWatcher->blockRefreshRequests();
    if (m_remoteChangesController)
        m_remoteChangesController->stop();
    LOG(INFO) << "Received update notification for app version: " << updatePackageInfo.version;

    MsgBox question(QMessageBox::NoIcon, m_brand, QObject::tr(LocalizableStrings::NEW_SOFTWARE_AVAILABLE),
                    QObject::tr(LocalizableStrings::OK_), QObject::tr(LocalizableStrings::CANCEL));
    // Which version is offered, beside the one that runs, so the user knows what the upgrade brings.
    question.setInformativeText(updateQuestionText(m_brand, QString::fromStdString(updatePackageInfo.version)));
    // Events go on being handled while the question is open. With the requests blocked and the
    // poll stopped above, neither starts a refresh under it, though the user still can.
    question.exec();
    if (question.defaultButtonClicked()) {
        LOG(INFO) << "Starting app upgrade process!";
        if (m_upgradeManager->performUpgradeActions(updatePackageInfo.packagePath)) {
            LOG(INFO) << "App is exiting for upgrade process start";
            // Here the upgrade has been set in motion, and the client has to make way for it. A
            // failed unmount is only logged: the services are stopped and the quit follows in
            // either case.
            if (!m_rootFolderManager->unmount())
                LOG(ERROR) << "Could not unmount user's root folder while logout";
            stopUserDependedServices();
            handleQuit();
            return;
        }
        LOG(ERROR) << "Error performing upgrade action";
        MsgBox error(QMessageBox::NoIcon, m_brand, QObject::tr(LocalizableStrings::NEW_SOFTWARE_INSTALL_ERROR),
                     QObject::tr(LocalizableStrings::OK_));
        const QString url = m_brand->getDownloadUrl();
        // The address serves as both the link's target and its visible text, so the user can also
        // copy it by hand.
        error.setInformativeText("<a href=\"" + url + "\">" + url + "</a>");
        error.exec();
    } else {
        LOG(INFO) << "User discarded upgrade notification request";
    }

    // Put back only what ran before: a refresh that runs now releases them itself when it ends,
    // and the remote poll writes the configuration, which must not happen beside the engine.
    if (m_refreshController->isRefreshRunning())
        return;
    // Suppose a refresh was running when the question came and ended while it was open. The note
    // then says blocked, and nothing is done here, because refreshCompleted() has already released
    // the watcher and started the poll.
    if (!localWasBlocked)
        m_localUpdatesController->unblockRefreshRequests();
    if (!contactsWereBlocked)
        m_contactsWatcher->unblockRefreshRequests();
    if (pollWasRunning && m_remoteChangesController)
        m_remoteChangesController->start();
}

void AppController::closeWidgets()
{
    LOG(INFO) << "Close open widgets";
    // No request of the user who leaves goes on waiting: its busy box closes, its answer is dropped.
    ServerWait::endAll();
    if (m_settingsPanel)
        m_settingsPanel->close();
    if (m_termsDialog)
        m_termsDialog->close();
    if (m_addEmailDialog)
        m_addEmailDialog->close();
    if (m_verifyEmailDialog)
        m_verifyEmailDialog->close();
    if (m_getLinkAction)
        m_getLinkAction->closeWidgets();
    if (m_makePrivateDialog)
        m_makePrivateDialog->close();
    if (m_aboutDialog)
        m_aboutDialog->close();
}

void AppController::showAndActivateWidget(QWidget &widget)
{
    // show() alone does nothing for a window that is already open behind others, so it is also
    // raised and given the focus.
    widget.show();
    widget.raise();
    widget.activateWindow();
}

void AppController::activateAppUI()
{
    LOG(INFO) << "Another instance was started: activating the user interface";
    // With a logged-in user the second start opens the drive folder. Otherwise the signal goes to
    // the login dialog, which is connected only while runLoginProcedure() has it open; at other
    // times nobody receives it.
    if (m_config && m_config->getLoggedInFlag() && m_trayIcon)
        emit m_trayIcon->openVirtualDrive();
    else
        emit showLoginDialog();
}

std::unique_ptr<SelectiveSyncManager> AppController::getSelectiveSyncManager()
{
    // Callers use this for the settings panel, which must not offer a selection for a folder that
    // is not there. restoreRootFolder() works in exactly this state and therefore calls
    // makeSelectiveSyncManager() directly.
    if (m_status == DriveUnavailable)
        return nullptr;
    return makeSelectiveSyncManager();
}

std::unique_ptr<SelectiveSyncManager> AppController::makeSelectiveSyncManager()
{
    // A new manager for each call, owned by the caller. It is null when the core has no data
    // handler to give, so callers that use the result themselves have to test it.
    std::unique_ptr<SelectiveSyncDataHandler> handler = m_coreFactory->getSelectiveSyncDataHandler();
    if (!handler)
        return nullptr;
    return std::make_unique<SelectiveSyncManager>(std::move(handler));
}
