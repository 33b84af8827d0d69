#pragma once

#include "components/updateCheckController/UpdatePackageInfo.h"
#include "common/orvium/OVRequestStatus.h"
#include "core/authentication/AuthenticationRequestHandler.h"
#include "widgets/sharingtools/GetLinkActionInterface.h"
#include "widgets/sharingtools/MakePrivateConfirmationDialog.h"

#include <QFuture>
#include <QFutureWatcher>
#include <QPointer>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <string>
#include <vector>

class AboutDialog;
class AddEmailDialog;
class AppRefreshController;
class BrandingInterface;
class ClientConfig;
class ClientTrayIcon;
class ContactsWatcher;
class FeatureChecker;
class FeatureHelper;
class FsWatcher;
class GetLinkActionInterface;
class LocalUpdatesController;
class LoginWidget;
class MakePrivateConfirmationDialog;
class NetworkController;
class NotificationsListener;
class NotifyController;
class ProfileChecker;
class ProfileHandler;
class QTimer;
class QWidget;
class RefreshState;
class RemoteChangesDetectionController;
class RootFolderManagerInterface;
class SelectiveSyncManager;
class SettingsPanel;
class StartupActionsManager;
class SyncTagServiceInterface;
class TermsAndConditionsDialog;
class UpdateCheckController;
class UpgradeManager;
class ValidationService;
class VerifyEmailDialog;

namespace KVX {
class CoreFactory;
class CoreUtils;
} // namespace KVX

// Owns every service of the tray application for the whole run and moves it through its states:
// it decides when the engine runs and acts on every refresh status. The members are declared in
// the order in which they must be destroyed backwards.
class AppController : public QObject
{
    Q_OBJECT

public:
    enum AppStatus : int32_t {
        Startup = 0,
        Logout = 1,
        Offline = 2,
        OfflineSyncDisabled = 3,
        Online = 4,
        OnlineSyncDisabled = 5,
        DriveUnavailable = 6,
    };

    // Installs the handler that routes Qt's messages into the log.
    AppController(BrandingInterface *brand, std::unique_ptr<StartupActionsManager> startupActions,
                  QObject *parent = nullptr);
    ~AppController() override;

    // False, with nothing built, when the client configuration cannot be read.
    bool init();

    AppStatus status() const { return m_status; }
    bool isInOnlineState() const;
    bool isInOfflineState() const;
    bool isSyncDisabled() const { return m_syncDisabled; }

    // A logout as the settings panel starts it, on the main thread: the leaving login's requests
    // end, the user's services stop, and the server is told on a pool thread (the task returned),
    // which ends within seconds however long a silent server would keep it.
    QFuture<KVX::RequestResult> startLogout();
    // Closes every window the controller owns.
    void closeWidgets();
    void showAndActivateWidget(QWidget &widget);

