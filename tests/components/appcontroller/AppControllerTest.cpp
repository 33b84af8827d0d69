/*
 * Runs a whole AppController inside the test process against a local test server and checks its
 * status, saved configuration, windows and requests. A test typically saves a login with the
 * staged devlogin program, starts a controller on that configuration and turns the event loop
 * until a log line tells that a refresh has ended. A shell script stands in for the sync engine
 * where the exit code or the length of a run matters; a few tests use the staged engine. Modal
 * windows block the call that opens them, so answerers and timers are armed beforehand. HOME, the
 * environment and the message box loops belong to the whole process, so controllers end before the
 * next login and the fixture clears what it set.
 */
#include "app/common/AppConfig.h"
#include "app/common/BrandLoader.h"
#include "app/common/LocalSocketFolderLinux.h"
#include "common/client/ClientConfig.h"
#include "common/utils/CorLogging.h"
#include "common/utils/PlatformAdapter.h"
#include "common/orvium/store/FileSystemStoreInterface.h"
#include "common/orvium/store/OVFolderItemInfo.h"
#include "components/appcontroller/AppController.h"
#include "components/featureHelper/FeatureHelper.h"
#include "components/fswatcher/LocalUpdatesController.h"
#include "components/networkcontroller/NetworkController.h"
#include "components/notifycontroller/NotifyController.h"
#include "components/refreshcontroller/AppRefreshController.h"
#include "components/remoteUpdatesPollController/RemoteChangesDetectionController.h"
#include "components/startupActionsManager/StartupActionsManager.h"
#include "components/updateCheckController/UpdateCheckController.h"
#include "components/utils/LocalizableStrings.h"
#include "components/utils/RefreshState.h"
#include "core/coreFactory/CoreFactory.h"
#include "core/notifications/NotificationsListener.h"
#include "core/sync/SourcePluginManager.h"
#include "components/utils/PlatformToolTable.h"
#include "support/LegacyConfigFixture.h"
#include "support/LogCapture.h"
#include "support/TestBrand.h"
#include "support/RecordingTools.h"
#include "support/WindowAnswerer.h"
#include "support/QtPrinters.h"
#include "support/WaitFor.h"
#include "tools/testserver/TestServer.h"
#include "widgets/termsAndConditions/TermsAndConditionsDialog.h"
#include "widgets/dialogs/AddEmailDialog.h"
#include "widgets/dialogs/CancelRefreshWaitableDialog.h"
#include "widgets/dialogs/ErrorMessageBox.h"
#include "widgets/dialogs/MsgBox.h"
#include "widgets/login/LoginDialog.h"
#include "widgets/login/ProxyAuthDialog.h"
#include "widgets/selectiveSync/SelectiveSyncDialog.h"
#include "widgets/settings/SettingsPanel.h"
#include "widgets/sharingtools/FolderGetLinkAction.h"
#include "widgets/sharingtools/MediaGetLinkAction.h"
#include "widgets/sharingtools/MakePrivateConfirmationDialog.h"
#include "widgets/trayicon/ClientTrayIcon.h"
#include "widgets/trayicon/TrayWidget.h"
#include "widgets/wizards/FirstRunWizard.h"
#include "widgets/emailValidation/VerifyEmailDialog.h"
#include "widgets/wizards/UpgradeWizard.h"
#include "core/upgrade/WatchFoldersHelper.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QTreeView>
#include <QUrl>
#include <QTest>
#include <QtConcurrent>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

// The path is fixed at compile time, so the staged programs and the brand plug-in have to be in
// that folder before the tests run.
const QString stage = QStringLiteral(SYNC_BUILD_DIR "/stage");
// An upper limit for waiting, not a pause: a wait returns as soon as its condition holds, so the
// full minute is spent only where a test is failing anyway.
const int deadlineMs = 60000;

// The engine's stand-in: logs its arguments, takes its exit code from the first line of
// "<path>.codes" (1 when there is none), copies the folder "<path>.config" over the configuration
// folder while it runs when that folder exists (as the engine saves its values), waits ENGINE_DELAY seconds, and exits. "--cancel" exits at once.
// TERM during the wait ends it at once as cancelled (11), as it ends the engine.
class ScriptedEngine
{
public:
    // The script finds its side files through its own path, so the test and the running script
    // share nothing but file names: ".codes", ".log" and ".config" behind m_path. The
    // configuration folder is pasted into the shell text between single quotes; spaces in it are
    // fine, a single quote would end the string early.
    ScriptedEngine(const QString &folder, const QString &configFolder)
        : m_path(folder + "/scripted-sync")
    {
        QFile script(m_path);
        script.open(QIODevice::WriteOnly);
        // The trap only sets a variable. A TERM makes the shell's wait return, the loop sees the
        // variable, and the script stops the sleep and exits 11. The arguments are logged after
        // the trap is set, so a logged run is one that already listens for TERM. A code is used up
        // before the sleep: with the codes 12 and 1, the first run exits 12, the second 1, and a
        // third finds no code and exits 1. A "--cancel" call leaves before that and uses up none.
        script.write(QStringLiteral("#!/bin/sh\n"
                                    "trap 'cancelled=1' TERM\n"
                                    "echo \"$*\" >> \"$0.log\"\n"
                                    "[ \"$1\" = --cancel ] && exit 1\n"
                                    "code=$(head -n1 \"$0.codes\" 2>/dev/null)\n"
                                    "sed -i 1d \"$0.codes\" 2>/dev/null\n"
                                    "[ -d \"$0.config\" ] && cp -r \"$0.config/.\" '%1'\n"
                                    // A TERM heard before the wait begins ends it too.
                                    "sleep \"${ENGINE_DELAY:-0}\" & pid=$!\n"
                                    "while [ -z \"$cancelled\" ] && kill -0 $pid 2>/dev/null; do wait $pid; done\n"
                                    "[ -n \"$cancelled\" ] && { kill $pid 2>/dev/null; exit 11; }\n"
                                    "exit \"${code:-1}\"\n")
                         .arg(configFolder)
                         .toUtf8());
        // Closing writes out the buffered text and gives up the write handle; Linux refuses to
        // execute a file that is still open for writing.
        script.close();
        QFile::setPermissions(m_path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    const QString &path() const { return m_path; }
    // Starts a new script of runs: the codes replace what was left of the list, one per line, and
    // the log is removed, so refreshRuns() counts from here. Call it while no engine is running,
    // since the script edits the same list when it takes a code.
    void setCodes(const QList<int> &codes)
    {
        QFile file(m_path + ".codes");
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        for (int code : codes)
            file.write(QByteArray::number(code) + "\n");
        QFile::remove(m_path + ".log");
    }
    // Counts the refresh calls in the script's argument log, where other calls such as "--cancel"
    // are logged too. A run counts from its beginning, before the delay and the exit, while
    // completedRefreshes() counts results the controller has handled. No log file means that no
    // run has begun, hence 0.
    int refreshRuns() const
    {
        QFile log(m_path + ".log");
        return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()).count("--refresh") : 0;
    }

private:
    QString m_path;
};

// The callback receives a window of the given type while the code that opened it is still waiting
// in its modal loop. With a wide type such as QDialog the callback has to tell the windows apart
// itself, as the test that sends the logs does by object name.
template <typename Window>
using Answerer = WindowAnswerer<Window>;

// Fills the dialog the way a user would, through key and mouse events on widgets found by object
// name, so those names are part of what the tests depend on. Both fields are cleared first: the
// dialog may come with a user name filled in, and a second try after a wrong password would
// otherwise append to the first one.
void logIn(LoginDialog &dialog, const QString &user, const QString &password)
{
    auto *name = dialog.findChild<QLineEdit *>("m_usernameLineEdit");
    name->clear();
    QTest::keyClicks(name, user);
    auto *secret = dialog.findChild<QLineEdit *>("m_passwordLineEdit");
    secret->clear();
    QTest::keyClicks(secret, password);
    QTest::mouseClick(dialog.findChild<QPushButton *>("m_loginButton"), Qt::LeftButton);
}

// Escape closes the login window.
void cancel(QDialog &dialog)
{
    QTest::keyClick(&dialog, Qt::Key_Escape);
}

// What a message box showed.
struct BoxSeen
{
    QString text;
    QString informativeText;
    QMessageBox::Icon icon;
    QStringList buttons;
    Qt::WindowModality modality;
};

// Copies the values out while the box exists, since the box belongs to the code that showed it and
// may be gone when the test compares. The captions keep the order of QMessageBox::buttons(), so a
// comparison with "OK", "Cancel" checks the order as well.
BoxSeen describe(const MsgBox &box)
{
    QStringList buttons;
    for (QAbstractButton *button : box.buttons())
        buttons << button->text();
    return {box.text(), box.informativeText(), box.icon(), buttons, box.windowModality()};
}

// Takes the URLs the application asks the desktop to open.
class UrlCatcher : public QObject
{
    Q_OBJECT

public:
    // Qt calls the handler by its name, so open() has to remain a slot that takes a QUrl. While
    // this object lives, "file" URLs end up in the list instead of starting a file manager on the
    // test display.
    UrlCatcher() { QDesktopServices::setUrlHandler("file", this, "open"); }
    // The handler is registered for the whole process; left in place, it would point to a
    // destroyed object when a later test opens a folder.
    ~UrlCatcher() override { QDesktopServices::unsetUrlHandler("file"); }
    QList<QUrl> urls;

public slots:
    void open(const QUrl &url) { urls << url; }
};

// GoogleTest makes a new fixture object for each test, so server, log and controller are new every
// time, while s_home keeps its path and is only emptied. Helpers that contain an ASSERT return
// nothing, because such a check leaves the function by a plain return; it ends the helper, not the
// test that called it.
class AppControllerTest : public ::testing::Test
{
protected:
    // The configuration's folder is found once per process: one HOME for every test, emptied
    // before each.
    static void SetUpTestSuite() { s_home = new QTemporaryDir(); }
    static void TearDownTestSuite() { delete s_home; }

    // The order matters. The folder is emptied and the environment points into it before the brand
    // and the platform adapter are set up, because the configuration's folder is worked out from
    // HOME. The server has to be listening before its URL can be handed on. A fatal failure here
    // keeps the test body from running.
    void SetUp() override
    {
        ASSERT_TRUE(s_home->isValid());
        ASSERT_TRUE(QDir(s_home->path()).removeRecursively() && QDir().mkpath(s_home->path()));
        const QByteArray home = s_home->path().toUtf8();
        // These three replace what the session running the tests had set. Configuration, autostart
        // entry and file manager bookmarks therefore land in the temporary folder and not in the
        // home of whoever runs the tests.
        qputenv("HOME", home);
        qputenv("XDG_CONFIG_HOME", home + "/.config");
        qputenv("XDG_RUNTIME_DIR", home);
        m_brand = loadBrand(stage + "/PlugIns/brand");
        ASSERT_NE(m_brand, nullptr);
        // The configuration's folder follows this test's HOME.
        Corvane::PlatformAdapter::init(AppConfig::getAppContext(m_brand), true);
        ASSERT_TRUE(m_server.start());
        ASSERT_NE(m_server.addAccount("alice", "secret"), 0);
        // Child processes started from now on inherit this variable, and a brand loaded from now
        // on can read it. The brand loaded above may have fixed its server already, which is why
        // the test of a new installation sets the URL on the configuration as well.
        qputenv("TESTAPP_BRAND_SERVER_URL", QByteArray::fromStdString(m_server.baseUrl()));
        LocalSocketFolderLinux::setFolder(AppConfig::getLocalSocketFolder(*m_brand));
        // The folder carries the application's own name on purpose. The settings tests rely on it:
        // choosing the parent folder as a destination gives the parent plus "/Test App", which is
        // this very folder.
        m_root = s_home->path() + "/Test App";
        ASSERT_TRUE(QDir().mkpath(m_root));
    }
    void TearDown() override
    {
        // The controller goes first, while the server, the brand and the environment it was
        // started with still exist.
        m_controller.reset();
        qunsetenv("TESTAPP_BRAND_SERVER_URL");
        // The engine script inherits this variable, so a value left over would slow down every
        // scripted run of the tests that follow.
        qunsetenv("ENGINE_DELAY");
        // A quit asked outside the application's own loop (quitting, the upgrade's exit) leaves
        // the thread quitting: every later event loop of this process, modal boxes and the request
        // layer's waits among them, would end at once. A turn of the application's loop clears it.
        QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
        QCoreApplication::exec();
    }

