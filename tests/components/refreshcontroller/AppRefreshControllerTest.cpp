/*
 * Runs the refresh controller with child processes and checks the order of the signals it emits
 * and the status they carry. One group of tests uses fake programs whose exit code and delay come
 * from environment variables, which covers the merging of the engine's and the contacts program's
 * results. The other runs the staged engine against a test server and also reads the messages it
 * sends over a local socket. The environment and the folder of the contacts permission are shared
 * by the whole process, so they have to be set before a refresh starts and put back where a later
 * test would trip over them.
 */
#include "app/common/AppConfig.h"
#include "app/common/BrandLoader.h"
#include "app/common/LocalSocketFolderLinux.h"
#include "common/client/ClientConfig.h"
#include "components/contacts/ContactsPermissionLinux.h"
#include "components/notifycontroller/SyncEngineJsonMessageHandler.h"
#include "components/notifycontroller/SyncStatus.h"
#include "components/refreshcontroller/AppRefreshController.h"
#include "core/notifications/QLocalServerNotificationsListener.h"
#include "support/FakeProgram.h"
#include "support/QtPrinters.h"
#include "support/SignalRecorder.h"
#include "support/WaitFor.h"
#include "tools/testserver/TestServer.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>

#include <memory>

namespace {

// The engine tests take the brand plug-in, the login tool and the sync engine from this folder, so
// it has to be filled before they run.
const QString stage = QStringLiteral(SYNC_BUILD_DIR "/stage");
// An upper limit for waits on child processes; a wait ends as soon as its condition is met.
const int runDeadlineMs = 60000;

// What the controller reported, in order, as the application controller receives it.
struct Recorder : SignalRecorder
{
    // Connects at once, so a recorder has to exist before startRefresh or the "started" event is
    // lost.
    explicit Recorder(AppRefreshController &controller)
    {
        record(&controller, &AppRefreshController::refreshStarted, "started");
        record(&controller, &AppRefreshController::refreshCompleted, "completed");
        record(&controller, &AppRefreshController::refreshCanceled, "canceled");
        record(&controller, &AppRefreshController::refreshAborted, "aborted");
    }
    // The names are given without the status that follows them in a recorded line, as in
    // "completed 9". "canceled" is not among them: a cancelled refresh is expected to end as
    // "completed 11".
    bool waitForEnd() { return waitForLast({"completed", "aborted"}, runDeadlineMs); }
};

// Points the contacts permission at the given folder and writes the state there, replacing an
// earlier one. The content is on disk when the function returns, because the file is closed as it
// goes out of scope. The folder setting outlives the test, so whoever calls this has to reset it
// with setFolder({}).
void setPermission(const QTemporaryDir &folder, const char *state)
{
    ContactsPermissionLinux::setFolder(folder.path().toStdString());
    QFile file(folder.path() + "/contacts-permission");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(state);
}

class AppRefreshControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        m_config = ClientConfig::getInstance("Corvane Test/AppRefreshController", "sapi");
        ASSERT_NE(m_config, nullptr);
        ASSERT_TRUE(m_config->setUpUser("alice"));
    }
    void TearDown() override
    {
        // The folder is about to be deleted with the fixture, and the static setting must not keep
        // pointing at it.
        ContactsPermissionLinux::setFolder({});
        // The fixture owns what getInstance returned. TearDown also runs after a failed SetUp,
        // where the pointer may still be null, and deleting null does nothing.
        delete m_config;
    }

    QTemporaryDir m_folder;
    ClientConfig *m_config = nullptr;
};

// One pass through the chain of engine and contacts sync: the exit codes of the two fake programs,
// the setting and the permission that decide whether contacts run, and the event that must end the
// refresh.
struct ChainCase
{
    const char *name;
    int engineExit;
    bool contactsEnabled;
    const char *permission;
    int contactsExit;
    const char *expected;
    bool contactsRan;
};