    // The collaborators, for tests and for the later windows.
    ClientConfig *config() const { return m_config; }
    ClientTrayIcon *trayIcon() const { return m_trayIcon; }
    AppRefreshController &refreshController() const { return *m_refreshController; }
    const RefreshState &refreshState() const { return *m_refreshState; }
    NotifyController *notifyController() const { return m_notifyController.get(); }
    LocalUpdatesController *localUpdatesController() const { return m_localUpdatesController.get(); }
    NetworkController *networkController() const { return m_networkController.get(); }
    RemoteChangesDetectionController *remoteChangesController() const { return m_remoteChangesController.get(); }
    TermsAndConditionsDialog &termsDialog() const { return *m_termsDialog; }
    AddEmailDialog *addEmailDialog() const { return m_addEmailDialog.get(); }
    VerifyEmailDialog *verifyEmailDialog() const { return m_verifyEmailDialog.get(); }
    ProfileHandler *profileHandler() const { return m_profileHandler.get(); }
    SettingsPanel *settingsPanel() const { return m_settingsPanel; }
    AboutDialog *aboutDialog() const { return m_aboutDialog.get(); }
    GetLinkActionInterface *getLinkAction() const { return m_getLinkAction.data(); }
    MakePrivateConfirmationDialog *makePrivateDialog() const { return m_makePrivateDialog.data(); }
    UpdateCheckController *updateCheckController() const { return m_updateCheckController.get(); }
    NotificationsListener *syncNotificationsListener() const { return m_syncNotificationsListener.get(); }
    NotificationsListener *toolsActionListener() const { return m_toolsActionListener.get(); }
    SyncTagServiceInterface *syncTagService() const { return m_syncTagService.get(); }
    bool isFsWatcherRunning() const { return m_fsWatcher != nullptr; }
    FeatureHelper *featureHelper() const { return m_featureHelper.get(); }

signals:
    void appInitialized();
    void stopUserServicesInMainThread();
    void stopLocalChangesCheckInMainThread();
    void rootFolderMoved(bool moved);
    void showLoginDialog();

public slots:
    void handleQuit();
    // Another instance was started.
    void activateAppUI();
    void networkStatusChanged(bool isConnected);
    void run();
    void changeToLogoutState();
    void changeToOfflineState();
    void changeToOnlineState();
    void changeToDriveUnavailableState();
    void aboutToQuit();
    void refreshStart();
    // "Update now": offline it asks the server at once, and a refresh follows when it answers.
    void refreshRequestedByUser();
    void refreshCancel();
    void refreshStarted();
    void refreshCompleted(int exitCode);
    void refreshAborted();
    void performLogout();
    // From the tray panel (an empty path) and the file manager.
    void showGetLinkDialog(const QString &path);
    void showMakePrivateDialog(const QString &path);
    // The file manager's "move to" of items into the root folder.
    void moveToRootFolderAction(const QStringList &filesPath);
    void showSettingsDialog();
    void onLogoutRequestCompleted(KVX::RequestResult result);
    // A new version has been downloaded: asks the user whether to install it now.
    void updatePackageAvailable(const UpdatePackageInfo &updatePackageInfo);
    void disableSyncing();
    void enableSyncing();
    bool restoreRootFolder();
    void forceFirstSync(const std::vector<std::string> &selectedFolders);
    void showTermsAndConditionsDialog();
    // The settings panel's move of the root folder to destFolder; answers with rootFolderMoved.
    void moveRootFolder(const QString &destFolder);
    void stopUserDependedServicesImpl();
    void stopLocalChangesCheckImpl();
    // After a failed refresh: Online, the refresh is made again; Offline, the server is asked at
    // once, and an answer brings the client online with a refresh. Also the retry timer's action.
    void retryFailedRefresh();

private:
    void initAuthHandler();
    void startStartupCheck();
    void onStartupCheckFinished();
    // The application quits: nothing it waits for at the server holds it any more.
    void beginQuit();
    void initAppUpdateController();
    void initFsWatcher();
    void initContactWatcher();
    void initNetworkController();
    void initTrayNotifications();
    void initTAndCDialog();
    void initAddEmailDialog();
    void initVerifyEmailDialog();
    void initRemoteChangesDetectionController();
    void initValidationService();
    void initProfileChecker();
    void initFeatureChcker();
    void initSyncTagService();
    void initToolsActionListener();
    void setupSyncTagService();
    void setupToolsActionListener();

    void changeToOfflineSyncDisabledState();
    void changeToOnlineSyncDisabledState();
    bool transitToOfflineState();
    void setupUserDependedServices();
    void stopUserDependedServices();
    void startLocalChangesCheck();
    void stopLocalChangesCheck();
    void onOnlineTaskFinished();
    void discardPendingChanges();
    // A failed refresh is made again by itself, after a delay that grows with each failure.
    void scheduleRefreshRetry();
    void resetRefreshRetry();

    void performLogoutSteps();
    void runLoginProcedure();
    bool runFirstRunWizard(const std::vector<std::string> &remoteFolders);
    // Logs in with what the older client left; the credentials are erased there once it worked.
    void loginFromOldConfig(const Corvane::UserCredentials &credentials, const std::string &serverUrl,
                            bool &loggedIn, bool &keepLoggedIn);
    void runUpgradeWizard();
    std::unique_ptr<LoginWidget> getLoginDialog();
    void showNotPermittedOfflineMessage();
    // Empty in Drive Unavailable, and while the core has no selective-sync data handler.
    std::unique_ptr<SelectiveSyncManager> getSelectiveSyncManager();
    std::unique_ptr<SelectiveSyncManager> makeSelectiveSyncManager();
    static bool isGuiThread();