    // Logs the account in from a separate process, which leaves a saved configuration behind for
    // the controller to read at its start. Call it while no controller is alive, as both write the
    // same files. The output channels are merged so that a failure message shows what the program
    // wrote to either of them.
    void login()
    {
        QProcess devlogin;
        devlogin.setProcessChannelMode(QProcess::MergedChannels);
        devlogin.start(stage + "/bin/devlogin", {"--server", QString::fromStdString(m_server.baseUrl()), "--user",
                                                 "alice", "--password", "secret", "--root", m_root});
        ASSERT_TRUE(devlogin.waitForFinished(deadlineMs));
        ASSERT_EQ(devlogin.exitCode(), 0) << devlogin.readAll().toStdString();
    }
    // A controller on the saved configuration, with the given engine.
    void startController(const QString &engine)
    {
        // The old controller ends before the new one is made, so the two do not overlap on one
        // configuration. The log is cleared in between, which also drops what the old one wrote
        // while ending: completedRefreshes() and notified() start from 0 for the new controller.
        m_controller.reset();
        m_log.clear();
        m_controller = std::make_unique<AppController>(m_brand, nullptr);
        // The engine's path has to be known before init(), as the first refresh follows from it.
        // init() itself only prepares; the run comes later through the event loop, so a test can
        // still change the configuration after this helper returns and has to wait before it looks
        // at the status.
        m_controller->refreshController().setupFileSystemSync(engine);
        ASSERT_TRUE(m_controller->init());
    }
    // Logged in by devlogin, online after the first refresh.
    void startOnline(ScriptedEngine &engine, const QList<int> &codes = {1})
    {
        login();
        // Setting the codes removes the old run log as well. The default single 1 ends the first
        // refresh online; tests that log in again or ask for another refresh pass one code per
        // expected run.
        engine.setCodes(codes);
        startController(engine.path());
        ASSERT_TRUE(waitFor([&] { return completedRefreshes() >= 1; }, deadlineMs));
        ASSERT_EQ(m_controller->status(), AppController::Online);
    }
    // A file of the user's in the root folder.
    void writeRootFile(const QString &name, const QByteArray &content)
    {
        QFile file(m_root + "/" + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    // What the controller answers to one root folder move.
    QList<bool> moveRootFolder(const QString &destination)
    {
        // The list holds every answer that arrives before the call returns, so comparing it with a
        // list of one value checks three things: that an answer came, that it came only once, and
        // that it came within the call. The lambda refers to this local list, which is why the
        // connection is cut before returning.
        QList<bool> answers;
        const QMetaObject::Connection connection = QObject::connect(
            m_controller.get(), &AppController::rootFolderMoved, [&](bool moved) { answers << moved; });
        m_controller->moveRootFolder(destination);
        QObject::disconnect(connection);
        return answers;
    }
    // Every completed refresh updates the quota line.
    int completedRefreshes() const { return notified("Notify quota update"); }
    // What the notify controller logged of its reactions, by line.
    int notified(const std::string &line) const
    {
        // Whole messages are compared, not parts of them, so the texts passed in have to match the
        // logged ones letter for letter, unusual spellings included. The count covers the time
        // since startController() last cleared the log.
        const std::vector<std::string> lines = m_log.messages(el::Level::Info);
        return int(std::count(lines.begin(), lines.end(), line));
    }
    bool listening() const
    {
        // Judged by the socket file alone, with no attempt to connect. A listener that has stopped
        // therefore has to have removed its file for this to be false.
        return QFileInfo::exists(QString::fromStdString(m_controller->syncNotificationsListener()->getSocketPath()));
    }
    // Has to agree with the XDG_CONFIG_HOME set in SetUp(). The tests of the older client put its
    // tree beside this folder, under the same path with "_old" at the end.
    QString configFolder() const { return s_home->path() + "/.config/Corvane Labs/Test App"; }
    // Every configuration file with its content.
    QMap<QString, QByteArray> configFiles() const
    {
        // Keyed by full path, so two of these maps are equal only when the same files exist with
        // the same bytes. Files other than "*.ini", such as caches, are left out because they may
        // change during a run without the configuration being touched.
        QMap<QString, QByteArray> files;
        QDirIterator it(configFolder(), {"*.ini"}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            file.open(QIODevice::ReadOnly);
            files.insert(it.filePath(), file.readAll());
        }
        return files;
    }

    static QTemporaryDir *s_home;
    QString m_root;
    BrandingInterface *m_brand = nullptr;
    testserver::TestServer m_server;
    LogCapture m_log;
    // Declared after the server and the log capture and therefore destroyed before them, should it
    // still exist when the fixture goes. TearDown() normally ends it earlier.
    std::unique_ptr<AppController> m_controller;
};

QTemporaryDir *AppControllerTest::s_home = nullptr;

// One row of the table below: the exit code of the first engine run and what has to hold once the
// controller has dealt with it and with any refresh that follows from it.
struct StatusCase
{
    int status;
    AppController::AppStatus state;
    int refreshes; // a follow-up refresh makes two
    bool listening;
    bool requestsBlocked;
    // A log line that has to appear at least once. Null only skips that check; it does not claim
    // that nothing was notified.
    const char *notifyCall;
};

// Each row starts from a new login and a new controller. The engine gets the row's code and then a
// 1 for a possible follow-up. For 20 the first run exits 20, the controller starts another by
// itself, that one exits 1, and both the script's log and the quota lines count two.
TEST_F(AppControllerTest, EachRefreshStatusLeadsToItsAction)
{
    using S = AppController;
    // Codes 7 and 20 lead to a second refresh, 9 and 14 to Offline, and 12 to DriveUnavailable,
    // the one row with the socket open and refresh requests blocked. The others end online after a
    // single run; of those, 18 also brings up the terms dialog, which is checked further down.
    const StatusCase cases[] = {
        {0, S::Online, 1, false, false, nullptr},
        {1, S::Online, 1, false, false, nullptr},
        {2, S::Online, 1, false, false, nullptr},
        {3, S::Online, 1, false, false, nullptr},
        {4, S::Online, 1, false, false, nullptr},
        {5, S::Online, 1, false, false, nullptr},
        {6, S::Online, 1, false, false, nullptr},
        // Logged out, then in again through the login dialog: online with a refresh of its own.
        {7, S::Online, 2, false, false, "Notify logged out"},
        {8, S::Online, 1, false, false, nullptr},
        {9, S::Offline, 1, false, false, "Notify offline state"},
        {10, S::Online, 1, false, false, nullptr},
        {11, S::Online, 1, false, false, nullptr},
        {12, S::DriveUnavailable, 1, true, true, "Notify drive unavailable"},
        {13, S::Online, 1, false, false, nullptr},
        {14, S::Offline, 1, false, false, "Notifiy proxy error"},
        {15, S::Online, 1, false, false, nullptr},
        {16, S::Online, 1, false, false, nullptr},
        {17, S::Online, 1, false, false, nullptr},
        {18, S::Online, 1, false, false, nullptr},
        {19, S::Online, 1, false, false, nullptr},
        {20, S::Online, 2, false, false, nullptr},
    };
    QTemporaryDir folder;
    ScriptedEngine engine(folder.path(), configFolder());
    // The root folder holds user data: no status may take it away.
    QFile userFile(m_root + "/keep.txt");
    ASSERT_TRUE(userFile.open(QIODevice::WriteOnly));
    userFile.write("mine");
    userFile.close();

    int logins = 0;
    // Armed for all rows, not only for 7: a login dialog that opens for another code is answered
    // too, and the count then shows that it should not have been there.
    Answerer<LoginDialog> relogin([&](LoginDialog &dialog) {
        ++logins;
        logIn(dialog, "alice", "secret");
    });
    for (const StatusCase &c : cases) {
        SCOPED_TRACE(c.status);
        logins = 0;
        login();
        engine.setCodes({c.status, 1});
        startController(engine.path());
        // Waits for at least the expected number, so that one refresh too many does not make the
        // wait run into its limit. The exact number is compared after the pause below.
        ASSERT_TRUE(waitFor([&] { return completedRefreshes() >= c.refreshes; }, deadlineMs));
        // A follow-up that should not come would come through the event loop now.
        waitFor([] { return false; }, 300);

        EXPECT_EQ(m_controller->status(), c.state) << appStatusToString(m_controller->status()).toStdString();
        EXPECT_EQ(engine.refreshRuns(), c.refreshes);
        EXPECT_EQ(completedRefreshes(), c.refreshes);
        EXPECT_EQ(listening(), c.listening);
        EXPECT_EQ(m_controller->localUpdatesController()->isRefreshSignalBlocked(), c.requestsBlocked);
        if (c.notifyCall)
            EXPECT_GT(notified(c.notifyCall), 0) << c.notifyCall;
        EXPECT_EQ(m_controller->termsDialog().isVisible(), c.status == 18);
        EXPECT_EQ(logins, c.status == 7 ? 1 : 0);
        // A last sync time of 0 is what a forced first sync leaves in the configuration. After 20
        // it has to be there, and the follow-up run that exits 1 must not have hidden it.
        if (c.status == 20)
            EXPECT_EQ(m_controller->config()->getLastFsSyncTime(), 0);
        EXPECT_TRUE(QFile::exists(m_root + "/keep.txt")) << "the root folder with user data was removed";
        // Ends the controller within the row, because the next row's login writes the
        // configuration from another process.
        m_controller.reset();
    }
}

// A root folder that vanished while the cache knows its folders is made again, every synced
// folder is marked to come down again, and a follow-up refresh fills it; disabled folders stay off.
TEST_F(AppControllerTest, VanishedRootFolderIsRestoredFromTheFolderCache)
{
    QTemporaryDir folder;
    ScriptedEngine engine(folder.path(), configFolder());
    login();
    // The first run reports that the drive is unavailable, the second is the one that would fill
    // the folder again. The delay of a second gives the test time to fill the folder cache and
    // remove the root folder before the first result is handled.
    engine.setCodes({12, 1});
    qputenv("ENGINE_DELAY", "1");
    startController(engine.path());
    ASSERT_TRUE(waitFor([&] { return m_controller->refreshController().isRefreshRunning(); }, deadlineMs));
    const std::string root = m_root.toStdString();
    {
        // The block limits how long the test holds its own references to the folder store, so they
        // are given up before the root folder is removed and the controller works on the cache.
        KVX::CoreFactory factory(*m_controller->config());
        std::shared_ptr<Corvane::SourcePluginManager> manager = factory.getSourcePluginManager();
        ASSERT_NE(manager, nullptr);
        // Three cached folders: the root with type 1, and two below it with type 0. The last
        // number is the status. The two entries with 1 are the ones expected back as enabled
        // again, the one with 13 has to be listed as disabled both before and after.
        const struct { std::string path; int type; int status; } folders[] = {
            {root, 1, 1}, {root + "/Docs", 0, 1}, {root + "/Off", 0, 13}};
        for (const auto &f : folders) {
            Corvane::OVFolderItemInfo record;
            record.setLocalItemPath(f.path);
            record.setName(QFileInfo(QString::fromStdString(f.path)).fileName().toStdString());
            record.setFolderType(Corvane::OVFolderItemInfo::FolderType(f.type));
            record.setStatus(Corvane::EItemInfoStatus(f.status));
            ASSERT_TRUE(manager->getFileSystemStore()->addFolder(&record));
        }
    }
    ASSERT_TRUE(QDir(m_root).removeRecursively());
    // One completion for the run that exits 12 and one for the follow-up. Waiting for the first
    // alone would look at the folders before the controller had restored them.
    ASSERT_TRUE(waitFor([&] { return completedRefreshes() >= 2; }, deadlineMs));
    EXPECT_EQ(m_controller->status(), AppController::Online);
    EXPECT_TRUE(QFileInfo(m_root).isDir());
    KVX::CoreFactory factory(*m_controller->config());
    std::shared_ptr<Corvane::SourcePluginManager> manager = factory.getSourcePluginManager();
    ASSERT_NE(manager, nullptr);
    // Vectors are compared in order: the root comes first, then the folder below it. Only the
    // cache is checked here, since the scripted engine brings no files down.
    EXPECT_EQ(manager->getFileSystemStore()->getSelectiveSyncReenabledFolders(),
              (std::vector<std::string>{root, root + "/Docs"}));
    EXPECT_EQ(manager->getFileSystemStore()->getSelectiveSyncDisabledFolders(),
              std::vector<std::string>{root + "/Off"});
}

TEST_F(AppControllerTest, RefreshRequestDuringARunLeavesTheSavedConfigurationAlone)
{
    QTemporaryDir folder;
    ScriptedEngine engine(folder.path(), configFolder());
    login();
    engine.setCodes({1});
    qputenv("ENGINE_DELAY", "2");
    startController(engine.path());
    ASSERT_TRUE(waitFor([&] { return m_controller->refreshController().isRefreshRunning(); }, deadlineMs));
    // The snapshot is taken while the engine sleeps. The 777 set next exists only in the
    // controller's memory; if the refresh request saved the configuration, a file would carry it
    // and the two maps would differ.
    const QMap<QString, QByteArray> before = configFiles();
    // The tray's copy differs from what the engine is saving.
    m_controller->config()->setLastFsSyncTime(777);
    m_controller->refreshStart();
    EXPECT_TRUE(configFiles() == before) << "a refresh request during a run saved the tray's copy";
    ASSERT_TRUE(waitFor([&] { return completedRefreshes() == 1; }, deadlineMs));
    // The request made during the run is not kept for later either: one completion, and one call
    // of the engine.
    EXPECT_EQ(engine.refreshRuns(), 1);
}

TEST_F(AppControllerTest, DisablingSyncDuringARunKeepsTheEnginesLastSyncTime)
{
    QTemporaryDir folder;
    ScriptedEngine engine(folder.path(), configFolder());
    login();
    {
        // What the engine saves during its run: a last sync time.
        ClientConfig *config = ClientConfig::getInstance(AppConfig::getAppContext(m_brand), AppConfig::getAuthType(m_brand));
        // Prepares two states of one configuration. 12345 is saved and the folder copied aside for
        // the script, then 0 is saved again. The controller thus starts with 0, and 12345 can
        // appear on disk only because the running engine put it there.
        ASSERT_TRUE(config->read());
        config->setLastFsSyncTime(12345);
        ASSERT_TRUE(config->save());
        // The target does not exist yet, so cp makes it a copy of the folder itself and not a
        // folder inside it. The script copies the contents back over the configuration when it
        // finds this folder.
        ASSERT_TRUE(QProcess::execute("cp", {"-r", configFolder(), engine.path() + ".config"}) == 0);
        config->setLastFsSyncTime(0);
        ASSERT_TRUE(config->save());
        delete config;
    }
    engine.setCodes({11});
    qputenv("ENGINE_DELAY", "2");
    startController(engine.path());
    ASSERT_TRUE(waitFor([&] { return m_controller->refreshController().isRefreshRunning(); }, deadlineMs));
    // Sync may be switched off only after the script has copied its files, otherwise there would
    // be nothing of the engine's to overwrite and the test would prove nothing. The two second
    // delay leaves the run still open at that point.
    ASSERT_TRUE(waitFor([&] {
        for (const QByteArray &content : configFiles())
            if (content.contains("12345"))
                return true;
        return false;
    }, deadlineMs)) << "the engine saved";
    m_controller->disableSyncing();
    // Switching sync off during a run does not change the status at once. It becomes
    // OnlineSyncDisabled when the result of the run has been handled, which the next two lines
    // wait for and check.
    EXPECT_EQ(m_controller->status(), AppController::Online) << "the refresh result decides";
    ASSERT_TRUE(waitFor([&] { return completedRefreshes() == 1; }, deadlineMs));
    EXPECT_EQ(m_controller->status(), AppController::OnlineSyncDisabled);
    // The controller is ended before the files are read, so whatever it saves on its way out is
    // included in the check.
    m_controller.reset();

    ClientConfig *config = ClientConfig::getInstance(AppConfig::getAppContext(m_brand), AppConfig::getAuthType(m_brand));
    ASSERT_TRUE(config->read());
    EXPECT_EQ(config->getLastFsSyncTime(), 12345) << "the engine's last sync time was overwritten";
    EXPECT_TRUE(config->isSyncDisabled());
    // The configuration object obtained above belongs to the test, which therefore deletes it; the
    // controller's own one, reached through config(), is left to the controller.
    delete config;
}

TEST_F(AppControllerTest, ForcedFirstSyncSurvivesTheLastUpdateText)
{
    QTemporaryDir folder;
    ScriptedEngine engine(folder.path(), configFolder());
    login();
    {
        ClientConfig *config = ClientConfig::getInstance(AppConfig::getAppContext(m_brand), AppConfig::getAuthType(m_brand));
        ASSERT_TRUE(config->read());
        config->setLastFsSyncTime(12345);
        ASSERT_TRUE(config->save());
        delete config;
    }
    engine.setCodes({1});
    startController(engine.path());
    ASSERT_TRUE(waitFor([&] { return completedRefreshes() == 1; }, deadlineMs));

    // The saved time was 12345, and forcing a first sync sets it to 0. Building the text for the
    // last update looks at the same value and must not bring the old one back.
    m_controller->forceFirstSync({m_root.toStdString() + "/a"});
    // The tray panel shows the last update time.
    m_controller->notifyController()->getLastUpdateDateTime();
    EXPECT_EQ(m_controller->config()->getLastFsSyncTime(), 0) << "the forced first sync was dropped";
    // Reading replaces the values in memory with those of the file, so the same check made twice
    // covers both places: first the running copy, then what was saved.
    ASSERT_TRUE(m_controller->config()->read());
    EXPECT_EQ(m_controller->config()->getLastFsSyncTime(), 0) << "the forced first sync was not saved";
}

TEST_F(AppControllerTest, MovedRootFolderBecomesTheConfiguredOneWithItsContent)
{
    QTemporaryDir folder;
    ScriptedEngine engine(folder.path(), configFolder());
    login();
    QFile file(m_root + "/keep.txt");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("mine");
    file.close();
    engine.setCodes({1});
    startController(engine.path());
    ASSERT_TRUE(waitFor([&] { return completedRefreshes() == 1; }, deadlineMs));
    QList<bool> answers;
    // Connected before the move, because the answer comes while moveRootFolder() is still running;
    // the comparison after the call does not turn the event loop.
    QObject::connect(m_controller.get(), &AppController::rootFolderMoved, [&](bool moved) { answers << moved; });

    const QString destination = s_home->path() + "/elsewhere/Test App";
    // Only the parent is made. The destination itself must not exist yet and its parent must, as
    // the test of moves that cannot land shows for both cases.
    ASSERT_TRUE(QDir().mkpath(s_home->path() + "/elsewhere"));
    m_controller->moveRootFolder(destination);
    EXPECT_EQ(answers, QList<bool>{true});
    EXPECT_TRUE(QFile::exists(destination + "/keep.txt"));
    EXPECT_FALSE(QFile::exists(m_root));
    // The configured path may end in a slash, so it is brought to a common form before it is
    // compared.
    EXPECT_EQ(QDir::cleanPath(QString::fromStdString(m_controller->config()->getRootFolderPath())), destination);
    EXPECT_EQ(m_controller->status(), AppController::Online);
    EXPECT_TRUE(m_controller->isFsWatcherRunning());
}

TEST_F(AppControllerTest, QuitDuringARefreshWaitsForItsResult)
{
    QTemporaryDir folder;
    ScriptedEngine engine(folder.path(), configFolder());
    login();
    // The code is 11 in either case: the script exits 11 when TERM reaches it, and takes 11 from
    // this list if it is left to run to its end. The result is the same whichever comes first.
    engine.setCodes({11});
    qputenv("ENGINE_DELAY", "1");
    startController(engine.path());
    ASSERT_TRUE(waitFor([&] { return m_controller->refreshController().isRefreshRunning(); }, deadlineMs));
    // A TERM before the stand-in listens for it ends it as a signal would, with no result.
    ASSERT_TRUE(waitFor([&] { return engine.refreshRuns() == 1; }, deadlineMs));
    m_controller->handleQuit();
    // Checked directly after the call, with no waiting in between: handleQuit() itself has to
    // return only after the run has ended and its result has been handled.
    EXPECT_FALSE(m_controller->refreshController().isRefreshRunning());
    EXPECT_EQ(completedRefreshes(), 1) << "the cancelled refresh was handled before the quit";
    EXPECT_FALSE(listening());
}

// A run so fast that it ends before the main thread hears of its start, as on a busy machine:
// afterwards no refresh counts as running, so a logout asks nothing. A start told after its run
// has ended (delivered late by hand) leaves the flag alone too.
TEST_F(AppControllerTest, ARefreshThatEndedBeforeItsStartWasHeardCountsAsEnded)
{
    QTemporaryDir folder;
    ScriptedEngine engine(folder.path(), configFolder());
    startOnline(engine, {1, 1});
    ASSERT_FALSE(m_controller->refreshState().isRefreshRunning());

    m_controller->refreshStart();
    // The main thread stays busy, hearing nothing, until the engine has ended.
    QElapsedTimer busy;
    busy.start();
    // Sleeps without turning the event loop, so what the runner's thread reports stays queued for
    // the main thread. refreshController() already sees the end of the run, while refreshState()
    // still knows only what the main thread has heard. This makes the rare order of events happen
    // every time.
    while (m_controller->refreshController().isRefreshRunning() && busy.elapsed() < deadlineMs)
        QThread::msleep(5);
    ASSERT_FALSE(m_controller->refreshController().isRefreshRunning());
    // Both ends of the run are heard, in whichever order they come.
    const auto startsHeard = [&] { return notified("Refresh started") + notified("Refresh start heard after its end: ignored"); };
    // Two completions and two starts are expected: one pair from startOnline() and one from the
    // refresh above. Either log line counts as a start heard, because the queued start may arrive
    // before or after the end.
    ASSERT_TRUE(waitFor([&] { return completedRefreshes() == 2 && startsHeard() == 2; }, deadlineMs));
    EXPECT_FALSE(m_controller->refreshState().isRefreshRunning()) << "a refresh counts as running after its end";

    // Called directly, this is a start that arrives when no run is left. Taking it at its word
    // would leave a refresh marked as running with nothing to end it.
    m_controller->refreshStarted();
    EXPECT_FALSE(m_controller->refreshState().isRefreshRunning()) << "a late start of an ended run";
}

TEST_F(AppControllerTest, UnreadableConfigurationFailsInitWithNothingBuilt)
{
    // The configuration's folder cannot be made: ".config" is a file.
    ASSERT_TRUE(QDir(s_home->path() + "/.config").removeRecursively());
    // XDG_CONFIG_HOME names this path, so with a plain file in its place no folder can be made
    // below it, not even by root, for whom missing permissions would be no obstacle.
    QFile blocker(s_home->path() + "/.config");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    AppController controller(m_brand, nullptr);
    EXPECT_FALSE(controller.init());
    EXPECT_EQ(controller.notifyController(), nullptr);
    EXPECT_EQ(controller.networkController(), nullptr);
    EXPECT_EQ(controller.syncNotificationsListener(), nullptr);
    // Turns the event loop for a moment, since the run is started through it. Without the pause
    // the status would be Startup simply because nothing had had a chance to happen.
    waitFor([] { return false; }, 200);
    EXPECT_EQ(controller.status(), AppController::Startup) << "run never happens";
    QFile::remove(s_home->path() + "/.config");
}

TEST_F(AppControllerTest, GetLinkAndMakePrivateAreRefusedOnlyOffline)
{
    QTemporaryDir folder;
    ScriptedEngine engine(folder.path(), configFolder());
    startOnline(engine);
    AppController &controller = *m_controller;
    const QString shared = m_root + "/shared";
    ASSERT_TRUE(QDir().mkpath(shared));
    // Both requests open modal boxes when they are refused, and each call returns only after its
    // box is closed. The answerer notes what the box showed and presses its default button.
    QList<BoxSeen> boxes;
    Answerer<MsgBox> answer([&](MsgBox &box) {
        boxes << describe(box);
        QTest::mouseClick(box.defaultButtonWidget(), Qt::LeftButton);
    });

    // go() brings the controller from the state of the step before into this one, so the steps
    // cannot be run singly or in another order.
    struct Step
    {
        std::function<void()> go;
        AppController::AppStatus state;
        bool refused;
    };
    // The path leads from online, to sync switched off, to the server gone with sync still off, to
    // sync switched on again while the server is away. This reaches the two online and the two
    // offline states, and only the last two may refuse.
    const Step steps[] = {
        {[] {}, AppController::Online, false},
        {[&] { controller.disableSyncing(); }, AppController::OnlineSyncDisabled, false},
        // The checker learns that the server is gone; its report reaches the controller queued.
        {[&] {
             controller.networkController()->handleServerState(false);
             waitFor([&] { return controller.status() == AppController::OfflineSyncDisabled; }, deadlineMs);
         },
         AppController::OfflineSyncDisabled, true},
        {[&] { controller.enableSyncing(); }, AppController::Offline, true},
    };
    for (const Step &step : steps) {
        step.go();
        ASSERT_EQ(controller.status(), step.state);
        SCOPED_TRACE(appStatusToString(step.state).toStdString());
        boxes.clear();
        // Remembered so that a refused request can be shown to have made nothing. The pointers
        // turn null if their object is destroyed, so an action that was deleted and made again
        // would not pass for the old one.
        const QPointer<GetLinkActionInterface> actionBefore = m_controller->getLinkAction();
        const QPointer<MakePrivateConfirmationDialog> dialogBefore = m_controller->makePrivateDialog();
        m_controller->showGetLinkDialog(shared);
        m_controller->showMakePrivateDialog(shared);
        auto *action = qobject_cast<FolderGetLinkAction *>(m_controller->getLinkAction());
        if (step.refused) {
            // One box for each of the two requests, the link and making the folder private, and
            // both with the same content.
            ASSERT_EQ(boxes.size(), 2);
            for (const BoxSeen &box : boxes) {
                EXPECT_EQ(box.text, QObject::tr(LocalizableStrings::OPERATION_NOT_ALLOWED));
                EXPECT_EQ(box.icon, QMessageBox::Critical);
                EXPECT_EQ(box.buttons, QStringList{"OK"});
                EXPECT_EQ(box.modality, Qt::WindowModal);
            }
            EXPECT_EQ(m_controller->getLinkAction(), actionBefore.data()) << "an action was made";
            EXPECT_EQ(m_controller->makePrivateDialog(), dialogBefore.data()) << "a dialog was made";
            EXPECT_FALSE(m_controller->makePrivateDialog()->isVisible());
        } else {
            EXPECT_TRUE(boxes.isEmpty());
            ASSERT_NE(action, nullptr);
            EXPECT_EQ(action->itemPath(), shared);
            ASSERT_NE(m_controller->makePrivateDialog(), nullptr);
            EXPECT_TRUE(m_controller->makePrivateDialog()->isVisible());
            EXPECT_EQ(m_controller->makePrivateDialog()->folderPath(), shared);
        }
        // Hides the dialog that an allowed step opened. Otherwise it would still be visible in the
        // next step, and the check that a refusal shows no dialog would fail for the wrong reason.
        m_controller->closeWidgets();
    }
}

// File-manager requests that come while the offline box is open (a flood of them) open no second
// box; once it is closed, the next request has its own.
TEST_F(AppControllerTest, FloodOfRequestsOfflineShowsOneBoxAtATime)
{
    QTemporaryDir folder;
    ScriptedEngine engine(folder.path(), configFolder());
    startOnline(engine);
    m_controller->networkController()->handleServerState(false);
    ASSERT_TRUE(waitFor([&] { return m_controller->status() == AppController::Offline; }, deadlineMs));
    const QString shared = m_root + "/shared";
    QList<QPointer<MsgBox>> boxes;
    // Only notes the box and leaves it open, so the queued requests arrive while it is still
    // showing.
    Answerer<MsgBox> record([&](MsgBox &box) { boxes << &box; });
    int started = 0;
    // Every request has come once the first box is shown: then each box is answered.
    QTimer closer;
    // Does nothing until all six queued requests have run and a box is there, then presses the
    // button of whatever box is visible. Closing the first box any earlier would let a later
    // request rightly open a second one.
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (started < 6 || boxes.isEmpty())
            return;
        for (const QPointer<MsgBox> &box : boxes)
            if (box && box->isVisible())
                QTest::mouseClick(box->defaultButtonWidget(), Qt::LeftButton);
    });
    closer.start(200);
    // Nothing happens here yet: three rounds of two make six requests waiting in the event queue.
    // They are delivered by the modal loop of the box that the next direct call opens.
    for (int i = 0; i < 3; ++i) {
        QTimer::singleShot(0, [&] { ++started; m_controller->showGetLinkDialog(shared); });
        QTimer::singleShot(0, [&] { ++started; m_controller->showMakePrivateDialog(shared); });
    }
    m_controller->showGetLinkDialog(shared);
    // The direct call has returned, so its box was closed, which the timer does only after six
    // requests. A single box for seven requests shows that the queued ones were dropped.
    EXPECT_EQ(started, 6);
    EXPECT_EQ(boxes.size(), 1);
    // The first box is closed by now, so this request gets one of its own. The count of six still
    // holds, and the same timer closes this box too.
    m_controller->showMakePrivateDialog(shared);
    EXPECT_EQ(boxes.size(), 2);
}

// A file's link is asked for off the main thread: a slow server leaves the interface free, and
// the answer comes when it comes.
TEST_F(AppControllerTest, PlainGetLinkLeavesTheInterfaceFreeWhileTheServerIsSlow)
{
    QTemporaryDir folder;
    ScriptedEngine engine(folder.path(), configFolder());
    startOnline(engine);
    // Holds the request that saves the link for 3 seconds. The limits below lie on both sides of
    // that: asking has to return within 1.5 seconds, the answer may not be there before 2.5.
    m_server.faults().stallNext({{"/sapi/media/set", "save"}, 1, 3.0});
    QElapsedTimer clock;
    clock.start();
    m_controller->showGetLinkDialog(m_root + "/report.txt");
    EXPECT_LT(clock.elapsed(), 1500) << "the interface waited for the server";
    EXPECT_TRUE(waitFor([&] { return m_log.contains(el::Level::Info, "Notify get link request status "); },
                        deadlineMs));
    // Without the lower limit the test would also pass if the server had not been slow at all, and
    // would say nothing about the interface staying free.
    EXPECT_GE(clock.elapsed(), 2500);
}

// A logout while a request without a window of its own waits (a file's link) or one whose window
// goes with the settings (the log upload) drops its answer: no link of the user who left reaches
// the clipboard or a tray message, no box tells the upload's outcome, neither while logged out
// nor after the next login.
TEST_F(AppControllerTest, LogoutWhileARequestWaitsDropsItsAnswer)
{
    // Three codes for three runs: the one that brings the client online, and one after the new
    // login in each of the two rows below.
    QTemporaryDir folder;
    ScriptedEngine engine(folder.path(), configFolder());
    startOnline(engine, {1, 1, 1});
    int logins = 0;
    Answerer<LoginDialog> relogin([&](LoginDialog &dialog) {
        ++logins;
        logIn(dialog, "alice", "secret");
    });
    // Any message box that opens is closed and its text kept. The list has to be empty at the end,
    // so even an unexpected box shows up as a failure and not as a test that hangs.
    QStringList boxes;
    Answerer<MsgBox> answer([&](MsgBox &box) {
        boxes << box.text();
        box.defaultButtonWidget()->click();
    });
    // The log upload's window runs a modal loop of its own: its send button is pressed from a timer.
    bool sent = false;
    QTimer sender;
    // Looks through the visible top-level windows for the send button and presses it once it is
    // enabled. The flag is set before the click, because the click can run an event loop in which
    // this timer fires again.
    QObject::connect(&sender, &QTimer::timeout, [&] {
        for (QWidget *window : QApplication::topLevelWidgets()) {
            auto *send = window->isVisible() ? window->findChild<QPushButton *>("m_sendButton") : nullptr;
            if (!sent && send && send->isEnabled() && send->isVisible()) {
                sent = true;
                send->click();
            }
        }
    });

    // path serves two purposes: it picks the request that the server holds back, and it tells in
    // the server's log that this request has been answered.
    struct Row
    {
        const char *name;
        const char *path;
        std::function<void()> ask;
    };
    const Row rows[] = {
        {"a file's link", "/sapi/media/set", [&] { m_controller->showGetLinkDialog(m_root + "/report.txt"); }},
        {"the log upload", "/client-log",
         [&] {
             // The dialog is opened from the settings panel, so that has to be shown first. The
             // timer runs only around the call, which blocks until the dialog is gone.
             emit m_controller->trayIcon()->showSettings();
             sender.start(20);
             m_controller->settingsPanel()->showSendLogDialog();
             sender.stop();
         }},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const int loginsBefore = logins;
        const auto answered = [&] {
            for (const auto &entry : m_server.requestLog().entries())
                if (entry.path == row.path)
                    return true;
            return false;
        };
        // Cleared for each row, so that answered() cannot be satisfied by an entry from before.
        m_server.requestLog().clear();
        // 600 seconds is far beyond the waiting limit of 60, so in practice the request is let go
        // by interrupt() and not by time passing.
        m_server.faults().stallNext({{row.path, ""}, 1, 600});
        // While the request waits the user logs out and in again, then the server answers late;
        // all of it may come inside a modal loop of the asking window.
        bool loggedOut = false;
        bool released = false;
        QTimer driver;
        // Runs two steps in a fixed order. First, when the request is held at the server, the user
        // is logged out. Then, when a new login has been made and the client is online again, the
        // old request is released. loggedOut is set before the logout is called, since that may
        // turn the event loop and let this timer fire again.
        QObject::connect(&driver, &QTimer::timeout, [&] {
            if (!loggedOut && m_server.faults().stalledRequests() == 1) {
                loggedOut = true;
                m_controller->performLogout();
            } else if (loggedOut && !released && logins > loginsBefore
                       && m_controller->status() == AppController::Online) {
                released = true;
                m_server.faults().interrupt();
            }
        });
        driver.start(20);
        row.ask();
        ASSERT_TRUE(waitFor([&] { return released && answered(); }, deadlineMs));
        driver.stop();
        // Ends the interruption, so that the next row can hold a request again.
        m_server.faults().resume();
        // The answer has reached the main thread once the request's task has ended and the events
        // it posted have been handled.
        ASSERT_TRUE(waitFor([&] { return QThreadPool::globalInstance()->activeThreadCount() == 0; }, deadlineMs));
        // The pool is idle, so the task has posted whatever it had to say; this delivers it. Only
        // then does the absence of a link message or a box mean anything.
        QCoreApplication::processEvents();
        EXPECT_EQ(logins, loginsBefore + 1) << "the late answer asked for another logout";
    }
    // Checked once after both rows, so a message that came late, during the second row, counts as
    // well.
    EXPECT_FALSE(m_log.contains(el::Level::Info, "Notify get link request status "));
    EXPECT_EQ(boxes, QStringList{});
}

TEST_F(AppControllerTest, SecondGetLinkReplacesTheFirstAndItsSignalsAreHeard)
{
    QTemporaryDir folder;
    ScriptedEngine engine(folder.path(), configFolder());
    startOnline(engine, {1, 1});
    m_controller->showGetLinkDialog(m_root);
    // A weak pointer, which turns null when the first action is deleted. That is how the test sees
    // that the replaced action really goes away and does not pile up.
    QPointer<GetLinkActionInterface> first = m_controller->getLinkAction();
    ASSERT_FALSE(first.isNull());
    // The tray panel's entry without an item.
    emit m_controller->trayIcon()->showGetLink();
    // Deferred deletion: QTest::qWaitFor also delivers it outside a running event loop.
    EXPECT_TRUE(QTest::qWaitFor([&] { return first.isNull(); }, deadlineMs)) << "the first action was not deleted";
    auto *second = qobject_cast<MediaGetLinkAction *>(m_controller->getLinkAction());
    // The request without an item gets another kind of action than the folder before it, so this
    // also shows that the controller now holds the new one.
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->itemPath(), QString()) << "the empty path is handed over unchanged";

