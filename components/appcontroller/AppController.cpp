#include "components/appcontroller/AppController.h"

#include "app/common/AppConfig.h"
#include "app/common/BrandingInterface.h"
#include "common/client/ClientConfig.h"
#include "components/startupActionsManager/StartupActionsManager.h"
#include "components/utils/ApplicationSetup.h"

#include <easylogging++.h>

#include <QApplication>
#include <QColor>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>

namespace {

// A plain disc in the brand's colour until the brand's state icons are used.
QIcon plainIcon(const BrandingInterface &brand)
{
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(brand.getMainColor()));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(2, 2, 28, 28);
    return QIcon(pixmap);
}

} // namespace

AppController::AppController(BrandingInterface *brand, std::unique_ptr<StartupActionsManager> startupActions,
                             QObject *parent)
    : QObject(parent)
    , m_brand(brand)
    , m_startupActions(std::move(startupActions))
{
    qInstallMessageHandler(myLogHandler);
}

AppController::~AppController()
{
    m_trayIcon.reset();
    delete m_config;
}

bool AppController::init()
{
    m_config = ClientConfig::getInstance(AppConfig::getAppContext(m_brand), AppConfig::getAuthType(m_brand));
    if (!m_config) {
        LOG(ERROR) << "Unable to read client config";
        return false;
    }
    m_trayIcon = std::make_unique<QSystemTrayIcon>(plainIcon(*m_brand));
    m_trayIcon->setToolTip(m_brand->getAppName());
    m_trayIcon->show();
    return true;
}

void AppController::handleQuit()
{
    LOG(INFO) << "Quit requested";
    QCoreApplication::quit();
}

void AppController::activateAppUI()
{
    LOG(INFO) << "Another instance was started: activating the user interface";
}