    const BrandingInterface *m_brand;
    ClientConfig *m_config = nullptr;
    RefreshState *m_refreshState = nullptr;
    std::unique_ptr<KVX::CoreFactory> m_coreFactory;
    // Shared only to be held weakly by the sharing windows, which a logout must not leave with a
    // freed item store.
    std::shared_ptr<KVX::CoreUtils> m_coreUtils;
    std::unique_ptr<KVX::AuthenticationRequestHandler> m_authHandler;
    ClientTrayIcon *m_trayIcon = nullptr;
    SettingsPanel *m_settingsPanel = nullptr;
    std::unique_ptr<AboutDialog> m_aboutDialog;
    // Guarded: an action or dialog replaced while its request waits goes once that wait ends.
    QPointer<GetLinkActionInterface> m_getLinkAction;
    QPointer<MakePrivateConfirmationDialog> m_makePrivateDialog;
    std::unique_ptr<TermsAndConditionsDialog> m_termsDialog;
    std::unique_ptr<AddEmailDialog> m_addEmailDialog;
    std::unique_ptr<VerifyEmailDialog> m_verifyEmailDialog;
    std::unique_ptr<AppRefreshController> m_refreshController;
    // A root folder move waits for a running refresh to end, at most kRefreshEndWaitMs.
    bool m_movingRootFolder = false;
    static constexpr int kRefreshEndWaitMs = 60000;
    std::unique_ptr<NetworkController> m_networkController;
    std::unique_ptr<NotifyController> m_notifyController;
    std::unique_ptr<LocalUpdatesController> m_localUpdatesController;
    std::unique_ptr<FsWatcher> m_fsWatcher;
    std::unique_ptr<ContactsWatcher> m_contactsWatcher;
    std::unique_ptr<NotificationsListener> m_syncNotificationsListener;
    std::unique_ptr<RemoteChangesDetectionController> m_remoteChangesController;
    std::unique_ptr<ValidationService> m_validationService;
    std::unique_ptr<ProfileChecker> m_profileChecker;
    std::unique_ptr<ProfileHandler> m_profileHandler;
    std::unique_ptr<FeatureChecker> m_featureChecker;
    std::unique_ptr<FeatureHelper> m_featureHelper;
    AppStatus m_status = Startup;
    std::unique_ptr<StartupActionsManager> m_startupActionsManager;
    std::unique_ptr<RootFolderManagerInterface> m_rootFolderManager;
    std::unique_ptr<UpdateCheckController> m_updateCheckController;
    bool m_updateCheckPerformed = false;
    // One offline message box at a time.
    bool m_offlineMessageShown = false;
    std::unique_ptr<UpgradeManager> m_upgradeManager;
    bool m_syncDisabled = false;
    // "Update now" asked the server while offline; its answer is awaited.
    bool m_userCheckPending = false;
    std::unique_ptr<NotificationsListener> m_toolsActionListener;
    std::unique_ptr<SyncTagServiceInterface> m_syncTagService;
    QFutureWatcher<KVX::RequestResult> m_logoutWatcher;
    QFutureWatcher<void> m_onlineTaskWatcher;
    // The server asked at start, on a pool thread; the proxy's credentials asked for once.
    QFutureWatcher<Corvane::OVRequestStatus> m_startupCheckWatcher;
    bool m_proxyAsked = false;
    // The user chose to quit: nothing more starts.
    bool m_quitting = false;
    // From a logout's start to the logged-out state: no refresh starts.
    bool m_loggingOut = false;
    // How long the quit waits for a cancelled refresh's engine to end: it ends at once, but the
    // quit never waits on it for long.
    static constexpr int kQuitRefreshWaitMs = 1000;
    // A refresh was asked for while one ran: one more follows it.
    bool m_refreshAskedDuringRun = false;
    QTimer *m_retryTimer = nullptr;
    int m_retryDelayMs = 0;
};

QString appStatusToString(int status);