    // The signals are sent by hand, with no request to the server. The log line can then only come
    // from the controller being connected to the second action, not merely to the first.
    emit second->getLinkRequestCompleted(Corvane::Success, "Test App", "https://example.invalid/l/1");
    EXPECT_TRUE(m_log.contains(el::Level::Info, "Notify get link request status 0"));
    int logins = 0;
    Answerer<LoginDialog> relogin([&](LoginDialog &dialog) {
        ++logins;
        logIn(dialog, "alice", "secret");
    });
    // The action's request to log out has to reach the controller too: it logs out, the dialog is
    // answered, and the second engine code serves the refresh after the login.
    emit second->logoutRequest();
    ASSERT_TRUE(waitFor([&] { return logins == 1 && m_controller->status() == AppController::Online; }, deadlineMs));
    EXPECT_GT(notified("Notify logged out"), 0);
}

// One way for the offer of a new version to end, with or without an engine running at the same
// time.
struct UpdateCase
{
    const char *name;
    bool duringRefresh;
    bool upgrade; // OK instead of Cancel; the upgrade then fails
};

TEST_F(AppControllerTest, UpdatePromptResumesRefreshRequestsAndThePollUnlessARefreshRuns)
{
    const UpdateCase cases[] = {
        {"cancelled", false, false},
        {"failed upgrade", false, true},
        {"cancelled during a refresh", true, false},
    };
    QTemporaryDir folder;
    ScriptedEngine engine(folder.path(), configFolder());
    for (const UpdateCase &c : cases) {
        SCOPED_TRACE(c.name);
        login();
        engine.setCodes({1, 1});
        // Set only for the last row. The rows before run without a delay, so there the prompt
        // comes after a completed refresh.
        if (c.duringRefresh)
            qputenv("ENGINE_DELAY", "2");
        startController(engine.path());
        // The runner spawns from its own thread: the delay stays set until the engine has begun.
        ASSERT_TRUE(waitFor([&] {
            // During a refresh two conditions are needed: the controller counts it as running, and
            // the script has logged its call. The second one proves that the engine was really
            // started with the delay in its environment.
            return c.duringRefresh ? m_controller->refreshController().isRefreshRunning() && engine.refreshRuns() == 1
                                   : completedRefreshes() == 1;
        }, deadlineMs));
        LocalUpdatesController &local = *m_controller->localUpdatesController();
        RemoteChangesDetectionController &poll = *m_controller->remoteChangesController();

        QList<BoxSeen> boxes;
        bool heldWhileAsked = false;
        Answerer<MsgBox> answer([&](MsgBox &box) {
            boxes << describe(box);
            // Looked at while the first box is open. Local refresh requests have to be held back
            // and the poll stopped for as long as the user is being asked, not just before or
            // after.
            if (boxes.size() == 1)
                heldWhileAsked = local.isRefreshSignalBlocked() && !poll.isRunning();
            // A cancelled offer shows one box, and its other button is pressed. An accepted one
            // shows two: OK on the offer, then OK on the message about the failure, which has no
            // other button.
            const bool accept = c.upgrade || boxes.size() > 1;
            QTest::mouseClick(accept ? box.defaultButtonWidget() : box.noDefaultButtonWidget(), Qt::LeftButton);
        });
        // The package file does not exist, so accepting the offer leads to the failed upgrade
        // without any installer being started.
        const UpdatePackageInfo package{"2.0.0", "/nowhere/update.zip"};
        // The boxes are modal and open within this call, so once it returns every box has been
        // answered and the list can be checked without waiting.
        emit m_controller->updateCheckController()->updatePackageAvailable(package);

        ASSERT_EQ(boxes.size(), c.upgrade ? 2 : 1);
        EXPECT_TRUE(heldWhileAsked);
        EXPECT_EQ(boxes[0].text, "A new software version is available");
        // The offered version beside the one that runs.
        EXPECT_EQ(boxes[0].informativeText, "Test App 2.0.0 is ready to install (you have " + m_brand->getVersion()
                                                + ").\nDo you want to upgrade now?");
        EXPECT_EQ(boxes[0].icon, QMessageBox::NoIcon);
        EXPECT_EQ(boxes[0].buttons, (QStringList{"OK", "Cancel"}));
        if (c.upgrade) {
            const QString url = m_brand->getDownloadUrl();
            ASSERT_FALSE(url.isEmpty());
            EXPECT_EQ(boxes[1].text, "Something went wrong during the upgrade.\nPlease download the latest version.");
            EXPECT_EQ(boxes[1].informativeText, "<a href=\"" + url + "\">" + url + "</a>");
            EXPECT_EQ(boxes[1].buttons, QStringList{"OK"});
        }
        if (c.duringRefresh) {
            // The poll writes the configuration: never beside the engine.
            EXPECT_TRUE(local.isRefreshSignalBlocked());
            EXPECT_FALSE(poll.isRunning()) << "the remote poll runs during a refresh";
            ASSERT_TRUE(waitFor([&] { return completedRefreshes() == 1; }, deadlineMs));
        }
        // Only now: the engine may not have been launched yet when the refresh counted as running.
        qunsetenv("ENGINE_DELAY");
        // With the run over, or with none to begin with, both are back to normal: requests go
        // through and the poll runs. The status has not been affected by the offer.
        EXPECT_FALSE(local.isRefreshSignalBlocked());
        EXPECT_TRUE(poll.isRunning());
        EXPECT_EQ(m_controller->status(), AppController::Online);
        m_controller.reset();
    }
}

