/*
 * Starts the application as a single instance living in the system tray. main loads the brand
 * first, since names, log folder and configuration paths come from it, then sets up logging and
 * the guard against a second instance. A second start passes its request to the running one and
 * ends. The first goes on with startup actions, translation and the tray check, then hands control
 * to AppController and the event loop. A missing brand or tray ends it through critical with exit
 * code 1.
 */
#include "app/common/AppConfig.h"
#include "app/common/BrandLoader.h"
#include "app/common/BrandingInterface.h"
#include "app/common/LocalSocketFolderLinux.h"
#include "common/utils/CorLogging.h"
#include "components/appcontroller/AppController.h"
#include "components/contacts/ContactsPermissionLinux.h"
#include "components/startupActionsManager/StartupActionsManager.h"
#include "components/startupActionsManager/StartupActionsManagerFactory.h"
#include "components/utils/ApplicationSetup.h"
#include "components/utils/LocalizableStrings.h"
#include "modules/singleAppHandler/SingleAppHandler.h"

#include <easylogging++.h>

#include <QApplication>
#include <QMessageBox>
#include <QSystemTrayIcon>
#include <QTranslator>

#include <cstring>
#include <memory>

namespace {

bool hasArgument(int argc, char **argv, const char *argument)
{
    // Starts at 1 because argv[0] is the program's name.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], argument) == 0)
            return true;
    }
    return false;
}

int critical(const char *text)
{
    const QString message = QObject::tr(text);
    LOG(ERROR) << message.toStdString();
    QMessageBox::critical(nullptr, QCoreApplication::applicationName(), message, QMessageBox::Ok);
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    // Qt needs the scaling attribute set before the application object exists.
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling, true);
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps, true);
    QApplication app(argc, argv);

    BrandingInterface *brand = retrieveBrand(QStringLiteral("brand"));
    if (!brand)
        return critical(LocalizableStrings::NO_BRANDING_PLUGIN);

    QCoreApplication::setApplicationName(brand->getAppName());
    QCoreApplication::setApplicationVersion(brand->getVersion());
    QCoreApplication::setOrganizationName(brand->getOrganizationName());

    CorLogging::init(AppConfig::getLogsFolder(brand) + "applog.txt");
    CorLogging::setMaxLogFileSize(5242880);
    CorLogging::setRollOutLogFileNumber(1);

    LocalSocketFolderLinux::setFolder(AppConfig::getLocalSocketFolder(*brand));
    ContactsPermissionLinux::setFolder(AppConfig::getConfigFolder(brand));
    SingleAppHandler guard(QString::fromStdString(AppConfig::getSingleApplicationServiceName(*brand)),
                           QString::fromStdString(AppConfig::getConfigFolder(brand)));
    if (guard.isRunning()) {
        // With --uninstall the running instance is asked to close, otherwise to show itself; the
        // exit code is 0 when the message was delivered.
        const bool delivered =
            hasArgument(argc, argv, "--uninstall") ? guard.sendCloseRunningApp() : guard.sendNewAppInstance();
        return delivered ? 0 : 1;
    }

    LOG(INFO) << std::string(56, '*');
    LOG(INFO) << (brand->getAppName() + " " + brand->getVersion() + " (" + brand->getBuildLabel() + ")").toStdString();

    std::unique_ptr<StartupActionsManager> startupActions = StartupActionsManagerFactory::getStartupActionsManager(brand);
    startupActions->performStartupActions(argc, argv);

    QTranslator translator;
    handleI18n(translator, *brand);
    handleRtl();

    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return critical(LocalizableStrings::NO_SYSTEM_TRAY);

    // The event loop must go on when the last window is closed, as the application stays in the
    // tray.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    loadCSS(*brand);

    int status = 0;
    {
        // The inner scope destroys the controller before the last log line, while the guard and
        // the translator still exist.
        AppController controller(brand, std::move(startupActions));
        QObject::connect(&guard, &SingleAppHandler::newAppInstanceReceived, &controller, &AppController::activateAppUI);
        QObject::connect(&guard, &SingleAppHandler::closeRunningAppReceived, &controller, &AppController::handleQuit);
        controller.init();
        status = app.exec();
    }
    // Once everything the application held has ended: the log tells a clean end from a crash.
    LOG(INFO) << "Application ended with status " << status;
    return status;
}
