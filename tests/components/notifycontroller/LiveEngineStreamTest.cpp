// The real engine's stream of two refreshes against the test server, read by the tray's real
// listener into the notify controller: what the user sees at the end of each.
#include "app/common/AppConfig.h"
#include "app/common/BrandLoader.h"
#include "app/common/BrandingInterface.h"
#include "app/common/LocalSocketFolderLinux.h"
#include "common/client/ClientConfig.h"
#include "common/utils/PlatformAdapter.h"
#include "components/notifycontroller/NotifyController.h"
#include "components/notifycontroller/SyncEngineJsonMessageHandler.h"
#include "core/notifications/QLocalServerNotificationsListener.h"
#include "support/EngineMessageWiring.h"
#include "support/QtPrinters.h"
#include "support/RecordingTray.h"
#include "support/WaitFor.h"
#include "tools/testserver/TestServer.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QProcess>
#include <QTemporaryDir>

namespace {

const QString stage = QStringLiteral(SYNC_BUILD_DIR "/stage");
const int deadlineMs = 60000;

} // namespace

// One account on the test server, a device logged in as the tray leaves it, and the tray's real
// listener feeding a notify controller whose tray records what it is told.
class LiveEngineStreamTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        qputenv("HOME", home.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", (home.path() + "/.config").toUtf8());
        qputenv("XDG_RUNTIME_DIR", home.path().toUtf8());
        brand = loadBrand(stage + "/PlugIns/brand");
        ASSERT_NE(brand, nullptr);
        Corvane::PlatformAdapter::init(AppConfig::getAppContext(brand), true);
        ASSERT_TRUE(server.start());
        rootId = server.addAccount("alice", "secret");
        ASSERT_NE(rootId, 0);
        const QString url = QString::fromStdString(server.baseUrl());
        qputenv("TESTAPP_BRAND_SERVER_URL", url.toUtf8());
        LocalSocketFolderLinux::setFolder(AppConfig::getLocalSocketFolder(*brand));
        root = home.path() + "/Test App";
        ASSERT_TRUE(QDir().mkpath(root));
        QProcess login;
        login.setProcessChannelMode(QProcess::MergedChannels);
        login.start(stage + "/bin/devlogin",
                    {"--server", url, "--user", "alice", "--password", "secret", "--root", root});
        ASSERT_TRUE(login.waitForFinished(deadlineMs));
        ASSERT_EQ(login.exitCode(), 0) << login.readAll().toStdString();

        config.reset(ClientConfig::getInstance(AppConfig::getAppContext(brand), AppConfig::getAuthType(brand)));
        ASSERT_TRUE(config && config->read());
        controller = NotifyControllerUtils::getNotifyController(&tray, brand, config.get());
        controller->setupUser();
        controller->setupHistoryStore();
        auto handler = std::make_unique<SyncEngineJsonMessageHandler>();
        connectEngineMessages(*handler, *controller);
        listener = std::make_unique<QLocalServerNotificationsListener>(
            AppConfig::getSyncNotificationServiceName(*brand), std::move(handler));
        ASSERT_TRUE(listener->start());
    }
    void TearDown() override
    {
        if (listener)
            listener->stop();
        listener.reset();
        controller.reset();
        config.reset();
        LocalSocketFolderLinux::setFolder({});
        qunsetenv("TESTAPP_BRAND_SERVER_URL");
    }
    // One refresh of the engine process, read to its end by the tray.
    void refresh(int expectedExit)
    {
        const int ended = tray.calls.filter("stopSync").size();
        QProcess engine;
        engine.setProcessChannelMode(QProcess::MergedChannels);
        engine.start(stage + "/bin/syncclient-sync", {"--refresh"});
        ASSERT_TRUE(waitFor([&] { return engine.state() == QProcess::NotRunning; }, deadlineMs));
        ASSERT_EQ(engine.exitCode(), expectedExit) << engine.readAll().toStdString();
        ASSERT_TRUE(waitFor([&] { return tray.calls.filter("stopSync").size() == ended + 1; }, deadlineMs))
            << tray.calls.join(", ").toStdString();
    }

    QTemporaryDir home;
    BrandingInterface *brand = nullptr;
    testserver::TestServer server;
    qint64 rootId = 0;
    QString root;
    std::unique_ptr<ClientConfig> config;
    RecordingTray tray;
    std::unique_ptr<NotifyController> controller;
    std::unique_ptr<QLocalServerNotificationsListener> listener;
};