// The whole road of a new version: the check after the first online refresh finds it on the server,
// downloads it, the user agrees, the package is attached and its installer opened, and the next
// start detaches it.
TEST_F(AppControllerTest, NewVersionOnTheServerIsDownloadedOfferedAndHandedToTheInstaller)
{
    const std::string package(300000, 'p');
    // The offer is placed on the server before the client starts, so the check that follows the
    // first refresh finds it.
    m_server.state().updateOffer().set({"9.9.9", "TestApp-9.9.9.zip", package, "", -1});
    QTemporaryDir temporary;
    // Qt takes its temporary folder from this variable, so temporary files made from here on go
    // into a folder that this test owns.
    qputenv("TMPDIR", temporary.path().toUtf8());
    RecordingTools tools;
    tools.fake(PlatformToolTable::DiskImageTool, 0, QStringLiteral("mkdir -p \"$4/%1.pkg\"").arg(m_brand->getAppName()));
    tools.fake(PlatformToolTable::OpenTool);
    tools.fake(PlatformToolTable::UnmountTool);
    QTemporaryDir folder;
    ScriptedEngine engine(folder.path(), configFolder());

    QList<BoxSeen> boxes;
    Answerer<MsgBox> answer([&](MsgBox &box) {
        boxes << describe(box);
        QTest::mouseClick(box.defaultButtonWidget(), Qt::LeftButton);
    });
    startOnline(engine);
    ASSERT_TRUE(waitFor([&] { return m_log.contains(el::Level::Info, "App is exiting for upgrade process start"); },
                        deadlineMs));
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].text, "A new software version is available");
    EXPECT_EQ(boxes[0].informativeText,
              "Test App 9.9.9 is ready to install (you have " + m_brand->getVersion() + ").\nDo you want to upgrade now?");

    const QStringList calls = tools.calls();
    // Exactly two calls, in this order: attaching the package and opening its installer. Detaching
    // is left to the next start.
    ASSERT_EQ(calls.size(), 2) << calls.join('\n').toStdString();
    EXPECT_TRUE(calls[0].startsWith("hdiutil attach " + configFolder() + "/cache/")) << calls[0].toStdString();
    EXPECT_TRUE(calls[0].contains("/updates_spool/9.9.9/TestApp-9.9.9.zip -mountpoint "));
    // Cuts the mount point out of the recorded call, between " -mountpoint " and " -noverify". It
    // is chosen at run time, so the later calls can be checked only against this value.
    const QString mountPoint = calls[0].section(" -mountpoint ", 1).section(" -noverify", 0, 0);
    EXPECT_EQ(calls[1], "open " + mountPoint + "/" + m_brand->getAppName() + ".pkg -F");
    const QString stateFile = configFolder() + "/cache/upgradeInfo.dat";
    EXPECT_TRUE(QFile::exists(stateFile));

    // The next start finishes the upgrade.
    m_controller.reset();
    startController(engine.path());
    // The new controller knows the mount point only from what the first one left on disk. The
    // third call has to name the same folder, and the state file has to be gone afterwards.
    ASSERT_TRUE(waitFor([&] { return tools.calls().size() == 3; }, deadlineMs));
    EXPECT_EQ(tools.calls()[2], "umount " + mountPoint);
    EXPECT_FALSE(QFile::exists(stateFile));
    m_controller.reset();
    qunsetenv("TMPDIR");
}