TEST_F(AppRefreshControllerTest, EngineAndContactsCodesMergeIntoTheRefreshStatus)
{
    // The engine's codes 7, 9, 11 and 18 end the refresh without contacts; after 1, 2, 5 and 12
    // contacts run if they are enabled and permitted. A contacts result of 1 keeps the engine's
    // code, so 5 and 1 give 5, and 13 after 12 keeps 12. The other contacts codes replace the
    // engine's: 5 and 9 give 9, 2 and 7 give 7.
    const ChainCase cases[] = {
        {"network error ends at once", 9, true, "granted", 1, "completed 9", false},
        {"invalid credentials end at once", 7, true, "granted", 1, "completed 7", false},
        {"cancelled ends at once", 11, true, "granted", 1, "completed 11", false},
        {"terms not accepted end at once", 18, true, "granted", 1, "completed 18", false},
        {"contacts sync off", 1, false, "granted", 2, "completed 1", false},
        {"success, contacts fail", 1, true, "granted", 2, "completed 2", true},
        {"success, contacts cancelled", 1, true, "granted", 11, "completed 11", true},
        {"quota, contacts succeed", 5, true, "granted", 1, "completed 5", true},
        {"quota, contacts network error", 5, true, "granted", 9, "completed 9", true},
        {"root folder gone, contacts in grace", 12, true, "granted", 13, "completed 12", true},
        {"generic error, contacts logged out", 2, true, "granted", 7, "completed 7", true},
        {"contacts permission refused", 1, true, "refused", 1, "completed 1", false},
        {"contacts permission undecided", 1, true, "undecided", 1, "completed 1", false},
    };
    FakeProgram engine(m_folder, "tray-sync", "ENGINE");
    FakeProgram contacts(m_folder, "tray-contact-sync", "CONTACTS");
    // One controller serves all cases, so a status left over from an earlier refresh would show up
    // in a later one.
    AppRefreshController controller(*m_config);
    controller.setupFileSystemSync(engine.path());
    controller.setupContactsSync(contacts.path());

    for (const ChainCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Removed so that runs() counts this case alone. The engine's log stays, which lets the
        // check after the loop compare its runs with the number of cases.
        QFile::remove(contacts.path() + ".log");
        setPermission(m_folder, c.permission);
        // Set anew for each case, because a refused permission switches the setting off and the
        // undecided case after it needs it on again.
        m_config->setIsContactsSyncEnabled(c.contactsEnabled);
        // A child process gets its environment when it is started, so the codes have to be in
        // place before startRefresh.
        qputenv("ENGINE_EXIT", QByteArray::number(c.engineExit));
        qputenv("CONTACTS_EXIT", QByteArray::number(c.contactsExit));

        Recorder recorder(controller);
        controller.startRefresh();
        ASSERT_TRUE(recorder.waitForEnd());
        EXPECT_EQ(recorder.events, QStringList({"started", c.expected}));
        EXPECT_EQ(contacts.runs().size(), c.contactsRan ? 1 : 0);
        // Wrapped in a QByteArray to compare the text; two plain char pointers would be compared
        // by address.
        if (QByteArray(c.permission) != "granted" && c.contactsEnabled)
            EXPECT_FALSE(m_config->isContactsSyncEnabled()) << "switched off for good";
        // A start is ignored while a refresh still counts as running, so the next case has to wait
        // for that state to end and not just for the final signal.
        ASSERT_TRUE(waitFor([&] { return !controller.isRefreshRunning(); }));
    }
    EXPECT_EQ(engine.runs().size(), int(std::size(cases)));
}

TEST_F(AppRefreshControllerTest, StartWhileRunningAndCancelWithNothingRunningDoNothing)
{
    FakeProgram engine(m_folder, "tray-sync", "ENGINE");
    AppRefreshController controller(*m_config);
    controller.setupFileSystemSync(engine.path());
    Recorder recorder(controller);

    // The recorder is already connected, so a "canceled" or "completed" caused by this call would
    // show in the list compared at the end.
    controller.cancelRefresh();
    // Keeps the engine alive for half a second, so that the second start and the isRefreshRunning
    // check meet a running refresh.
    qputenv("ENGINE_DELAY", "0.5");
    qputenv("ENGINE_EXIT", "1");
    controller.startRefresh();
    controller.startRefresh();
    EXPECT_TRUE(controller.isRefreshRunning());
    ASSERT_TRUE(recorder.waitForEnd());
    qunsetenv("ENGINE_DELAY");
    EXPECT_EQ(recorder.events, QStringList({"started", "completed 1"}));
    EXPECT_EQ(engine.runs(), QStringList({"--refresh"}));
}

