#include "app/common/AppConfig.h"
#include "app/common/BrandLoader.h"
#include "app/common/LocalSocketFolderLinux.h"
#include "common/client/ClientConfig.h"
#include "common/utils/CorLogging.h"
#include "common/utils/PlatformAdapter.h"
#include "components/appcontroller/AppController.h"
#include "components/fswatcher/LocalUpdatesController.h"
#include "components/notifycontroller/NotifyController.h"
#include "components/refreshcontroller/AppRefreshController.h"
#include "components/startupActionsManager/StartupActionsManager.h"
#include "core/notifications/NotificationsListener.h"
#include "support/QtPrinters.h"
#include "support/WaitFor.h"
#include "tools/testserver/TestServer.h"
#include "widgets/account/TermsAndConditionsDialog.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <memory>

namespace {

const QString stage = QStringLiteral(SYNC_BUILD_DIR "/stage");
const int deadlineMs = 60000;

// The engine's stand-in: logs its arguments, takes its exit code from the first line of
// "<path>.codes" (1 when there is none), copies the folder "<path>.config" over the configuration
// folder while it runs when that folder exists (as the engine saves its values), waits ENGINE_DELAY seconds, and exits. "--cancel" exits at once.
class ScriptedEngine
{
public:
    ScriptedEngine(const QString &folder, const QString &configFolder)
        : m_path(folder + "/scripted-sync")
    {
        QFile script(m_path);
        script.open(QIODevice::WriteOnly);
        script.write(QStringLiteral("#!/bin/sh\n"
                                    "echo \"$*\" >> \"$0.log\"\n"
                                    "[ \"$1\" = --cancel ] && exit 1\n"
                                    "code=$(head -n1 \"$0.codes\" 2>/dev/null)\n"
                                    "sed -i 1d \"$0.codes\" 2>/dev/null\n"
                                    "[ -d \"$0.config\" ] && cp -r \"$0.config/.\" '%1'\n"
                                    "sleep \"${ENGINE_DELAY:-0}\"\n"
                                    "exit \"${code:-1}\"\n")
                         .arg(configFolder)
                         .toUtf8());
        script.close();
        QFile::setPermissions(m_path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    const QString &path() const { return m_path; }
    void setCodes(const QList<int> &codes)
    {
        QFile file(m_path + ".codes");
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        for (int code : codes)
            file.write(QByteArray::number(code) + "\n");
        QFile::remove(m_path + ".log");
    }
    int refreshRuns() const
    {
        QFile log(m_path + ".log");
        return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()).count("--refresh") : 0;
    }

private:
    QString m_path;
};

class AppControllerTest : public ::testing::Test
{
protected:
    // The configuration's folder is found once per process: one HOME for every test, emptied
    // before each.
    static void SetUpTestSuite() { s_home = new QTemporaryDir(); }
    static void TearDownTestSuite() { delete s_home; }