TEST_F(AppControllerTest, AnotherStartOpensTheRootFolderOrRaisesTheLoginDialog)
{
    // Made before the client starts, so that opening the root folder is recorded and nothing is
    // launched on the desktop.
    UrlCatcher desktop;
    QTemporaryDir folder;
    ScriptedEngine engine(folder.path(), configFolder());
    startOnline(engine);
    QSignalSpy loginRaised(m_controller.get(), &AppController::showLoginDialog);
    m_controller->activateAppUI();
    ASSERT_EQ(desktop.urls.size(), 1);
    EXPECT_EQ(QDir::cleanPath(desktop.urls[0].toLocalFile()), m_root);
    EXPECT_EQ(loginRaised.count(), 0);

    // Logged out: the login dialog that the login procedure shows comes to the front.
    bool raised = false;
    // Runs while the dialog is open. A second start in this state has to raise the dialog and not
    // open the folder, so it is made here, before the credentials are filled in.
    Answerer<LoginDialog> answer([&](LoginDialog &dialog) {
        m_controller->activateAppUI();
        raised = loginRaised.count() == 1 && dialog.isVisible();
        logIn(dialog, "alice", "secret");
    });
    m_controller->performLogout();
    ASSERT_TRUE(waitFor([&] { return answer.answered() == 1; }, deadlineMs));
    EXPECT_TRUE(raised);
    // Still the one URL from before the logout: the second start opened no folder.
    EXPECT_EQ(desktop.urls.size(), 1);
    ASSERT_TRUE(waitFor([&] { return m_controller->status() == AppController::Online; }, deadlineMs));
}

// The server is asked first, but only for a moment: the login window opens while a server that
// does not answer still holds the logout's request.
TEST_F(AppControllerTest, LogoutAsksTheServerFirstAndLogsOutLocallyWhenItCannot)
{
    enum Server { Answers, Silent, Away };
    // The case without a server comes last on purpose: it stops the server, and closing the dialog
    // quits the application, so no further round could follow.
    for (const Server server : {Answers, Silent, Away}) {
        SCOPED_TRACE(server == Answers ? "server answers" : server == Silent ? "server silent" : "server away");
        // The rows before left their logins' sessions open.
        m_server.state().expireSessions("alice");
        QTemporaryDir folder;
        ScriptedEngine engine(folder.path(), configFolder());
        startOnline(engine, {1, 1});
        const std::string session = m_controller->config()->getSessionId();
        ASSERT_FALSE(session.empty());
        // Holds the logout request for 600 seconds, longer than any wait here. A login dialog that
        // opens nevertheless shows that the client gave up waiting.
        if (server == Silent)
            m_server.faults().stallNext({{"/sapi/login", "logout"}, 1, 600});
        if (server == Away)
            m_server.stop();
        const std::vector<testserver::RequestLogEntry> before = m_server.requestLog().entries();
        // Marks the end of the server's log before the logout, so that the logout requests of
        // earlier rounds are not taken for this one. An empty log gives 0.
        const qint64 mark = before.empty() ? 0 : before.back().sequence;

        bool loggedOutLocally = false;
        bool held = false;
        Answerer<LoginDialog> answer([&](LoginDialog &dialog) {
            // Taken at the moment the dialog opens: by then the client has to count as logged out
            // in its status and its saved flag, with the user id cleared, whatever the server has
            // done.
            loggedOutLocally = m_controller->status() == AppController::Logout
                && !m_controller->config()->getLoggedInFlag() && m_controller->config()->getUserId().empty();
            // True only if the server is still holding the logout request while the dialog is
            // already open, which is the point of the silent round. In the answered round the
            // request is finished by then.
            held = m_server.faults().stalledRequests() == 1;
            if (server == Away)
                cancel(dialog);
            else
                logIn(dialog, "alice", "secret");
        });
        m_controller->performLogout();
        ASSERT_TRUE(waitFor([&] { return answer.answered() == 1; }, deadlineMs));
        EXPECT_TRUE(loggedOutLocally);
        if (server == Away) {
            EXPECT_EQ(m_controller->status(), AppController::Logout);
            break; // the closed dialog quits the application
        }
        EXPECT_EQ(held, server == Silent);
        // The server can close the right session only if the request carries it, so a logout
        // request counts only when its Cookie header contains the session id read before the
        // logout.
        const auto told = [&] {
            bool withSession = false;
            for (const testserver::RequestLogEntry &entry : m_server.requestLog().entries(mark)) {
                if (entry.action != "logout")
                    continue;
                for (const auto &header : entry.headers)
                    withSession = withSession
                        || (header.first == "Cookie" && header.second.find(session) != std::string::npos);
            }
            return withSession;
        };
        // The held request reaches the server's log once it is answered, after the client gave up.
        m_server.faults().interrupt();
        EXPECT_TRUE(waitFor(told, deadlineMs)) << "the server was not told with the session";
        m_server.faults().resume();
        ASSERT_TRUE(waitFor([&] { return m_controller->status() == AppController::Online; }, deadlineMs));
        // Holds for the silent round as well: the released request still closes the old session,
        // and the new login has opened one of its own.
        EXPECT_EQ(m_server.state().sessionIds("alice").size(), 1u) << "only the new login's session is open";
        m_controller.reset();
    }
}

TEST_F(AppControllerTest, NetworkReportsLeaveALoggedOutClientLoggedOut)
{
    QTemporaryDir folder;
    ScriptedEngine engine(folder.path(), configFolder());
    startOnline(engine);
    // Both reports are made from within the login dialog, because that is when the client is
    // surely logged out. Neither "up" nor "down" may move it to an online or offline state.
    bool stayedLoggedOut = false;
    Answerer<LoginDialog> answer([&](LoginDialog &dialog) {
        // A network check that was under way when the user logged out reports late.
        m_controller->networkStatusChanged(true);
        stayedLoggedOut = m_controller->status() == AppController::Logout;
        m_controller->networkStatusChanged(false);
        stayedLoggedOut = stayedLoggedOut && m_controller->status() == AppController::Logout;
        logIn(dialog, "alice", "secret");
    });
    m_controller->performLogout();
    ASSERT_TRUE(waitFor([&] { return answer.answered() == 1; }, deadlineMs));
    EXPECT_TRUE(stayedLoggedOut);
    ASSERT_TRUE(waitFor([&] { return m_controller->status() == AppController::Online; }, deadlineMs));
}

// Started while the server is away, the panel says so and "Update now" stays usable; once the
// server is back, a click brings the client online with a refresh at once, not at the next
// periodic check a minute later.
TEST_F(AppControllerTest, UpdateNowOfflineAsksTheServerAtOnceAndThePanelSaysWhyItIsOffline)
{
    // Finds a free port: listening on 0 lets the system choose, and the number is handed to the
    // server after the probe is closed. The fixed number is needed because the server is stopped
    // and started again and the client has to find it at the same address.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    testserver::TestServerOptions options;
    options.port = probe.serverPort();
    probe.close();
    testserver::TestServer server(options);
    ASSERT_TRUE(server.start());
    ASSERT_NE(server.addAccount("alice", "secret"), 0);
    qputenv("TESTAPP_BRAND_SERVER_URL", QByteArray::fromStdString(server.baseUrl()));
    // Done by hand and not with login(), which would log in at the fixture's server. This server
    // is reachable only for the login and then stops, so the controller starts with a valid login
    // and no server.
    QProcess devlogin;
    devlogin.setProcessChannelMode(QProcess::MergedChannels);
    devlogin.start(stage + "/bin/devlogin", {"--server", QString::fromStdString(server.baseUrl()), "--user", "alice",
                                             "--password", "secret", "--root", m_root});
    ASSERT_TRUE(devlogin.waitForFinished(deadlineMs));
    ASSERT_EQ(devlogin.exitCode(), 0) << devlogin.readAll().toStdString();
    server.stop();

    QTemporaryDir folder;
    ScriptedEngine engine(folder.path(), configFolder());
    engine.setCodes({1, 1});
    startController(engine.path());
    ASSERT_TRUE(waitFor([&] { return notified("Notify offline state") > 0; }, deadlineMs));
    TrayWidget *panel = m_controller->trayIcon()->panel();
    auto *line = panel->findChild<QLabel *>("m_lastUpdateLabel");
    auto *update = panel->findChild<QPushButton *>("m_refreshButton");
    // The network is up (the server is on this computer): the server is the one away.
    EXPECT_EQ(line->text(), "Offline. The server cannot be reached.");
    EXPECT_EQ(m_controller->trayIcon()->toolTip(), "Test App\nOffline. The server cannot be reached.");
    ASSERT_TRUE(update->isEnabled()) << "offline, the user cannot ask again";

    // Still away: the check ends offline and the button comes back.
    QTest::mouseClick(update, Qt::LeftButton);
    // The offline click has to lead to a check of its own, exactly one. Afterwards the button must
    // come back, or the user would have no way to ask again.
    ASSERT_TRUE(waitFor([&] { return notified("Update requested offline: checking the server now") == 1; }, deadlineMs));
    ASSERT_TRUE(waitFor([&] { return !update->isHidden(); }, deadlineMs)) << "the running indicator stays";
    EXPECT_EQ(m_controller->status(), AppController::Offline);

    ASSERT_TRUE(server.start());
    // If the server had come up on another port, the client could not find it and the wait below
    // would fail for a reason that has nothing to do with the click.
    ASSERT_EQ(server.port(), options.port);
    QElapsedTimer clock;
    clock.start();
    QTest::mouseClick(update, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return completedRefreshes() >= 1; }, deadlineMs));
    // The periodic check comes once a minute. Staying below 50 seconds shows that the click
    // brought the client online and not that check.
    EXPECT_LT(clock.elapsed(), 50000) << "online only with the next periodic check";
    EXPECT_EQ(m_controller->status(), AppController::Online);
    EXPECT_FALSE(line->text().startsWith("Offline")) << line->text().toStdString();
    // The server, the engine and its folder are locals of this test and go before TearDown() runs,
    // so the controller has to end here.
    m_controller.reset();
}

TEST_F(AppControllerTest, SettingsLogoutClosesTheServerSession)
{
    QTemporaryDir folder;
    ScriptedEngine engine(folder.path(), configFolder());
    startOnline(engine);
    const std::string session = m_controller->config()->getSessionId();
    // Exactly one session is open and it is the one the client saved. Without this, finding none
    // later could also mean that there had been none to close.
    ASSERT_EQ(m_server.state().sessionIds("alice"), std::vector<std::string>{session});
    // As the settings panel starts it; the server is told on a pool thread.
    QFuture<KVX::RequestResult> logout = m_controller->startLogout();
    // Waits with the event loop turning, as the interface does, and does not block the main thread
    // on the future.
    ASSERT_TRUE(waitFor([&] { return logout.isFinished(); }, deadlineMs));
    EXPECT_EQ(logout.result(), KVX::RequestSucceeded);
    EXPECT_TRUE(m_server.state().sessionIds("alice").empty()) << "the server's session stays open";
    EXPECT_FALSE(m_controller->config()->getLoggedInFlag());
}

TEST_F(AppControllerTest, NewInstallationLogsInThenRunsTheFirstRunWizardThenGoesOnline)
{
    QTemporaryDir folder;
    ScriptedEngine engine(folder.path(), configFolder());
    // There is no login() here: the configuration is empty, which is what makes this a new
    // installation.
    engine.setCodes({1});
    const QString chosen = s_home->path() + "/chosen/Test App";
    QStringList order;
    Answerer<LoginDialog> loginAnswer([&](LoginDialog &dialog) {
        order << "login";
        logIn(dialog, "alice", "wrong");
        // The dialog stays with its error; the right password gets through.
        waitFor([&] { return !dialog.findChild<QLabel *>("m_statusLabel")->text().trimmed().isEmpty(); }, deadlineMs);
        order << "error";
        logIn(dialog, "alice", "secret");
    });
    // The first click on the button leads to the page with the folder, which offers the brand's
    // default. The chooser is replaced by a function, so no file dialog opens. It returns
    // ".../chosen", and the wizard adds the application's name, giving ".../chosen/Test App". The
    // last click accepts that.
    Answerer<FirstRunWizard> wizardAnswer([&](FirstRunWizard &wizard) {
        order << "wizard";
        auto *next = wizard.findChild<QPushButton *>("m_nextButton");
        QTest::mouseClick(next, Qt::LeftButton);
        auto *path = wizard.findChild<QLineEdit *>("m_chooseFolderPathEdit");
        EXPECT_EQ(path->text().toStdString(), AppConfig::getDefaultRootFolderPath(*m_brand));
        wizard.setFolderChooser([&](const QString &, const QString &) { return s_home->path() + "/chosen"; });
        QTest::mouseClick(wizard.findChild<QPushButton *>("m_chooseFolderBrowseButton"), Qt::LeftButton);
        EXPECT_EQ(path->text(), chosen);
        QTest::mouseClick(next, Qt::LeftButton);
    });
    startController(engine.path());
    // Before run: the brand's server is fixed when the brand loads, once per process.
    m_controller->config()->setSyncURL(m_server.baseUrl());
    ASSERT_TRUE(waitFor([&] { return completedRefreshes() == 1; }, deadlineMs));

    // A single sequence for both windows: the wrong password keeps the same dialog open, and the
    // wizard appears only after the login has succeeded.
    EXPECT_EQ(order, (QStringList{"login", "error", "wizard"}));
    EXPECT_EQ(m_controller->status(), AppController::Online);
    EXPECT_EQ(engine.refreshRuns(), 1);
    EXPECT_TRUE(QFileInfo(chosen).isDir());
    ClientConfig *config = m_controller->config();
    EXPECT_EQ(QDir::cleanPath(QString::fromStdString(config->getRootFolderPath())), chosen);
    // The login's server folders (the root alone here) as the full local paths the engine compares.
    EXPECT_EQ(config->getSelectedFolders(), std::vector<std::string>{chosen.toStdString()});
    // From here on the values come from the file. The checks before it could be met by the running
    // copy alone.
    ASSERT_TRUE(config->read());
    EXPECT_TRUE(config->getLoggedInFlag());
    EXPECT_TRUE(config->isKeptLoggedIn());
    EXPECT_EQ(config->getLastLoggedInUser(), "alice");
    EXPECT_FALSE(config->isFirstRun());
    // Online, the root folder is in the file manager's side bar.
    QFile bookmarks(s_home->path() + "/.config/gtk-3.0/bookmarks");
    ASSERT_TRUE(bookmarks.open(QIODevice::ReadOnly));
    // One line holding the folder as an encoded file URL, so the space in the name appears as
    // "%20". A comparison of the whole file also rules out a second entry.
    EXPECT_EQ(bookmarks.readAll(), QUrl::fromLocalFile(chosen).toEncoded() + "\n");
}

