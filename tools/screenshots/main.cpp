// screenshots OUTPUT_FOLDER
//
// Builds each window of the tray application with the sample brand's style sheet, as a person
// would see it, and saves a PNG of each into the folder: for reviewing the user interface without
// a desktop. Runs on any Qt platform (offscreen by default).
#include "app/common/AppConfig.h"
#include "app/common/BrandLoader.h"
#include "app/common/BrandingInterface.h"
#include "auth/UserCredentials.h"
#include "common/client/ClientConfig.h"
#include "common/orvium/OVMediaRequestManager.h"
#include "common/utils/PlatformAdapter.h"
#include "components/rootfolder/RootFolderManagerInterface.h"
#include "components/selectiveSyncManager/SelectiveSyncManager.h"
#include "components/utils/ApplicationSetup.h"
#include "components/utils/LocalizableStrings.h"
#include "core/coreFactory/CoreFactory.h"
#include "components/utils/RefreshState.h"
#include "widgets/dialogs/CancelRefreshWaitableDialog.h"
#include "widgets/dialogs/ErrorMessageBox.h"
#include "widgets/selectiveSync/SelectiveSyncDialog.h"
#include "widgets/sendLog/SendLogDialog.h"
#include "widgets/dialogs/ProgressDialog.h"
#include "components/profileChecker/ProfileFieldsHelper.h"
#include "components/utils/UiText.h"
#include "sapi/profile/ProfileRequestManagerInterface.h"
#include "widgets/dialogs/AddEmailDialog.h"
#include "widgets/emailValidation/VerifyEmailDialog.h"
#include "widgets/login/LoginDialog.h"
#include "widgets/login/ProxyAuthDialog.h"
#include "widgets/termsAndConditions/TermsAndConditionsDialog.h"
#include "widgets/settings/SettingsPanel.h"
#include "widgets/sharingtools/MakePrivateConfirmationDialog.h"
#include "widgets/sharingtools/SecureLinkDialog.h"
#include "core/coreUtils/CoreUtils.h"
#include "widgets/wizards/FirstRunWizard.h"
#include "widgets/wizards/UpgradeWizard.h"
#include "sync/LocalScannerInterface.h"
#include "tools/screenshots/DesktopScreenshots.h"
#include "tools/screenshots/ScreenshotFiles.h"
#include "tools/screenshots/TrayScreenshots.h"
#include "tools/screenshots/WebLoginScreenshots.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QThreadPool>
#include <QTranslator>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QtConcurrent>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <functional>
#include <memory>

namespace {

// Shows the window, renders it without a frame and closes it again. The object lives on, so the
// callers can change it and save it once more under another name, as the wizards do for each page.
bool save(QWidget &window, const QString &folder, const QString &name)
{
    window.show();
    // Showing a window only queues part of its work; this lets the layout and style settle before
    // the picture.
    QApplication::processEvents();
    const bool saved = savePicture(window.grab().toImage(), folder, name);
    window.close();
    return saved;
}

// The application's folders in a HOME of their own.
void useHome(const QTemporaryDir &home, const BrandingInterface *brand)
{
    // Set before the adapter is initialised, so that the folders worked out there and later fall
    // under the temporary home. An XDG_CONFIG_HOME inherited from the caller would otherwise lead
    // out of it, so it is set as well.
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/.config").toUtf8());
    Corvane::PlatformAdapter::init(AppConfig::getAppContext(brand), true);
}

} // namespace