TEST_F(LiveEngineStreamTest, TwoRefreshesOfTheRealEngineEndWithTheirTexts)
{
    // The first refresh indexes the empty folder.
    refresh(1);
    EXPECT_TRUE(tray.calls.contains("startFirstSync"));
    EXPECT_TRUE(tray.calls.contains("firstSyncCompleted"));
    EXPECT_EQ(tray.state, TrayNotifyableInterface::Online);
    EXPECT_TRUE(tray.statusText.startsWith("Last Update: Today at ")) << tray.statusText.toStdString();

    // Another device adds two files.
    const qint64 one = server.state().createFile("alice", rootId, "one.txt", "first file").id;
    const qint64 two = server.state().createFile("alice", rootId, "two.txt", "second file").id;
    tray.balloons.clear();
    refresh(1);
    EXPECT_EQ(tray.state, TrayNotifyableInterface::Online);
    EXPECT_EQ(tray.balloons, QStringList{"0 2 new items have been added to your Test App folder"});
    EXPECT_TRUE(tray.recent.contains(QString::number(one)));
    EXPECT_TRUE(tray.recent.contains(QString::number(two)));
    EXPECT_TRUE(tray.transfers.isEmpty());
    EXPECT_TRUE(tray.statusText.startsWith("Last Update: Today at ")) << tray.statusText.toStdString();
    EXPECT_EQ(tray.toolTip, "Test App\n" + tray.statusText);

    // The same file edited here and on the server: the balloon names the copy that keeps the
    // local edit, and the file's own name holds the server's version.
    {
        QFile local(root + "/one.txt");
        ASSERT_TRUE(local.open(QIODevice::WriteOnly | QIODevice::Truncate));
        local.write("edited here, longer");
    }
    ASSERT_TRUE(server.state().modifyFile("alice", one, "edited on the server").ok());
    tray.balloons.clear();
    refresh(1);
    const QStringList copies =
        QDir(root).entryList({"one*.txt"}, QDir::Files).filter(QRegularExpression("^one.+\\.txt$"));
    ASSERT_EQ(copies.size(), 1) << QDir(root).entryList().join(", ").toStdString();
    QFile copy(root + "/" + copies.first());
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), "edited here, longer");
    EXPECT_EQ(tray.balloons, QStringList{"9 A conflict on one.txt has been detected: your version was kept as "
                                         + copies.first()
                                         + " in your Test App folder, and one.txt now holds the version from the "
                                           "server."});
}

// Items the engine leaves out reach the tray with their own reasons: a server file whose name is
// longer than the file system here takes, and a server folder whose place a link took here, are
// listed as what they are, not as names of characters that are not allowed.
TEST_F(LiveEngineStreamTest, ItemsLeftOutReachTheTrayWithTheirOwnReasons)
{
    const qint64 sub = server.state().createFolder("alice", rootId, "sub").id;
    ASSERT_NE(sub, 0);
    ASSERT_TRUE(server.state().createFile("alice", sub, "a.txt", "synced").ok());
    refresh(1);
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    ASSERT_TRUE(QDir(root + "/sub").removeRecursively());
    ASSERT_TRUE(QFile::link(elsewhere.path(), root + "/sub"));
    const std::string longName = std::string(300, 'n') + ".txt";
    ASSERT_TRUE(server.state().createFile("alice", rootId, longName, "cannot land here").ok());
    ASSERT_TRUE(server.state().createFile("alice", sub, "new.txt", "added on the server").ok());

    tray.balloons.clear();
    refresh(1);
    EXPECT_EQ(tray.state, TrayNotifyableInterface::Warning);
    EXPECT_EQ(tray.notSynced, (QStringList{QString::fromStdString(longName) + ": Its name is too long for this computer",
                                           "sub: A link on this computer stands in its place"}));
    // Both new at once: one balloon for the two, not two that replace each other.
    EXPECT_EQ(tray.balloons, QStringList{"6 2 items not synced"});
    EXPECT_TRUE(QDir(elsewhere.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}