TEST_F(AppControllerTest, LegacyConfigurationLogsInWithoutADialogAndTheUpgradeWizardMovesItsWatchFolders)
{
    QTemporaryDir folder;
    ScriptedEngine engine(folder.path(), configFolder());
    engine.setCodes({1});
    const QString legacyRoot = s_home->path() + "/Old Cloud";
    // Two watch folders lie outside the old root folder. One of them has the same name as a folder
    // that is already in the root, so the move has to find another local name for it.
    ASSERT_TRUE(QDir().mkpath(legacyRoot + "/Photos/kept"));
    ASSERT_TRUE(QDir().mkpath(s_home->path() + "/elsewhere/Docs/inner"));
    ASSERT_TRUE(QDir().mkpath(s_home->path() + "/Photos/trip"));
    const std::string watchFolders = "[\"" + (s_home->path() + "/elsewhere/Docs").toStdString() + "\",\""
        + (s_home->path() + "/Photos").toStdString() + "\"]";
    ASSERT_TRUE(LegacyConfigFixture::writeTree(configFolder() + "_old", "alice", "secret", m_server.baseUrl() + "/sync",
                                               legacyRoot.toStdString(), watchFolders));
    // No dialog is expected. Should one open, it is cancelled and counted, so the test fails with
    // a clear message and does not hang in the modal loop.
    Answerer<LoginDialog> loginAnswer([&](LoginDialog &dialog) { cancel(dialog); });
    QStringList offered;
    // Two clicks lead to the page that lists the watch folders, whose entries are noted there; the
    // third accepts them.
    Answerer<UpgradeWizard> wizardAnswer([&](UpgradeWizard &wizard) {
        auto *next = wizard.findChild<QPushButton *>("m_nextButton");
        QTest::mouseClick(next, Qt::LeftButton);
        QTest::mouseClick(next, Qt::LeftButton);
        auto *list = wizard.findChild<QListWidget *>("m_foldersListWidget");
        for (int row = 0; row < list->count(); ++row)
            offered << list->item(row)->text();
        QTest::mouseClick(next, Qt::LeftButton);
    });
    startController(engine.path());
    ASSERT_TRUE(waitFor([&] { return completedRefreshes() == 1; }, deadlineMs)) << m_controller->status();

    EXPECT_EQ(loginAnswer.answered(), 0) << "the older client's credentials log in without a dialog";
    EXPECT_EQ(offered, (QStringList{"Docs", "Photos"}));
    EXPECT_EQ(m_controller->status(), AppController::Online);
    ClientConfig *config = m_controller->config();
    EXPECT_EQ(config->getUserId(), "alice");
    // The configured root is stored with a slash at the end, unlike the path that was written into
    // the older configuration.
    EXPECT_EQ(config->getRootFolderPath(), (legacyRoot + "/").toStdString());
    EXPECT_TRUE(QFileInfo(legacyRoot + "/Docs/inner").isDir());
    EXPECT_TRUE(QFileInfo(legacyRoot + "/Photos/kept").isDir()) << "the folder already there is untouched";
    const std::vector<Sync::WatchFolder> stored = WatchFolderHelper::deserialize(config->getWatchFolders());
    ASSERT_EQ(stored.size(), 2u);
    // The first folder keeps its name on both sides. The second keeps "Photos" for the server but
    // may have another local name, so the test looks for its content under whatever name was
    // stored and finds "trip" there.
    EXPECT_EQ(stored[0], (Sync::WatchFolder{"Docs", "Docs"}));
    EXPECT_EQ(stored[1].serverName, "Photos");
    EXPECT_TRUE(QFileInfo(legacyRoot + "/" + QString::fromStdString(stored[1].localName) + "/trip").isDir());
    std::vector<std::string> selected = config->getSelectedFolders();
    EXPECT_NE(std::find(selected.begin(), selected.end(), (legacyRoot + "/Docs").toStdString()), selected.end());
    // The older tree went under the user, its credentials erased after the login.
    EXPECT_FALSE(QFileInfo::exists(configFolder() + "_old"));
    // After a login the older tree is found below the folder of its user. The values read from it
    // have to be empty, so moving the tree does not carry the credentials along.
    const QString moved = configFolder() + "/users/alice/sources/syncML";
    EXPECT_EQ(LegacyConfigFixture::readValue(moved, "/spds/syncml/Auth", "username"), "");
    EXPECT_EQ(LegacyConfigFixture::readValue(moved, "/spds/syncml/Auth", "password"), "");
    EXPECT_EQ(LegacyConfigFixture::readValue(moved, "/spds/syncml/Conn", "proxyPassword"), "");
}

TEST_F(AppControllerTest, FailedLoginWithTheLegacyCredentialsLeavesThemInPlace)
{
    QTemporaryDir folder;
    ScriptedEngine engine(folder.path(), configFolder());
    const QString legacy = configFolder() + "_old";
    ASSERT_TRUE(LegacyConfigFixture::writeTree(legacy, "alice", "an old password", m_server.baseUrl() + "/sync",
                                               m_root.toStdString(), "[]"));
    // Read before the start and compared afterwards in the form in which they are stored, so the
    // test does not depend on how the older client wrote them.
    const std::string user = LegacyConfigFixture::readValue(legacy, "/spds/syncml/Auth", "username");
    const std::string password = LegacyConfigFixture::readValue(legacy, "/spds/syncml/Auth", "password");
    const std::string proxyPassword = LegacyConfigFixture::readValue(legacy, "/spds/syncml/Conn", "proxyPassword");
    Answerer<LoginDialog> loginAnswer([&](LoginDialog &dialog) { cancel(dialog); });
    startController(engine.path());
    ASSERT_TRUE(waitFor([&] { return loginAnswer.answered() == 1; }, deadlineMs));

    // The old password was refused and the dialog cancelled, so no login took place. The older
    // tree has to stay as it was and still count as one to upgrade, so that a later start can use
    // it.
    EXPECT_EQ(m_controller->status(), AppController::Logout);
    EXPECT_EQ(LegacyConfigFixture::readValue(legacy, "/spds/syncml/Auth", "username"), user);
    EXPECT_EQ(LegacyConfigFixture::readValue(legacy, "/spds/syncml/Auth", "password"), password);
    EXPECT_EQ(LegacyConfigFixture::readValue(legacy, "/spds/syncml/Auth", "oauth2AccessToken"), "access");
    EXPECT_EQ(LegacyConfigFixture::readValue(legacy, "/spds/syncml/Conn", "proxyPassword"), proxyPassword);
    EXPECT_TRUE(LegacyConfigUpgrade::needsUpgradeFromOldConfig());
}

// The stored legacy password no longer works and the user logs in through the dialog: the legacy
// secrets are erased then, and the moved tree holds none.
TEST_F(AppControllerTest, LegacySecretsAreErasedOnceTheDialogsLoginSucceeds)
{
    QTemporaryDir folder;
    ScriptedEngine engine(folder.path(), configFolder());
    engine.setCodes({1});
    const QString legacy = configFolder() + "_old";
    ASSERT_TRUE(LegacyConfigFixture::writeTree(legacy, "alice", "an old password", m_server.baseUrl() + "/sync",
                                               m_root.toStdString(), "[]"));
    Answerer<LoginDialog> loginAnswer([&](LoginDialog &dialog) { logIn(dialog, "alice", "secret"); });
    // The wizard comes after the login and not before it. Three clicks take it through to its end.
    Answerer<UpgradeWizard> wizardAnswer([&](UpgradeWizard &wizard) {
        auto *next = wizard.findChild<QPushButton *>("m_nextButton");
        for (int page = 0; page < 3; ++page)
            QTest::mouseClick(next, Qt::LeftButton);
    });
    startController(engine.path());
    ASSERT_TRUE(waitFor([&] { return completedRefreshes() >= 1; }, deadlineMs)) << m_controller->status();
    EXPECT_EQ(loginAnswer.answered(), 1);

    EXPECT_FALSE(QFileInfo::exists(legacy));
    const QString moved = configFolder() + "/users/alice/sources/syncML";
    // The file has to exist in its new place first. Otherwise the empty values below could come
    // from a tree that is not there and would prove nothing.
    ASSERT_TRUE(QFileInfo(moved + "/spds/syncml/Auth/config.ini").isFile());
    for (const auto &secret : {std::make_pair("/spds/syncml/Auth", "username"), std::make_pair("/spds/syncml/Auth", "password"),
                               std::make_pair("/spds/syncml/Auth", "oauth2AccessToken"),
                               std::make_pair("/spds/syncml/Auth", "oauth2RefreshToken"),
                               std::make_pair("/spds/syncml/Conn", "proxyUsername"),
                               std::make_pair("/spds/syncml/Conn", "proxyPassword")}) {
        SCOPED_TRACE(secret.second);
        EXPECT_EQ(LegacyConfigFixture::readValue(moved, secret.first, secret.second), "");
    }
}

TEST_F(AppControllerTest, ProxyAskingForCredentialsAtStartIsAnsweredThroughItsDialog)
{
    // Cancelled first: the answered credentials stay in the saved configuration.
    for (const bool answered : {false, true}) {
        SCOPED_TRACE(answered ? "answered" : "cancelled");
        QTemporaryDir folder;
        ScriptedEngine engine(folder.path(), configFolder());
        login();
        engine.setCodes({1, 1});
        // The server plays the proxy: it answers the next request for the system information with
        // 407, the HTTP status for missing proxy credentials. The rule is set up after login(), so
        // that program does not use it up.
        testserver::FaultInjector::FailRule proxy;
        proxy.match = {"/sapi/system/information", "get"};
        proxy.httpStatus = 407;
        m_server.faults().failNext(proxy);
        int asked = 0;
        Answerer<ProxyAuthDialog> answer([&](ProxyAuthDialog &dialog) {
            ++asked;
            if (!answered) {
                QTest::keyClick(&dialog, Qt::Key_Escape);
                return;
            }
            QTest::keyClicks(dialog.findChild<QLineEdit *>("m_usernameEdit"), "proxyuser");
            QTest::keyClicks(dialog.findChild<QLineEdit *>("m_passwordEdit"), "proxypass");
            QTest::mouseClick(dialog.findChild<QPushButton *>("m_okButton"), Qt::LeftButton);
        });
        startController(engine.path());
        ASSERT_TRUE(waitFor([&] { return completedRefreshes() >= 1; }, deadlineMs));
        EXPECT_EQ(asked, 1);
        // Cancelling is reported as a proxy error, answering is not. The refresh completes in both
        // rounds, because the rule fails one request and the next one gets through.
        EXPECT_EQ(notified("Notifiy proxy error") > 0, !answered);
        EXPECT_EQ(m_controller->config()->getProxyUsername(), answered ? "proxyuser" : "");
        EXPECT_EQ(m_controller->config()->getProxyPassword(), answered ? "proxypass" : "");
        m_controller.reset();
    }
}

// The settings panel as the tray opens it: the autostart box writes the XDG autostart entry at
// once, and setup only shows it.
TEST_F(AppControllerTest, SettingsAutostartBoxWritesTheAutostartEntry)
{
    QTemporaryDir folder;
    ScriptedEngine engine(folder.path(), configFolder());
    startOnline(engine);
    emit m_controller->trayIcon()->showSettings();
    SettingsPanel *settings = m_controller->settingsPanel();
    ASSERT_TRUE(settings->isVisible());
    auto *box = settings->findChild<QCheckBox *>("m_autoStartCheckBox");
    const QString entry = s_home->path() + "/.config/autostart/Test App.desktop";
    // An entry with "Hidden=true" counts as absent under the XDG autostart rules, so the setting
    // is on only if the file exists without that line.
    const auto active = [&] {
        QFile file(entry);
        return file.open(QIODevice::ReadOnly) && !file.readAll().contains("Hidden=true");
    };
    const bool before = box->isChecked();
    EXPECT_EQ(active(), before);
    // Two clicks switch the setting over and back, starting from whatever it was. If it was on,
    // the first click gives off, the second on again; box, entry and configuration have to agree
    // each time.
    for (int click = 0; click < 2; ++click) {
        QTest::mouseClick(box, Qt::LeftButton, {}, box->rect().center());
        EXPECT_EQ(box->isChecked(), (click == 0) != before);
        EXPECT_EQ(active(), box->isChecked()) << entry.toStdString();
        EXPECT_EQ(m_controller->config()->getAutostart(), box->isChecked());
    }
    // Changes only what the box shows. The entry stays as it was, so the two have to differ now.
    settings->setAutoStarted(!box->isChecked());
    EXPECT_NE(active(), box->isChecked()) << "setAutoStarted wrote the setting";
}