// Returns 0 when every picture of the run was saved, 1 when one failed or there is no
// configuration, and 2 for wrong arguments or a missing brand plug-in.
int main(int argc, char **argv)
{
    // Has to come before the QApplication, which picks its platform plug-in as it is constructed.
    // A platform chosen by the caller is kept.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // The web login's browser window program cannot start its sandbox as root.
    if (geteuid() == 0)
        setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
    QApplication app(argc, argv);
    // The web login's browser needs a real display (scripts/screenshots gives it one), so its
    // windows are taken in a run of their own; so are the windows with their frames and what
    // stands beside them.
    const bool webLogin = argc == 3 && qstrcmp(argv[1], "--web-login") == 0;
    const bool desktop = argc == 3 && qstrcmp(argv[1], "--desktop") == 0;
    // Takes either the folder alone or one of the two known flags followed by the folder.
    if (argc != 2 && !webLogin && !desktop) {
        std::fprintf(stderr, "usage: screenshots [--web-login | --desktop] OUTPUT_FOLDER\n");
        return 2;
    }
    // The folder is the last argument in both forms: argv[1] without a flag and argv[2] with one.
    const QString folder = QString::fromLocal8Bit(argv[argc - 1]);
    QDir().mkpath(folder);

    BrandingInterface *brand = retrieveBrand(QStringLiteral("brand"));
    if (!brand) {
        std::fprintf(stderr, "screenshots: no brand plug-in beside the program\n");
        return 2;
    }
    // Set before any window is built; the message boxes below take it as their title.
    QCoreApplication::setApplicationName(brand->getAppName());
    // In the desktop's language, as the application speaks it.
    QTranslator translator;
    // The widgets fetch their texts and their style as they are built, so the translation and the
    // style sheet are loaded first. The translator lives in main() and so outlasts all the
    // windows.
    handleI18n(translator, *brand);
    loadCSS(*brand);
    if (webLogin) {
        QTemporaryDir home;
        // The temporary home is deleted when this block returns, along with whatever the run wrote
        // into it.
        useHome(home, brand);
        return saveWebLoginScreenshots(folder) ? 0 : 1;
    }
    if (desktop) {
        QTemporaryDir home;
        useHome(home, brand);
        std::unique_ptr<ClientConfig> config(
            ClientConfig::getInstance(AppConfig::getAppContext(brand), AppConfig::getAuthType(brand)));
        if (!config)
            return 1;
        // The account is only written into the configuration here; the login at the test server is
        // made in saveDesktopScreenshots().
        config->setUsername("alice");
        config->setUserId("alice");
        config->setRootFolderPath((home.path() + "/Test App").toStdString());
        return saveDesktopScreenshots(brand, *config, folder) ? 0 : 1;
    }

    bool ok = true;
    {
        // The windows are built in blocks of their own, so that each is destroyed before the next
        // ones are made.
        ProgressDialog dialog;
        dialog.setLabelText(QStringLiteral("Cancelling the refresh, please wait..."));
        // The save comes before "&& ok" here and below: the other way round, one failed picture
        // would skip all that follow.
        ok = save(dialog, folder, "progress-dialog") && ok;
    }
    // Pairs a file name with the untranslated text; the translation is looked up at the box.
    for (const auto &[name, text] : {std::pair{"no-system-tray", LocalizableStrings::NO_SYSTEM_TRAY},
                                     std::pair{"no-branding-plugin", LocalizableStrings::NO_BRANDING_PLUGIN}}) {
        QMessageBox box(QMessageBox::Critical, QCoreApplication::applicationName(), QObject::tr(text), QMessageBox::Ok);
        ok = save(box, folder, name) && ok;
    }

    // The windows of the account get a configuration of their own in a HOME of their own.
    QTemporaryDir home;
    // The home is declared before the configuration and the factory, so it is deleted after they
    // are gone. From here on QDir::homePath() gives this folder too.
    useHome(home, brand);
    std::unique_ptr<ClientConfig> config(
        ClientConfig::getInstance(AppConfig::getAppContext(brand), AppConfig::getAuthType(brand)));
    if (!config) {
        std::fprintf(stderr, "screenshots: no configuration in %s\n", qPrintable(home.path()));
        return 1;
    }
    config->setUsername("alice");
    KVX::CoreFactory factory(*config);
    // Shared by reference with the login dialog, so it is kept for the rest of main().
    std::unique_ptr<KVX::AuthenticationRequestHandler> authHandler = factory.getAuthenticationHandler();
    {
        // Only the user name is filled in, as for a person who has yet to type the password.
        Corvane::UserCredentials credentials;
        credentials.username = "alice";
        LoginDialog dialog(brand, credentials, *authHandler, *config, factory.getMediaRequestManager(),
                           std::make_unique<ProfileFieldsHelper>(factory.getProfileRequestManager()));
        ok = save(dialog, folder, "login-dialog") && ok;
        // The same dialog is used again, so the second picture differs from the first only by the
        // message.
        dialog.setErrorMessage(uiText(LocalizableStrings::LOGIN_DIALOG_REMOTE_AUTH_ERR, brand));
        ok = save(dialog, folder, "login-dialog-error") && ok;
    }
    {
        // The question keeps to this state by reference, so the state is declared first and
        // destroyed last.
        RefreshState refresh;
        CancelRefreshWaitableDialog question(*brand, QObject::tr(LocalizableStrings::SETTINGS_CANCEL_RUNNING_UPDATE),
                                             refresh);
        ok = save(question, folder, "cancel-refresh-question") && ok;
    }
    {
        ProxyAuthDialog dialog(*brand);
        ok = save(dialog, folder, "proxy-dialog") && ok;
    }
    {
        TermsAndConditionsDialog dialog(brand, config.get(), factory.getMediaRequestManager());
        ok = save(dialog, folder, "terms-dialog") && ok;
    }
    {
        AddEmailDialog dialog(brand, config.get(), factory.getMediaRequestManager());
        ok = save(dialog, folder, "add-email-dialog") && ok;
    }
    {
        VerifyEmailDialog dialog(brand, config.get(), factory.getMediaRequestManager());
        // Called before the save, so that the picture shows the dialog with the address in it.
        dialog.showResendEmail(QStringLiteral("alice@example.com"));
        ok = save(dialog, folder, "verify-email-dialog") && ok;
    }
    {
        ErrorMessageBox box(brand, uiText(LocalizableStrings::LOGIN_DIALOG_NETWORK_ERR, brand),
                            uiText(LocalizableStrings::OK_, brand));
        ok = save(box, folder, "network-error") && ok;
    }
    {
        // The wizard is given the manager by reference; declared first, the manager outlives it.
        std::unique_ptr<RootFolderManagerInterface> rootFolderManager =
            RootFolderManagerFactory::createRootFolderManager(brand, *config);
        KVX::CoreFactory wizardFactory(*config);
        // The folder list is relative to the root, which is "./" itself. It has nested folders and
        // a name with a colon, so the selective sync page has more than the plain case to show.
        FirstRunWizard wizard(brand, *config, (home.path() + "/Test App").toStdString(),
                              {"./", "./Documents", "./Music", "./Photos", "./Photos/2024", "./Photos/Trip: Rome"},
                              *rootFolderManager, wizardFactory.getLocalScanner());
        ok = save(wizard, folder, "first-run-wizard") && ok;
        // save() has closed the wizard, but it stays on its page; next() moves it one page on, and
        // the following save shows it again. The file names follow the order of the pages, so a
        // page put in between shifts them.
        wizard.next();
        ok = save(wizard, folder, "first-run-wizard-root-folder") && ok;
        wizard.next();
        ok = save(wizard, folder, "first-run-wizard-selective-sync") && ok;
    }
    {
        // The two watch folders are made on disk before the wizard is given their paths.
        QDir(home.path()).mkpath("Old Documents");
        QDir(home.path()).mkpath("Camera Uploads");
        const std::vector<std::string> watchFolders{(home.path() + "/Old Documents").toStdString(),
                                                    (home.path() + "/Camera Uploads").toStdString()};
        UpgradeWizard wizard(*brand, watchFolders, (home.path() + "/Test App").toStdString(), *config);
        ok = save(wizard, folder, "upgrade-wizard") && ok;
        wizard.next();
        ok = save(wizard, folder, "upgrade-wizard-selective-sync") && ok;
        wizard.next();
        ok = save(wizard, folder, "upgrade-wizard-watch-folders") && ok;
        // An empty list of watch folders, for the form the wizard takes when there are none. It is
        // moved one page on before its picture.
        UpgradeWizard without(*brand, {}, (home.path() + "/Test App").toStdString(), *config);
        without.next();
        ok = save(without, folder, "upgrade-wizard-without-watch-folders") && ok;
    }
    {
        // The callback hands back a future that a pool thread completes with RequestSucceeded, so
        // the panel gets its answer without any server.
        SettingsPanel panel(brand, nullptr, *config, [] { return QtConcurrent::run([] { return KVX::RequestSucceeded; }); });
        // The user id and the root folder are put into the configuration before setup() is called;
        // keep that order, or the panel may be set up without them.
        config->setUserId("alice");
        config->setRootFolderPath((home.path() + "/Test App").toStdString());
        panel.setup(nullptr);
        panel.enableSelectiveSync(true);
        ok = save(panel, folder, "settings-panel") && ok;
        panel.tabActivated(0);
        // Opens the advanced part through its button, as a click would. The button is found by its
        // object name, which has to match the panel's.
        panel.findChild<QAbstractButton *>("m_advancedButton")->setChecked(true);
        ok = save(panel, folder, "settings-panel-advanced") && ok;
        // The contacts button may be absent or hidden, and then its picture is left out without a
        // failure. isHidden() is asked and not isVisible(), because save() has closed the panel: a
        // child of a closed window is never visible, even when it was not hidden itself.
        if (QAbstractButton *contacts = panel.findChild<QAbstractButton *>("m_contactsButton"); contacts && !contacts->isHidden()) {
            panel.tabActivated(2);
            contacts->setChecked(true);
            ok = save(panel, folder, "settings-panel-contacts") && ok;
        }
        // The settings panel's own dialogs, inside the panel as the application shows them: the
        // panel's style rules reach them there.
        auto *selective = panel.findChild<SelectiveSyncDialog *>();
        if (selective) {
            // Made-up paths, which are not created on disk. They include a long name, nested
            // folders and a name with a colon, so that the tree shows how each is handled.
            const std::string root = "/home/alice/Test App";
            selective->setup(root, {root + "/Documents", root + "/Documents/Invoices 2025", root + "/Photos",
                                    root + "/Photos/Holidays with a rather long folder name"},
                             {root + "/Archive", root + "/Documents/Old"}, {root + "/Bad:Name"});
            ok = save(*selective, folder, "selective-sync-dialog") && ok;
        } else {
            std::fprintf(stderr, "screenshots: the settings panel has no selective-sync dialog\n");
            // The dialog is a fixed part of the panel, so its absence fails the run, unlike that
            // of the contacts button.
            ok = false;
        }
        // useHome() has moved the logs folder into the temporary home, so this sample log can't
        // overwrite a real one.
        const QString logs = QString::fromStdString(AppConfig::getLogsFolder(brand));
        QDir().mkpath(logs);
        QFile applog(logs + "/applog.txt");
        if (applog.open(QIODevice::WriteOnly))
            applog.write("2026-12-12 10:00:01,120 INFO [default] Starting Test App\n"
                         "2026-12-12 10:00:02,480 INFO [default] Refresh completed\n");
        // Closing writes out what is still buffered, so that loadLogs() finds the whole text.
        applog.close();
        // The panel is the parent, for its style rules. Being declared after the panel, the dialog
        // is destroyed first and takes itself off the parent's list, so it isn't deleted twice.
        SendLogDialog dialog(brand, config.get(), &panel);
        dialog.loadLogs();
        // The order matters: the pool's work has to end first, and then the event loop can deliver
        // its results to the dialog. The other way round, the picture could show the dialog before
        // its logs.
        QThreadPool::globalInstance()->waitForDone();
        QApplication::processEvents();
        ok = save(dialog, folder, "send-log-dialog") && ok;
    }
    {
        // The empty weak pointer stands for no core utilities at all; the dialog is only shown,
        // and none of its buttons is pressed.
        MakePrivateConfirmationDialog dialog(QDir::homePath() + "/Holidays", std::weak_ptr<KVX::CoreUtils>(), brand,
                                             *config,
                                             factory.getMediaRequestManager());
        ok = save(dialog, folder, "make-private-dialog") && ok;
    }
    {
        // A two-day expiry and a new password typed in.
        const auto noStore = std::make_shared<KVX::CoreUtils>(nullptr);
        // These utilities have no store behind them, so no item is known for the path and the
        // dialog shows only what is set below.
        SecureLinkDialog dialog(QDir::homePath() + "/Holidays", noStore, brand, config.get(),
                                factory.getMediaRequestManager());
        // The fields are found by object name, which has to match the dialog's, as findChild()
        // returns null for a name it doesn't find. Each box is ticked before its field is filled,
        // as a person would do it.
        dialog.findChild<QCheckBox *>("m_expireCheckBox")->setChecked(true);
        dialog.findChild<QSpinBox *>("m_expireSpinBox")->setValue(2);
        dialog.findChild<QCheckBox *>("m_passwdCheckBox")->setChecked(true);
        dialog.findChild<QLineEdit *>("m_passwdLineEdit")->setText("secret");
        ok = save(dialog, folder, "secure-link-dialog") && ok;
    }
    {
        ErrorMessageBox box(brand, QObject::tr(LocalizableStrings::OPERATION_NOT_ALLOWED),
                            QObject::tr(LocalizableStrings::OK_));
        ok = save(box, folder, "offline-refusal") && ok;
    }
    {
        MsgBox box(QMessageBox::NoIcon, brand, QObject::tr(LocalizableStrings::NEW_SOFTWARE_AVAILABLE),
                   QObject::tr(LocalizableStrings::OK_), QObject::tr(LocalizableStrings::CANCEL));
        // The version is only sample text for the question; nothing is looked up or downloaded.
        box.setInformativeText(updateQuestionText(brand, QStringLiteral("2.0.0")));
        ok = save(box, folder, "update-available") && ok;
    }
    {
        MsgBox box(QMessageBox::NoIcon, brand, QObject::tr(LocalizableStrings::NEW_SOFTWARE_INSTALL_ERROR),
                   QObject::tr(LocalizableStrings::OK_));
        const QString url = brand->getDownloadUrl();
        // The box recognises the markup and shows a link; the address serves as both target and
        // visible text.
        box.setInformativeText("<a href=\"" + url + "\">" + url + "</a>");
        ok = save(box, folder, "upgrade-failed") && ok;
    }
    // Left to the end because it changes the shared configuration: it points the sync address at a
    // test server of its own, which is stopped before it returns.
    ok = saveTrayScreenshots(brand, *config, folder) && ok;
    return ok ? 0 : 1;
}
