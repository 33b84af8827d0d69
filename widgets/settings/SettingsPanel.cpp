#include "widgets/settings/SettingsPanel.h"

#include "app/common/BrandingInterface.h"
#include "common/client/ClientConfig.h"
#include "components/selectiveSyncManager/SelectiveSyncManager.h"

#include <easylogging++.h>

#include <QFormLayout>
#include <QLabel>

SettingsPanel::SettingsPanel(const BrandingInterface *brand, RefreshState *, ClientConfig &config,
                             LogoutFunction logout, QWidget *parent)
    : RaiseDialog(parent)
    , m_config(config)
    , m_logout(std::move(logout))
{
    setWindowTitle(tr("%1 Settings").arg(brand->getAppName()));
    auto *layout = new QFormLayout(this);
    m_account = new QLabel(this);
    m_server = new QLabel(this);
    m_rootFolder = new QLabel(this);
    m_rootFolder->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addRow(tr("Account:"), m_account);
    layout->addRow(tr("Server:"), m_server);
    layout->addRow(tr("Folder:"), m_rootFolder);
}

SettingsPanel::~SettingsPanel() = default;

void SettingsPanel::setup(std::unique_ptr<SelectiveSyncManager> manager)
{
    m_selectiveSyncManager = std::move(manager);
    m_account->setText(QString::fromStdString(m_config.getUsername()));
    m_server->setText(QString::fromStdString(m_config.getSyncURL()));
    m_rootFolder->setText(QString::fromStdString(m_config.getRootFolderPath()));
}

void SettingsPanel::rootFolderMoved(bool moved)
{
    LOG(INFO) << "Root folder moved: " << (moved ? "yes" : "no");
    m_rootFolder->setText(QString::fromStdString(m_config.getRootFolderPath()));
}