// Each refused destination of the Move button shows its message and moves nothing.
TEST_F(AppControllerTest, SettingsMoveRefusesBadDestinationsWithTheirMessages)
{
    QTemporaryDir folder;
    ScriptedEngine engine(folder.path(), configFolder());
    startOnline(engine);
    emit m_controller->trayIcon()->showSettings();
    SettingsPanel *settings = m_controller->settingsPanel();
    ASSERT_TRUE(QDir().mkpath(m_root + "/Inner"));
    ASSERT_TRUE(QDir().mkpath(s_home->path() + "/taken/Test App"));
    ASSERT_TRUE(QDir().mkpath(s_home->path() + "/empty"));
    ASSERT_TRUE(QDir().mkpath(s_home->path() + "/empty/Test App"));
    struct Case
    {
        QString chosen;
        QString message;
    };
    // The application's name is added to the chosen folder: the home folder gives the present root
    // folder, "taken" gives a folder that exists. "Inner" lies inside the root folder and is
    // refused for that.
    const Case cases[] = {
        {s_home->path(), "This folder is already your Test App folder"},
        {m_root + "/Inner", "Cannot move inside Test App folder"},
        {s_home->path() + "/taken", "A Test App folder is already present"},
        // Named after the application already: no second level, and it exists though empty.
        {s_home->path() + "/empty/Test App/", "A Test App folder is already present"},
    };
    QSignalSpy moves(settings, &SettingsPanel::moveRootFolder);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.chosen.toStdString());
        QString shown;
        Answerer<QFileDialog> choose([&](QFileDialog &dialog) {
            dialog.setDirectory(c.chosen);
            // accept() is protected in QFileDialog, so it is called by name through the meta
            // object.
            QMetaObject::invokeMethod(&dialog, "accept");
        });
        Answerer<ErrorMessageBox> error([&](ErrorMessageBox &box) {
            shown = box.text();
            box.defaultButtonWidget()->click();
        });
        // Both windows are modal, so the click returns only after the folder has been chosen and
        // the message closed. The checks that follow need no waiting.
        QTest::mouseClick(settings->findChild<QPushButton *>("m_moveRootFolderButton"), Qt::LeftButton);
        EXPECT_EQ(choose.answered(), 1);
        EXPECT_EQ(shown, c.message);
    }
    // Checked once for all four cases: the panel did not pass on a single request to move, so the
    // controller had nothing to refuse.
    EXPECT_EQ(moves.count(), 0);
    EXPECT_TRUE(QFileInfo(m_root).isDir());
}

// A confirmed move goes through the controller, moves the content and shows the new place; a
// refresh follows.
TEST_F(AppControllerTest, SettingsMoveToANewFolderMovesTheContent)
{
    QTemporaryDir folder;
    ScriptedEngine engine(folder.path(), configFolder());
    login();
    QFile file(m_root + "/keep.txt");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("mine");
    file.close();
    engine.setCodes({1});
    startController(engine.path());
    ASSERT_TRUE(waitFor([&] { return completedRefreshes() == 1; }, deadlineMs));
    emit m_controller->trayIcon()->showSettings();
    SettingsPanel *settings = m_controller->settingsPanel();
    ASSERT_TRUE(QDir().mkpath(s_home->path() + "/elsewhere"));
    // The panel asks for the refresh itself once the move has been made. Counting its signal shows
    // that it asks exactly once, without waiting for an engine run.
    QSignalSpy refreshes(settings, &SettingsPanel::refreshRequest);
    Answerer<QFileDialog> choose([&](QFileDialog &dialog) {
        dialog.setDirectory(s_home->path() + "/elsewhere");
        QMetaObject::invokeMethod(&dialog, "accept");
    });
    QString question;
    Answerer<QuestionMessageBox> confirm([&](QuestionMessageBox &box) {
        question = box.text();
        box.defaultButtonWidget()->click();
    });
    QTest::mouseClick(settings->findChild<QPushButton *>("m_moveRootFolderButton"), Qt::LeftButton);
    const QString destination = s_home->path() + "/elsewhere/Test App";
    // The folder chosen was "elsewhere"; the question already names the full destination with the
    // application's name added, and it is put before anything is moved.
    EXPECT_EQ(question, "Your Test App folder and all its content will be moved from the current location to " + destination);
    EXPECT_TRUE(QFile::exists(destination + "/keep.txt"));
    EXPECT_FALSE(QFile::exists(m_root));
    EXPECT_EQ(QDir::cleanPath(settings->findChild<QLineEdit *>("m_moveRootFolderPathLineEdit")->text()), destination);
    EXPECT_EQ(refreshes.count(), 1);
}

// Selective sync from the settings panel: the dialog shows the cached folders; OK writes the
// choice into the folder cache and asks for exactly one refresh.
TEST_F(AppControllerTest, SettingsSelectiveSyncWritesTheChoiceAndAsksForOneRefresh)
{
    QTemporaryDir folder;
    ScriptedEngine engine(folder.path(), configFolder());
    startOnline(engine);
    const std::string root = m_root.toStdString();
    {
        KVX::CoreFactory factory(*m_controller->config());
        std::shared_ptr<Corvane::SourcePluginManager> manager = factory.getSourcePluginManager();
        ASSERT_NE(manager, nullptr);
        // The dialog shows what is in the folder cache, so two synced folders are entered there;
        // neither exists on the server or on disk.
        for (const char *name : {"Docs", "Music"}) {
            Corvane::OVFolderItemInfo record;
            record.setLocalItemPath(root + "/" + name);
            record.setName(name);
            record.setStatus(Corvane::ItemInSync);
            ASSERT_TRUE(manager->getFileSystemStore()->addFolder(&record));
        }
    }
    emit m_controller->trayIcon()->showSettings();
    SettingsPanel *settings = m_controller->settingsPanel();
    auto *button = settings->findChild<QPushButton *>("m_selectiveSyncButton");
    ASSERT_TRUE(button->isEnabled());
    QSignalSpy refreshes(settings, &SettingsPanel::refreshRequest);
    QTest::mouseClick(button, Qt::LeftButton);
    auto *dialog = settings->findChild<SelectiveSyncDialog *>();
    ASSERT_TRUE(dialog && dialog->isVisible());
    auto *tree = dialog->findChild<QTreeView *>("m_foldersTreeView");
    ASSERT_EQ(tree->model()->rowCount(), 2);
    const QModelIndex music = tree->model()->index(1, 0);
    ASSERT_EQ(music.data().toString(), "Music");
    const QRect row = tree->visualRect(music);
    // Where the check box sits in the row depends on the style. The clicks move to the right in
    // steps of 3 pixels and stop as soon as the item is no longer checked, so the box is hit once
    // and not switched back.
    for (int x = row.left() + 2; x < row.left() + 40 && music.data(Qt::CheckStateRole).toInt() == Qt::Checked; x += 3)
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, QPoint(x, row.center().y()));
    QTest::mouseClick(dialog->findChild<QPushButton *>("m_okButton"), Qt::LeftButton);
    EXPECT_EQ(refreshes.count(), 1);
    KVX::CoreFactory factory(*m_controller->config());
    std::shared_ptr<Corvane::SourcePluginManager> manager = factory.getSourcePluginManager();
    // Read from the store after OK: only the folder whose box was cleared is disabled.
    EXPECT_EQ(manager->getFileSystemStore()->getSelectiveSyncDisabledFolders(), std::vector<std::string>{root + "/Music"});

    // Sync switched off for the user: no selective sync.
    m_controller->config()->setSyncDisabled(true);
    // The panel looks at the configuration again when the settings are opened, so opening them is
    // what disables the button, not the change of the value alone.
    emit m_controller->trayIcon()->showSettings();
    EXPECT_FALSE(button->isEnabled());
}

// "View log..." on the Advanced page opens the troubleshooting dialog; Send delivers the logs
// folder to the server and closes it.
TEST_F(AppControllerTest, SettingsSendsTheLogsToTheServer)
{
    QTemporaryDir folder;
    ScriptedEngine engine(folder.path(), configFolder());
    startOnline(engine);
    emit m_controller->trayIcon()->showSettings();
    SettingsPanel *settings = m_controller->settingsPanel();
    QTest::mouseClick(settings->findChild<QAbstractButton *>("m_advancedButton"), Qt::LeftButton);
    auto *viewLog = settings->findChild<QPushButton *>("m_sendLogsButton");
    ASSERT_TRUE(viewLog->isVisible());
    QString shown;
    Answerer<MsgBox> sent([&](MsgBox &box) {
        shown = box.text();
        box.defaultButtonWidget()->click();
    });
    // Every dialog fits this type, including message boxes, so the object name picks the right
    // one. The button may be disabled at first, which is why the callback waits before it clicks.
    Answerer<QDialog> send([&](QDialog &dialog) {
        if (dialog.objectName() != "SendLogDialog")
            return;
        auto *button = dialog.findChild<QPushButton *>("m_sendButton");
        waitFor([&] { return button->isEnabled(); }, deadlineMs);
        QTest::mouseClick(button, Qt::LeftButton);
    });
    QTest::mouseClick(viewLog, Qt::LeftButton);
    // The click on "View log..." returns only after the dialog and the message about its success
    // have been closed, so the text and the server's copy are there to be checked.
    EXPECT_EQ(shown, "Log successfully sent");
    const auto logs = m_server.state().clientLogs();
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0].userId, m_controller->config()->getUserId());
}

// With the real engine: a root folder moved from the settings window keeps its content, and the
// next refresh finds everything in sync and transfers nothing. The root folder's own name does not
// matter: the content is where the configuration points, and the server keeps every item.
class AppControllerMoveTest : public AppControllerTest, public ::testing::WithParamInterface<const char *>
{
};

TEST_P(AppControllerMoveTest, SettingsMoveWithTheRealEngineTransfersNothingAfterwards)
{
    // Replaces the root folder made in SetUp() before the login, which saves this path in the
    // configuration. With "Cloud" the folder from SetUp() stays beside it, empty and unused.
    m_root = s_home->path() + "/" + GetParam();
    ASSERT_TRUE(QDir().mkpath(m_root));
    login();
    ASSERT_TRUE(QDir().mkpath(m_root + "/Docs"));
    QFile file(m_root + "/Docs/report.txt");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("quarterly numbers");
    file.close();
    startController(stage + "/bin/syncclient-sync");
    ASSERT_TRUE(waitFor([&] { return completedRefreshes() >= 1 && !m_controller->refreshController().isRefreshRunning(); },
                        deadlineMs));
    // Counts uploads by the beginning of their path and downloads by the whole path. Other
    // requests, such as those that list or compare, may come with any refresh and are not
    // transfers.
    const auto transfers = [&] {
        int count = 0;
        for (const auto &entry : m_server.requestLog().entries())
            if (entry.path.rfind("/sapi/upload/", 0) == 0 || entry.path == "/sapi/download/file")
                ++count;
        return count;
    };
    // The first refresh has to have sent the file. If the counter stayed at 0 here, an equal
    // number after the move would say nothing.
    ASSERT_GT(transfers(), 0) << "the file did not go up";
    ASSERT_GT(m_server.state().findItem("alice", "/Docs/report.txt"), 0);
    const int before = transfers();

    emit m_controller->trayIcon()->showSettings();
    SettingsPanel *settings = m_controller->settingsPanel();
    ASSERT_TRUE(QDir().mkpath(s_home->path() + "/elsewhere"));
    Answerer<QFileDialog> choose([&](QFileDialog &dialog) {
        dialog.setDirectory(s_home->path() + "/elsewhere");
        QMetaObject::invokeMethod(&dialog, "accept");
    });
    Answerer<QuestionMessageBox> confirm([&](QuestionMessageBox &box) { box.defaultButtonWidget()->click(); });
    // The watcher may have started a refresh meanwhile; the move then asks to cancel it first.
    Answerer<CancelRefreshWaitableDialog> cancel([&](CancelRefreshWaitableDialog &box) {
        box.findChild<QPushButton *>("m_yesButton")->click();
    });
    QTest::mouseClick(settings->findChild<QPushButton *>("m_moveRootFolderButton"), Qt::LeftButton);
    // Taken after the click has returned, which is after the move. Only a refresh that completes
    // later than this is accepted as the one that follows it.
    const int refreshesBefore = completedRefreshes();
    const QString destination = s_home->path() + "/elsewhere/Test App";
    EXPECT_EQ(QDir::cleanPath(QString::fromStdString(m_controller->config()->getRootFolderPath())), destination);
    EXPECT_TRUE(QFile::exists(destination + "/Docs/report.txt"));
    EXPECT_FALSE(QFile::exists(m_root));
    ASSERT_TRUE(waitFor([&] { return completedRefreshes() > refreshesBefore && !m_controller->refreshController().isRefreshRunning(); },
                        deadlineMs));
    // No transfer shows that the engine recognised the files in their new place. The items are
    // looked up on the server as well, because an engine that took them for deleted would transfer
    // nothing either.
    EXPECT_EQ(transfers(), before) << "the refresh after the move transferred files";
    EXPECT_GT(m_server.state().findItem("alice", "/Docs/report.txt"), 0) << "the refresh after the move deleted it";
    EXPECT_GT(m_server.state().findItem("alice", "/Docs"), 0);
    EXPECT_EQ(m_controller->status(), AppController::Online);
    EXPECT_TRUE(QFile::exists(destination + "/Docs/report.txt"));
}

// One name equal to the one the move gives the folder, and one that differs, so that for "Cloud"
// the move also changes the folder's name.
INSTANTIATE_TEST_SUITE_P(RootFolderNames, AppControllerMoveTest, ::testing::Values("Test App", "Cloud"));