TEST_F(AppRefreshControllerTest, MissingOrSignalledEngineAbortsTheRefresh)
{
    {
        AppRefreshController controller(*m_config);
        controller.setupFileSystemSync(m_folder.path() + "/absent-sync");
        Recorder recorder(controller);
        controller.startRefresh();
        // There is no child process to wait for, so one pass of the event loop is enough to
        // deliver a queued signal. The refresh never began, hence "aborted" without a "started"
        // before it.
        QCoreApplication::processEvents();
        EXPECT_EQ(recorder.events, QStringList({"aborted"}));
    }
    {
        FakeProgram engine(m_folder, "tray-sync", "ENGINE");
        AppRefreshController controller(*m_config);
        controller.setupFileSystemSync(engine.path());
        Recorder recorder(controller);
        // The negative value stands for an end by signal instead of an exit code. The engine did
        // start this time, so "started" comes before the abort.
        qputenv("ENGINE_EXIT", "-11");
        controller.startRefresh();
        ASSERT_TRUE(recorder.waitForEnd());
        qunsetenv("ENGINE_EXIT");
        EXPECT_EQ(recorder.events, QStringList({"started", "aborted"})) << "a crash is never status 0";
    }
}

// The real engine against the test server, with the tray's listener and message reader.
class AppRefreshControllerEngineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A HOME of its own, so that each test's engine starts from a new configuration.
        ASSERT_TRUE(m_home.isValid() && m_root.isValid());
        // The environment comes first: the brand, the login tool and the engine all look up their
        // folders after this point, and the child processes inherit it.
        const QByteArray home = m_home.path().toUtf8();
        qputenv("HOME", home);
        qputenv("XDG_CONFIG_HOME", home + "/.config");
        qputenv("XDG_RUNTIME_DIR", home);
        m_brand = loadBrand(stage + "/PlugIns/brand");
        ASSERT_NE(m_brand, nullptr);
        ASSERT_TRUE(m_server.start());
        ASSERT_NE(m_server.addAccount("alice", "secret"), 0);
        // The address is known once the server has started, so this cannot move up to the other
        // variables.
        qputenv("TESTAPP_BRAND_SERVER_URL", QByteArray::fromStdString(m_server.baseUrl()));

        QProcess login;
        // Puts the tool's error output into readAll(), so that the message of a failed login shows
        // it.
        login.setProcessChannelMode(QProcess::MergedChannels);
        login.start(stage + "/bin/devlogin", {"--server", QString::fromStdString(m_server.baseUrl()), "--user", "alice",
                                             "--password", "secret", "--root", m_root.path()});
        // Blocks this thread without running its event loop; the test server has to answer the
        // login from another thread. The login must be over before the configuration is opened
        // below.
        ASSERT_TRUE(login.waitForFinished(runDeadlineMs));
        ASSERT_EQ(login.exitCode(), 0) << login.readAll().toStdString();

        m_config = ClientConfig::getInstance(AppConfig::getAppContext(m_brand), AppConfig::getAuthType(m_brand));
        ASSERT_NE(m_config, nullptr);
        ASSERT_TRUE(m_config->setUpUser("alice"));

        // Has to come before the listener starts, as the socket's folder is what lets the engine
        // find it.
        LocalSocketFolderLinux::setFolder(AppConfig::getLocalSocketFolder(*m_brand));
        auto handler = std::make_unique<SyncEngineJsonMessageHandler>();
        // The connections are made while the handler is still at hand, since it is moved into the
        // listener below. The context object as receiver ends them when the fixture goes.
        QObject::connect(handler.get(), &SyncEngineJsonMessageHandler::syncStatusChanged, &m_context,
                         [this](const QJsonObject &body) { m_messages << QString("status %1").arg(SyncStatus(body).getStatus()); });
        QObject::connect(handler.get(), &SyncEngineJsonMessageHandler::historyEventReceived, &m_context,
                         [this](const QString &) { m_messages << "history"; });
        QObject::connect(handler.get(), &SyncEngineJsonMessageHandler::transportStatusChanged, &m_context,
                         [this](const QJsonObject &) { m_messages << "transport"; });
        m_listener = std::make_unique<QLocalServerNotificationsListener>(
            AppConfig::getSyncNotificationServiceName(*m_brand), std::move(handler));
        ASSERT_TRUE(m_listener->start());
    }
    void TearDown() override
    {
        // Goes first, so that no message is handled while the rest of the fixture is taken down.
        m_listener.reset();
        delete m_config;
        qunsetenv("TESTAPP_BRAND_SERVER_URL");
    }

    QTemporaryDir m_home;
    QTemporaryDir m_root;
    BrandingInterface *m_brand = nullptr;
    testserver::TestServer m_server;
    ClientConfig *m_config = nullptr;
    QObject m_context;
    QStringList m_messages;
    std::unique_ptr<QLocalServerNotificationsListener> m_listener;
};