    void SetUp() override
    {
        ASSERT_TRUE(s_home->isValid());
        ASSERT_TRUE(QDir(s_home->path()).removeRecursively() && QDir().mkpath(s_home->path()));
        const QByteArray home = s_home->path().toUtf8();
        qputenv("HOME", home);
        qputenv("XDG_CONFIG_HOME", home + "/.config");
        qputenv("XDG_RUNTIME_DIR", home);
        m_brand = loadBrand(stage + "/PlugIns/brand");
        ASSERT_NE(m_brand, nullptr);
        // The configuration's folder follows this test's HOME.
        Corvane::PlatformAdapter::init(AppConfig::getAppContext(m_brand), true);
        ASSERT_TRUE(m_server.start());
        ASSERT_NE(m_server.addAccount("alice", "secret"), 0);
        qputenv("TESTAPP_BRAND_SERVER_URL", QByteArray::fromStdString(m_server.baseUrl()));
        LocalSocketFolderLinux::setFolder(AppConfig::getLocalSocketFolder(*m_brand));
        m_root = s_home->path() + "/Test App";
        ASSERT_TRUE(QDir().mkpath(m_root));
    }
    void TearDown() override
    {
        m_controller.reset();
        qunsetenv("TESTAPP_BRAND_SERVER_URL");
        qunsetenv("ENGINE_DELAY");
    }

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
        m_controller.reset();
        m_controller = std::make_unique<AppController>(m_brand, nullptr);
        m_controller->refreshController().setupFileSystemSync(engine);
        ASSERT_TRUE(m_controller->init());
    }
    int completedRefreshes() const { return m_controller->notifyController()->calls().count("updateQuota"); }
    bool listening() const
    {
        return QFileInfo::exists(QString::fromStdString(m_controller->syncNotificationsListener()->getSocketPath()));
    }
    QString configFolder() const { return s_home->path() + "/.config/Corvane Labs/Test App"; }
    // Every configuration file with its content.
    QMap<QString, QByteArray> configFiles() const
    {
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
    std::unique_ptr<AppController> m_controller;
};

QTemporaryDir *AppControllerTest::s_home = nullptr;

struct StatusCase
{
    int status;
    AppController::AppStatus state;
    int refreshes; // a follow-up refresh makes two
    bool listening;
    bool requestsBlocked;
    const char *notifyCall;
};

TEST_F(AppControllerTest, EachRefreshStatusLeadsToItsAction)
{
    using S = AppController;
    const StatusCase cases[] = {
        {0, S::Online, 1, false, false, nullptr},
        {1, S::Online, 1, false, false, "notifyIfQuotaAboutToExceed"},
        {2, S::Online, 1, false, false, nullptr},
        {3, S::Online, 1, false, false, nullptr},
        {4, S::Online, 1, false, false, nullptr},
        {5, S::Online, 1, false, false, nullptr},
        {6, S::Online, 1, false, false, nullptr},
        {7, S::Logout, 1, true, true, "loggedOut"},
        {8, S::Online, 1, false, false, nullptr},
        {9, S::Offline, 1, false, false, "setOffline"},
        {10, S::Online, 1, false, false, nullptr},
        {11, S::Online, 1, false, false, "notifyIfQuotaAboutToExceed"},
        {12, S::DriveUnavailable, 1, true, true, "setDriveUnavailable"},
        {13, S::Online, 1, false, false, nullptr},
        {14, S::Offline, 1, false, false, "setProxyAuthError"},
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

    for (const StatusCase &c : cases) {
        SCOPED_TRACE(c.status);
        login();
        engine.setCodes({c.status, 1});
        startController(engine.path());
        ASSERT_TRUE(waitFor([&] { return completedRefreshes() >= c.refreshes; }, deadlineMs));
        if (c.state == S::Logout)
            ASSERT_TRUE(waitFor([&] { return m_controller->status() == S::Logout; }));
        // A follow-up that should not come would come through the event loop now.
        waitFor([] { return false; }, 300);

        EXPECT_EQ(m_controller->status(), c.state) << appStatusToString(m_controller->status()).toStdString();
        EXPECT_EQ(engine.refreshRuns(), c.refreshes);
        EXPECT_EQ(completedRefreshes(), c.refreshes);
        EXPECT_EQ(listening(), c.listening);
        EXPECT_EQ(m_controller->localUpdatesController()->isBlocked(), c.requestsBlocked);
        if (c.notifyCall)
            EXPECT_TRUE(m_controller->notifyController()->calls().contains(c.notifyCall))
                << m_controller->notifyController()->calls().join(",").toStdString();
        EXPECT_EQ(m_controller->termsDialog().shownCount(), c.status == 18 ? 1 : 0);
        if (c.status == 20)
            EXPECT_EQ(m_controller->config()->getLastFsSyncTime(), 0);
        EXPECT_TRUE(QFile::exists(m_root + "/keep.txt")) << "the root folder with user data was removed";
        m_controller.reset();
    }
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
    const QMap<QString, QByteArray> before = configFiles();
    // The tray's copy differs from what the engine is saving.
    m_controller->config()->setLastFsSyncTime(777);
    m_controller->refreshStart();
    EXPECT_TRUE(configFiles() == before) << "a refresh request during a run saved the tray's copy";
    ASSERT_TRUE(waitFor([&] { return completedRefreshes() == 1; }, deadlineMs));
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
        ASSERT_TRUE(config->read());
        config->setLastFsSyncTime(12345);
        ASSERT_TRUE(config->save());
        ASSERT_TRUE(QProcess::execute("cp", {"-r", configFolder(), engine.path() + ".config"}) == 0);
        config->setLastFsSyncTime(0);
        ASSERT_TRUE(config->save());
        delete config;
    }
    engine.setCodes({11});
    qputenv("ENGINE_DELAY", "2");
    startController(engine.path());
    ASSERT_TRUE(waitFor([&] { return m_controller->refreshController().isRefreshRunning(); }, deadlineMs));
    ASSERT_TRUE(waitFor([&] {
        for (const QByteArray &content : configFiles())
            if (content.contains("12345"))
                return true;
        return false;
    }, deadlineMs)) << "the engine saved";
    m_controller->disableSyncing();
    EXPECT_EQ(m_controller->status(), AppController::Online) << "the refresh result decides";
    ASSERT_TRUE(waitFor([&] { return completedRefreshes() == 1; }, deadlineMs));
    EXPECT_EQ(m_controller->status(), AppController::OnlineSyncDisabled);
    m_controller.reset();

    ClientConfig *config = ClientConfig::getInstance(AppConfig::getAppContext(m_brand), AppConfig::getAuthType(m_brand));
    ASSERT_TRUE(config->read());
    EXPECT_EQ(config->getLastFsSyncTime(), 12345) << "the engine's last sync time was overwritten";
    EXPECT_TRUE(config->isSyncDisabled());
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

    m_controller->forceFirstSync({m_root.toStdString() + "/a"});
    // The tray panel shows the last update time.
    m_controller->notifyController()->lastUpdateTime();
    EXPECT_EQ(m_controller->config()->getLastFsSyncTime(), 0) << "the forced first sync was dropped";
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
    QObject::connect(m_controller.get(), &AppController::rootFolderMoved, [&](bool moved) { answers << moved; });

    const QString destination = s_home->path() + "/elsewhere/Test App";
    ASSERT_TRUE(QDir().mkpath(s_home->path() + "/elsewhere"));
    m_controller->moveRootFolder(destination);
    EXPECT_EQ(answers, QList<bool>{true});
    EXPECT_TRUE(QFile::exists(destination + "/keep.txt"));
    EXPECT_FALSE(QFile::exists(m_root));
    EXPECT_EQ(QDir::cleanPath(QString::fromStdString(m_controller->config()->getRootFolderPath())), destination);
    EXPECT_EQ(m_controller->status(), AppController::Online);
    EXPECT_TRUE(m_controller->isFsWatcherRunning());
}

TEST_F(AppControllerTest, QuitDuringARefreshWaitsForItsResult)
{
    QTemporaryDir folder;
    ScriptedEngine engine(folder.path(), configFolder());
    login();
    engine.setCodes({11});
    qputenv("ENGINE_DELAY", "1");
    startController(engine.path());
    ASSERT_TRUE(waitFor([&] { return m_controller->refreshController().isRefreshRunning(); }, deadlineMs));
    m_controller->handleQuit();
    EXPECT_FALSE(m_controller->refreshController().isRefreshRunning());
    EXPECT_EQ(completedRefreshes(), 1) << "the cancelled refresh was handled before the quit";
    EXPECT_FALSE(listening());
}

TEST_F(AppControllerTest, UnreadableConfigurationFailsInitWithNothingBuilt)
{
    // The configuration's folder cannot be made: ".config" is a file.
    ASSERT_TRUE(QDir(s_home->path() + "/.config").removeRecursively());
    QFile blocker(s_home->path() + "/.config");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    AppController controller(m_brand, nullptr);
    EXPECT_FALSE(controller.init());
    EXPECT_EQ(controller.notifyController(), nullptr);
    EXPECT_EQ(controller.networkController(), nullptr);
    EXPECT_EQ(controller.syncNotificationsListener(), nullptr);
    waitFor([] { return false; }, 200);
    EXPECT_EQ(controller.status(), AppController::Startup) << "run never happens";
    QFile::remove(s_home->path() + "/.config");
}

} // namespace