// A move that cannot put the content where the configuration would point changes nothing.
TEST_F(AppControllerTest, RootFolderMoveThatCannotLandChangesNothing)
{
    QTemporaryDir folder;
    ScriptedEngine engine(folder.path(), configFolder());
    startOnline(engine);
    writeRootFile("keep.txt", "mine");
    ASSERT_TRUE(QDir().mkpath(s_home->path() + "/taken/Test App"));
    m_controller->config()->setLastFsSyncTime(12345);
    const std::string configured = m_controller->config()->getRootFolderPath();
    // Two reasons why the content cannot land: the destination exists already, though empty, and
    // the parent of the destination does not exist.
    const QString cases[] = {s_home->path() + "/taken/Test App", s_home->path() + "/missing/Test App"};
    for (const QString &destination : cases) {
        SCOPED_TRACE(destination.toStdString());
        EXPECT_EQ(moveRootFolder(destination), QList<bool>{false});
        EXPECT_TRUE(QFile::exists(m_root + "/keep.txt"));
        EXPECT_EQ(m_controller->config()->getRootFolderPath(), configured);
        // 12345 was set above as a mark. A move that went through part of its steps would have
        // reset it to force a first sync.
        EXPECT_EQ(m_controller->config()->getLastFsSyncTime(), 12345) << "a first sync was forced";
        EXPECT_TRUE(m_controller->isFsWatcherRunning());
    }
    // The folder that was in the way is as empty as before, so no part of the content was put
    // there either.
    EXPECT_TRUE(QDir(s_home->path() + "/taken/Test App").isEmpty());
}

// A refresh that started after the user agreed to the move ends first: the engine saves the
// configuration it read, with the old root folder, and the tray reads it back at the end.
TEST_F(AppControllerTest, RootFolderMoveDuringARefreshWaitsForItsEnd)
{
    QTemporaryDir folder;
    ScriptedEngine engine(folder.path(), configFolder());
    startOnline(engine);
    writeRootFile("keep.txt", "mine");
    // Saves the configuration with the old root folder and copies it aside for the script. The run
    // below then writes the old path back, just as an engine does that read its configuration
    // before the move.
    ASSERT_TRUE(m_controller->config()->save());
    ASSERT_TRUE(QProcess::execute("cp", {"-r", configFolder(), engine.path() + ".config"}) == 0);
    engine.setCodes({1});
    qputenv("ENGINE_DELAY", "1");
    const int before = completedRefreshes();
    m_controller->refreshStart();
    ASSERT_TRUE(waitFor([&] { return m_controller->refreshController().isRefreshRunning(); }, deadlineMs));

    const QString destination = s_home->path() + "/elsewhere/Test App";
    ASSERT_TRUE(QDir().mkpath(s_home->path() + "/elsewhere"));
    EXPECT_EQ(moveRootFolder(destination), QList<bool>{true});
    // Looked at before the event loop turns again, so the run can only have ended within the move
    // itself. Had the move not waited, the engine's copy with the old path would have replaced the
    // new one.
    EXPECT_GT(completedRefreshes(), before) << "the refresh did not end before the move";
    ASSERT_TRUE(waitFor([&] { return completedRefreshes() > before && !m_controller->refreshController().isRefreshRunning(); },
                        deadlineMs));
    EXPECT_EQ(QDir::cleanPath(QString::fromStdString(m_controller->config()->getRootFolderPath())), destination);
    EXPECT_TRUE(QFile::exists(destination + "/keep.txt"));
    // The controller is ended first, then the file is read through a configuration object of the
    // test's own: the new path has to be on disk too, not only in the controller's memory.
    m_controller.reset();
    ClientConfig *saved = ClientConfig::getInstance(AppConfig::getAppContext(m_brand), AppConfig::getAuthType(m_brand));
    ASSERT_TRUE(saved->read());
    EXPECT_EQ(QDir::cleanPath(QString::fromStdString(saved->getRootFolderPath())), destination);
    delete saved;
}

// A root folder deleted here is filled again from the server: the files come back, and no
// balloon calls them new.
TEST_F(AppControllerTest, RestoredRootFolderIsNotAnnouncedAsNewItems)
{
    const qint64 serverRoot = m_server.state().rootFolderId("alice");
    const qint64 docs = m_server.state().createFolder("alice", serverRoot, "Docs").id;
    for (const char *name : {"a.txt", "b.txt"})
        ASSERT_TRUE(m_server.state().createFile("alice", serverRoot, name, name).ok());
    ASSERT_TRUE(m_server.state().createFile("alice", docs, "c.txt", "c").ok());
    login();
    startController(stage + "/bin/syncclient-sync");
    // All content has to be down and the engine finished before the folder is removed, or the
    // running refresh would meet a folder that is disappearing.
    ASSERT_TRUE(waitFor([&] { return QFile::exists(m_root + "/Docs/c.txt") && completedRefreshes() >= 1
                                     && !m_controller->refreshController().isRefreshRunning(); }, deadlineMs));
    // Collects the lines that announce new items with a number other than 0. The first download
    // may rightly have produced such lines, so only a difference from this list counts.
    const auto announced = [&] {
        QStringList lines;
        for (const std::string &line : m_log.messages(el::Level::Info)) {
            const QString text = QString::fromStdString(line);
            if (text.startsWith("Notify ") && text.endsWith(" new items") && text != "Notify 0 new items")
                lines << text;
        }
        return lines;
    };
    const QStringList before = announced();

    ASSERT_TRUE(QDir(m_root).removeRecursively());
    const int refreshes = completedRefreshes();
    QMetaObject::invokeMethod(m_controller.get(), &AppController::refreshStart, Qt::QueuedConnection);
    // Two refreshes are needed: one that finds the root folder gone and one that fills it again.
    // The files are checked along with the count, as the count alone does not show that the second
    // one brought them.
    ASSERT_TRUE(waitFor([&] {
        return QFile::exists(m_root + "/a.txt") && QFile::exists(m_root + "/b.txt")
            && QFile::exists(m_root + "/Docs/c.txt") && completedRefreshes() >= refreshes + 2
            && !m_controller->refreshController().isRefreshRunning();
    }, deadlineMs)) << "the root folder was not filled again";
    EXPECT_EQ(announced(), before);
}

// The quota line after a refresh that sent a file tells what the account holds with it, not what
// it held before the upload.
TEST_F(AppControllerTest, QuotaLineAfterAnUploadCountsTheUploadedFile)
{
    login();
    QFile file(m_root + "/video.bin");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // 3 * 1024 * 1024 bytes is 3145728, shown as "3 MB". The account holds nothing else, so a
    // quota read before the upload would show a different number.
    file.write(QByteArray(3 * 1024 * 1024, 'v'));
    file.close();
    startController(stage + "/bin/syncclient-sync");
    ASSERT_TRUE(waitFor([&] { return completedRefreshes() >= 1; }, deadlineMs));
    ASSERT_GT(m_server.state().findItem("alice", "/video.bin"), 0) << "the file did not go up";
    auto *quota = m_controller->trayIcon()->panel()->findChild<QLabel *>("m_quotaLabel");
    EXPECT_EQ(quota->text(), "3 MB of 10 GB used");
}

TEST_F(AppControllerTest, CloseWidgetsClosesEveryWindowTheControllerOwns)
{
    QTemporaryDir folder;
    ScriptedEngine engine(folder.path(), configFolder());
    startOnline(engine);
    emit m_controller->trayIcon()->showSettings();
    SettingsPanel *settings = m_controller->settingsPanel();
    ASSERT_TRUE(settings->isVisible());
    m_controller->showMakePrivateDialog(m_root);
    m_controller->showGetLinkDialog(m_root);
    // Open before the call, as the settings are, so that finding both closed afterwards is the
    // work of closeWidgets().
    ASSERT_TRUE(m_controller->makePrivateDialog()->isVisible());

    m_controller->closeWidgets();
    EXPECT_FALSE(settings->isVisible());
    EXPECT_FALSE(m_controller->makePrivateDialog()->isVisible());
    // Closing the windows leaves the link action itself in place; it is replaced by the next
    // request for a link.
    EXPECT_NE(qobject_cast<FolderGetLinkAction *>(m_controller->getLinkAction()), nullptr);
}

// A second get-link request that arrives while the first one's link dialog waits for the server
// (in the request layer's own event loop) replaces the first action without destroying it under
// that wait; it goes once the wait has returned.
TEST_F(AppControllerTest, ASecondGetLinkWhileTheFirstDialogWaitsLeavesTheFirstUntilItsWaitEnds)
{
    QTemporaryDir folder;
    ScriptedEngine engine(folder.path(), configFolder());
    startOnline(engine);
    const QString shared = m_root + "/Shared";
    ASSERT_TRUE(QDir().mkpath(shared));
    // The folder is made on the server, and the cache record below ties the local path to this id,
    // so the link request names a folder that the server knows.
    const qint64 id = m_server.state().createFolder("alice", m_server.state().rootFolderId("alice"), "Shared").id;
    {
        KVX::CoreFactory factory(*m_controller->config());
        const std::shared_ptr<Corvane::SourcePluginManager> manager = factory.getSourcePluginManager();
        ASSERT_NE(manager, nullptr);
        Corvane::OVFolderItemInfo record;
        record.setLocalItemPath(shared.toStdString());
        record.setGuid(std::to_string(id));
        record.setLinkId(-1);
        ASSERT_TRUE(manager->getFileSystemStore()->addFolder(&record));
    }
    m_controller->featureHelper()->featuresChanged({{"securelinks", "active"}});
    // Holds the request for the folder's link for a second. The second call comes after 200
    // milliseconds, so it falls into that wait.
    testserver::FaultInjector::StallRule stall;
    stall.match.path = "/sapi/link";
    stall.match.action = "get";
    stall.seconds = 1;
    m_server.faults().stallNext(stall);

    QPointer<GetLinkActionInterface> first;
    bool replacedDuringWait = false;
    // Delivered by the event loop that the request layer runs while it waits. isBusy() is noted
    // before the second request is made, to prove that the first action was still waiting at that
    // moment.
    QTimer::singleShot(200, m_controller.get(), [&] {
        first = m_controller->getLinkAction();
        replacedDuringWait = first && first->isBusy();
        m_controller->showGetLinkDialog(QString());
    });
    m_controller->showGetLinkDialog(shared);
    EXPECT_TRUE(replacedDuringWait) << "the second request did not come during the wait";
    // The direct call has returned, which means that the wait is over and its code has run to the
    // end on an action that still existed. Only afterwards may the deferred deletion take it.
    EXPECT_FALSE(first.isNull()) << "destroyed under its own wait";
    // Deferred deletion: QTest::qWaitFor also delivers it outside a running event loop.
    EXPECT_TRUE(QTest::qWaitFor([&] { return first.isNull(); }, deadlineMs)) << "never destroyed";
    EXPECT_NE(qobject_cast<MediaGetLinkAction *>(m_controller->getLinkAction()), nullptr);
}

// The e-mail dialogs follow the address as the web changes it, found by the poll; a feature change
// there makes the client fetch the features again.
TEST_F(AppControllerTest, EmailDialogsFollowTheProfileAndFeatureChangesAreFetched)
{
    // The brand reads the interval when it is loaded, so the variable is set just around the
    // making of a new brand and does not reach the ones loaded later. With it the poll finds a
    // change soon enough for the steps below.
    qputenv("TESTAPP_BRAND_POLL_INTERVAL", "1");
    std::unique_ptr<QObject> brand = freshTestBrand();
    qunsetenv("TESTAPP_BRAND_POLL_INTERVAL");
    m_brand = qobject_cast<BrandingInterface *>(brand.get());
    ASSERT_NE(m_brand, nullptr);
    QTemporaryDir folder;
    ScriptedEngine engine(folder.path(), configFolder());
    startOnline(engine);
    // Waits for the first report about the address, so that the steps start from a known state and
    // the dialogs react to changes only.
    ASSERT_TRUE(waitFor([&] { return m_log.contains(el::Level::Info, "Notifying email validation status: valid"); },
                        deadlineMs));
    AddEmailDialog *addEmail = m_controller->addEmailDialog();
    VerifyEmailDialog *verifyEmail = m_controller->verifyEmailDialog();
    // Gives the caption of the button that stands for the present state, or an empty text when
    // neither caption is there. It is also printed when a step fails.
    const auto buttonText = [&] {
        for (QPushButton *button : verifyEmail->findChildren<QPushButton *>())
            if (button->text() == "Verify" || button->text() == "Resend")
                return button->text();
        return QString();
    };
    struct Step
    {
        std::string email;
        std::string status;
        bool addShown;
        bool verifyShown;
        QString verifyButton;
    };
    // No address brings up the dialog for adding one. An address not yet validated brings up the
    // other with "Verify", and with "Resend" while the validation is under way. A valid one closes
    // both. The steps follow each other on one client, so each also checks that the dialog of the
    // step before has gone.
    const Step steps[] = {
        {"", "valid", true, false, QString()},
        {"alice@example.org", "not yet validated", false, true, "Verify"},
        {"alice@example.org", "validating", false, true, "Resend"},
        {"alice@example.org", "valid", false, false, QString()},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.email + " " + step.status);
        m_server.state().setProfile("alice", step.email, step.status, std::nullopt, std::nullopt);
        ASSERT_TRUE(waitFor([&] {
            return addEmail->isVisible() == step.addShown && verifyEmail->isVisible() == step.verifyShown
                   && (!step.verifyShown || buttonText() == step.verifyButton);
        }, deadlineMs)) << buttonText().toStdString();
    }

    const auto featureRequests = [&] {
        int count = 0;
        for (const auto &entry : m_server.requestLog().entries())
            count += entry.path == "/sapi/features";
        return count;
    };
    // Noted before the change on the server. Only a request beyond this number shows that the
    // change itself made the client ask again.
    const int fetched = featureRequests();
    EXPECT_GE(fetched, 1) << "going online fetches the features";
    m_server.state().setFeatures("alice", {{"securelinks", "active"}});
    EXPECT_TRUE(waitFor([&] { return featureRequests() > fetched; }, deadlineMs));

    // Logged out, no dialog of the account stays open.
    m_server.state().setProfile("alice", "", "valid", std::nullopt, std::nullopt);
    // The dialog has to be open before it can be shown to close, so the address is taken away once
    // more.
    ASSERT_TRUE(waitFor([&] { return addEmail->isVisible(); }, deadlineMs));
    m_controller->closeWidgets();
    EXPECT_FALSE(addEmail->isVisible());
    // The brand made in this test is a local and goes at its end, before TearDown(), so the
    // controller that uses it has to go first.
    m_controller.reset();
}

} // namespace

#include "AppControllerTest.moc"