TEST_F(AppRefreshControllerEngineTest, RefreshRunsTheEngineAndReadsItsMessages)
{
    // Gives the first sync a file to transfer, without which there would be no reason for the
    // history and transport messages expected below.
    QFile file(m_root.path() + "/hello.txt");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("hello from the tray test");
    file.close();
    // Contacts sync on but not available here: switched off after the run, and the engine's
    // last sync time, saved by the engine, survives that save.
    QTemporaryDir permission;
    setPermission(permission, "refused");
    m_config->setIsContactsSyncEnabled(true);
    // The engine is a process of its own and sees what is on disk, not the object in this test.
    ASSERT_TRUE(m_config->save());
    ASSERT_EQ(m_config->getLastFsSyncTime(), 0);

    AppRefreshController controller(*m_config);
    controller.setupFileSystemSync(stage + "/bin/syncclient-sync");
    Recorder recorder(controller);
    controller.startRefresh();
    ASSERT_TRUE(recorder.waitForEnd());

    EXPECT_EQ(recorder.events, QStringList({"started", "completed 1"}));
    // The first sync's own statuses, its history and transfer messages, in the order written.
    ASSERT_TRUE(waitFor([&] { return m_messages.contains("status 16"); }));
    EXPECT_EQ(m_messages.first(), "status 15");
    EXPECT_EQ(m_messages.last(), "status 16");
    EXPECT_TRUE(m_messages.contains("history"));
    EXPECT_TRUE(m_messages.contains("transport"));

    // Reads the file again: the last sync time was written by the engine's process, and the object
    // here would otherwise show its own older values.
    ASSERT_TRUE(m_config->read());
    EXPECT_FALSE(m_config->isContactsSyncEnabled());
    EXPECT_GT(m_config->getLastFsSyncTime(), 0) << "the engine's last sync time was overwritten";
    ContactsPermissionLinux::setFolder({});
}

TEST_F(AppRefreshControllerEngineTest, CancelEndsARunningRefreshAsCancelled)
{
    // The engine waits in its change-feed request while the cancel reaches it.
    m_server.faults().stallNext({{"/sapi/profile/changes", ""}, 1, 5.0});
    AppRefreshController controller(*m_config);
    controller.setupFileSystemSync(stage + "/bin/syncclient-sync");
    Recorder recorder(controller);
    controller.startRefresh();
    // Ends when the request is held or when the refresh is over too soon. In the second case the
    // assertion below fails at once and shows the events, instead of the test running into the
    // deadline.
    ASSERT_TRUE(waitFor([&] { return m_server.faults().stalledRequests() > 0 || !recorder.events.isEmpty() && recorder.events.last() != "started"; }, runDeadlineMs));
    ASSERT_EQ(recorder.events, QStringList({"started"}));
    controller.cancelRefresh();
    ASSERT_TRUE(recorder.waitForEnd());
    // The engine reports the cancel through its exit code, so the refresh ends as completed with
    // 11, the code of the cancelled case in the table above.
    EXPECT_EQ(recorder.events, QStringList({"started", "completed 11"}));
}

} // namespace
