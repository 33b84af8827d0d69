#pragma once

#include "core/authentication/AuthenticationRequestHandler.h"

#include <QFuture>
#include <QWidget>

#include <functional>
#include <memory>

class BrandingInterface;
class ClientConfig;
class ContactsTabInterface;
class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;
class RefreshState;
class SelectiveSyncDialog;
class SelectiveSyncManager;

// The settings window: General (root folder, selective sync, folder location, account,
// autostart) and Advanced (troubleshooting). It writes the autostart setting and the
// selective-sync choice itself; everything else goes to the controller through signals.
class SettingsPanel : public QWidget
{
    Q_OBJECT

public:
    // Starts the logout on the calling (main) thread and returns the task that tells the server.
    using LogoutFunction = std::function<QFuture<KVX::RequestResult>()>;

    SettingsPanel(const BrandingInterface *brand, RefreshState *refreshState, ClientConfig &config,
                  LogoutFunction logout, QWidget *parent = nullptr);
    ~SettingsPanel() override;

    // Shows the current user's values and takes the manager (it may be empty).
    void setup(std::unique_ptr<SelectiveSyncManager> manager);
    bool hasSelectiveSyncManager() const { return m_selectiveSyncManager != nullptr; }
    void setUsername(const QString &name);
    // Sets the box without writing the setting.
    void setAutoStarted(bool started);
    void enableSelectiveSync(bool enable);
    void translateUI();

public slots:
    void rootFolderMoved(bool success);
    void saveSelectiveSyncFolders();
    void logoutButtonPressed();
    void autostartChanged(bool enabled);
    void showSelectiveSyncDialog();
    void showSendLogDialog();
    void tabActivated(int id);
    void showSelectRootFolderDialog();

signals:
    void loggedOut();
    void refreshCancelRequest();
    void refreshRequest();
    void moveRootFolder(const QString &destDir);
    void closeProgressDialog();

private:
    bool allowIfRefresh();
    void showErrorMessage(const QString &text);

    const BrandingInterface *m_brand;
    RefreshState *m_refreshState;
    ClientConfig &m_config;
    LogoutFunction m_logout;
    SelectiveSyncDialog *m_selectiveSyncDialog;
    std::unique_ptr<SelectiveSyncManager> m_selectiveSyncManager;
    ContactsTabInterface *m_contactsTab = nullptr;

    QToolButton *m_generalButton;
    QToolButton *m_contactsButton;
    QToolButton *m_advancedButton;
    QButtonGroup *m_tabs;
    QStackedWidget *m_stackedWidget;
    QLabel *m_troubleshootingLabel;
    QLabel *m_sendLogDescriptionLabel;
    QPushButton *m_sendLogsButton;
    QLabel *m_productLabel;
    QLabel *m_productDescLabel;
    QPushButton *m_selectiveSyncButton;
    QLabel *m_moveRootFolderTitleLabel;
    QLabel *m_moveRootFolderDescLabel;
    QLineEdit *m_moveRootFolderPathLineEdit;
    QPushButton *m_moveRootFolderButton;
    QLabel *m_accountLabel;
    QLabel *m_accountName;
    QPushButton *m_logoutButton;
    QCheckBox *m_autoStartCheckBox;
    QLabel *m_autoStartLabel;
};
