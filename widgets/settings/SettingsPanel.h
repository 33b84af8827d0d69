#pragma once

#include "core/authentication/AuthenticationRequestHandler.h"
#include "widgets/dialogs/RaiseDialog.h"

#include <functional>
#include <memory>

class BrandingInterface;
class ClientConfig;
class QLabel;
class RefreshState;
class SelectiveSyncManager;

// Stand-in for the settings window: it shows the account, the server and the root folder of the
// current user and keeps the selective-sync manager it is given. The pages (account, folders,
// selective sync, contacts, about) come with the real window behind the same operations and
// signals.
class SettingsPanel : public RaiseDialog
{
    Q_OBJECT

public:
    using LogoutFunction = std::function<KVX::RequestResult()>;

    SettingsPanel(const BrandingInterface *brand, RefreshState *refreshState, ClientConfig &config,
                  LogoutFunction logout, QWidget *parent = nullptr);
    ~SettingsPanel() override;

    // Shows the current user's values and keeps the manager (it may be empty).
    void setup(std::unique_ptr<SelectiveSyncManager> manager);
    bool hasSelectiveSyncManager() const { return m_selectiveSyncManager != nullptr; }

public slots:
    void rootFolderMoved(bool moved);

signals:
    void loggedOut();
    void refreshCancelRequest();
    void refreshRequest();
    void moveRootFolder(const QString &destinationFolder);

private:
    ClientConfig &m_config;
    LogoutFunction m_logout;
    std::unique_ptr<SelectiveSyncManager> m_selectiveSyncManager;
    QLabel *m_account = nullptr;
    QLabel *m_server = nullptr;
    QLabel *m_rootFolder = nullptr;
};
