/*
 * Starts the engine binary as a child process and checks what shows from outside: exit code, log
 * lines and the status frames sent over a local socket. The fixture redirects the home,
 * configuration and runtime folders through environment variables that the child inherits, so test
 * and engine work on the same account, lock and socket. A test writes the account state first,
 * then starts the engine, and may hold its refresh at a local test server while a second engine
 * sends a cancel. The last test does without the fixture and runs a refresh through SyncScenario.
 */
#include "app/common/AppConfig.h"
#include "app/common/BrandLoader.h"
#include "app/common/LocalSocketFolderLinux.h"
#include "common/client/ClientConfig.h"
#include "common/event/SyncStatusEvent.h"
#include "support/SyncScenario.h"
#include "support/WaitFor.h"
#include "tools/testserver/TestServer.h"

#include "sync/SyncEngineConfigurationCompat.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

// The staged engine started as a real process, with the sample brand beside it and a HOME of
// its own per test.
namespace {

// SYNC_BUILD_DIR has to be a string literal, as the compiler joins it to the path that follows.
const QString enginePath = QStringLiteral(SYNC_BUILD_DIR "/stage/bin/syncclient-sync");
const QString brandFolder = QStringLiteral(SYNC_BUILD_DIR "/stage/PlugIns/brand");
const std::string appContext = "Corvane Labs/Test App";
// Bounds each single wait, not a whole test. It is also the length of the stall in
// heldRefreshEnvironment.
const int processDeadlineMs = 30000;

// Each value after None builds on the one before it: a saved configuration, then a user logged in,
// then a root folder with the extension lists. prepareAccount turns the value into files.
enum class Account { None, LoggedOut, LoggedInNoRoot, LoggedIn };

class SyncEngineProcessTest : public ::testing::Test
{
protected:
    // The variables are set before the brand and AppConfig are used, so that paths worked out in
    // this process fall inside the temporary home as they do for the engine.
    void SetUp() override
    {
        ASSERT_TRUE(m_home.isValid());
        const QByteArray home = m_home.path().toUtf8();
        setenv("HOME", home.constData(), 1);
        setenv("XDG_CONFIG_HOME", (home + "/.config").constData(), 1);
        const QByteArray runtime = home + "/run";
        ASSERT_TRUE(QDir().mkpath(QString::fromUtf8(runtime)));
        // A runtime folder must be accessible to its owner alone, and mkpath by itself leaves the
        // mode to the umask.
        QFile::setPermissions(QString::fromUtf8(runtime),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        setenv("XDG_RUNTIME_DIR", runtime.constData(), 1);
        ASSERT_TRUE(QFile::exists(enginePath)) << enginePath.toStdString();

        m_brand = loadBrand(brandFolder);
        ASSERT_NE(m_brand, nullptr);
        // The tests ask socketPath for the engine's and the tray's sockets, so the folder has to
        // be set in this process too.
        LocalSocketFolderLinux::setFolder(AppConfig::getLocalSocketFolder(*m_brand));
    }

    // An ASSERT that fails in here returns from this helper only; the test is marked as failed but
    // its body goes on.
    void prepareAccount(Account account)
    {
        // Nothing is written for None: the engine then meets a home without any configuration.
        if (account == Account::None)
            return;
        std::unique_ptr<ClientConfig> config(ClientConfig::getInstance(appContext, "sapi"));
        ASSERT_NE(config, nullptr);
        if (account != Account::LoggedOut) {
            ASSERT_TRUE(config->setUpUser("alice"));
            config->setLoggedInFlag(true);
            if (account == Account::LoggedIn) {
                ASSERT_TRUE(config->setRootFolderPath(m_root.path().toStdString()));
                // What the tray's first poll of the server leaves behind.
                ASSERT_TRUE(config->setPictureExtensions(SyncEngineConfigurationCompat::getPictureExtensions()));
                ASSERT_TRUE(config->setVideoExtensions(SyncEngineConfigurationCompat::getVideoExtensions()));
                ASSERT_TRUE(config->setAudioExtensions(SyncEngineConfigurationCompat::getAudioExtensions()));
            }
        }
        ASSERT_TRUE(config->save());
    }

    QProcessEnvironment engineEnvironment(const std::string &serverUrl = "http://127.0.0.1:9") const
    {
        // Reads the environment as it is now, so the folders SetUp put there with setenv are
        // passed on to the engine.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Nothing the engine might ask leaves the machine.
        env.insert("TESTAPP_BRAND_SERVER_URL", QString::fromStdString(serverUrl));
        return env;
    }

    // An engine whose refresh is held in its first request to a slow server until the test lets
    // it go: the refresh is then running, and cancellable, for as long as the test needs. Every
    // answer is a server error, which the refresh's account checks go on from.
    QProcessEnvironment heldRefreshEnvironment()
    {
        // EXPECT is used instead of ASSERT because a function that returns a value cannot contain
        // ASSERT. The server starts first, as its base URL is needed below. Call this after
        // prepareAccount: it loads the saved account, changes the URL and saves it again.
        EXPECT_TRUE(m_server.start());
        std::unique_ptr<ClientConfig> config(ClientConfig::getInstance(appContext, "sapi"));
        EXPECT_NE(config, nullptr);
        if (config) {
            config->setSyncURL(m_server.baseUrl());
            EXPECT_TRUE(config->save());
        }
        testserver::FaultInjector::StallRule stall;
        stall.match.path = "*";
        // 30000 / 1000.0 gives 30 seconds, the same as the deadline of one wait. releaseRefresh
        // normally ends the stall long before.
        stall.seconds = processDeadlineMs / 1000.0;
        m_server.faults().stallNext(stall);
        testserver::FaultInjector::FailRule failure;
        failure.match.path = "*";
        failure.count = 1000;
        failure.httpStatus = 500;
        m_server.faults().failNext(failure);
        return engineEnvironment(m_server.baseUrl());
    }
    // Turns true only when a request has reached the server, which proves that the engine is past
    // its startup checks and inside the refresh.
    bool refreshHeld() { return m_server.faults().stalledRequests() > 0; }
    void releaseRefresh() { m_server.faults().interrupt(); }

    void start(QProcess &process, const QStringList &args, const QProcessEnvironment &env)
    {
        process.setProcessEnvironment(env);
        // The engine's output goes straight to the test's own, so there is nothing to read from
        // the process afterwards.
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.start(enginePath, args);
        // Started means that the process exists, not that it listens or refreshes yet; callers
        // wait for a sign of that themselves.
        ASSERT_TRUE(process.waitForStarted(processDeadlineMs));
    }

    // Runs the engine to its end, keeping this thread's event loop going meanwhile.
    int run(const QStringList &args)
    {
        QProcess process;
        start(process, args, engineEnvironment());
        // A blocking waitForFinished would keep a QLocalServer on this thread from accepting the
        // engine's connection and reading its frames.
        EXPECT_TRUE(waitFor([&] { return process.state() == QProcess::NotRunning; }, processDeadlineMs));
        // The exit code has a meaning only after a normal exit, not after a crash.
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        return process.exitCode();
    }

    std::string log() const
    {
        QFile file(QString::fromStdString(AppConfig::getLogsFolder(m_brand) + "synclog.txt"));
        // A missing file reads as an empty log. A check that some text is absent therefore holds
        // without any log, and says more beside a check for a line that must be there.
        if (!file.open(QIODevice::ReadOnly))
            return std::string();
        return file.readAll().toStdString();
    }
    bool logHas(const std::string &text) const { return log().find(text) != std::string::npos; }

    testserver::TestServer m_server;
    QTemporaryDir m_home{QDir::tempPath() + "/engine-home-XXXXXX"};
    QTemporaryDir m_root{QDir::tempPath() + "/engine-root-XXXXXX"};
    BrandingInterface *m_brand = nullptr;
};

struct RefusedRun
{
    const char *name;
    Account account;
    QStringList args;
    int exitCode;
    const char *logLine; // empty: the run ends without a line of its own
};

TEST_F(SyncEngineProcessTest, RunsThatDoNotRefreshEndWithTheirStatusAndReason)
{
    // The login check comes before the one for a refresh option: "--verbose" alone ends with 7
    // when logged out but with 1 when logged in.
    const RefusedRun cases[] = {
        {"no arguments", Account::None, {}, 2, "[INFO] No arguments specified for refresh: exiting..."},
        {"no configuration yet", Account::None, {"--refresh"}, 7,
         "[ERROR] user is currently set as logged out: interrupting sync"},
        {"logged out", Account::LoggedOut, {"--refresh"}, 7,
         "[ERROR] user is currently set as logged out: interrupting sync"},
        {"logged out, no refresh option", Account::LoggedOut, {"--verbose"}, 7,
         "[ERROR] user is currently set as logged out: interrupting sync"},
        {"no refresh option", Account::LoggedIn, {"--verbose"}, 1, ""},
        {"short refresh option, no root folder", Account::LoggedInNoRoot, {"-r"}, 2,
         "[ERROR] main: Root folder path in unset: cannot start refresh"},
        {"option without its argument", Account::LoggedIn, {"-u"}, 2, "[ERROR] Error parsing options: "},
        {"unknown option", Account::LoggedIn, {"--refresh", "--bogus"}, 2,
         "[ERROR] Error parsing options: unrecognized option \"--bogus\""},
        {"cancel with no engine running", Account::LoggedIn, {"--cancel"}, 2,
         "[ERROR] Error parsing options: unrecognized option \"--cancel\""},
    };
    for (const RefusedRun &c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one home, so the account left by the previous case has to go before the
        // next is prepared.
        QDir(QString::fromStdString(AppConfig::getConfigFolder(m_brand))).removeRecursively();
        prepareAccount(c.account);

        EXPECT_EQ(run(c.args), c.exitCode);

        const std::string text = log();
        // This line is expected even from runs that stop at once, so it also shows that the log
        // was written.
        EXPECT_NE(text.find("Test App-sync " + m_brand->getVersion().toStdString() + " (dev)"), std::string::npos);
        if (*c.logLine)
            EXPECT_NE(text.find(c.logLine), std::string::npos) << text;
        // None of these reaches the refresh.
        EXPECT_EQ(text.find("Refresh ended with status"), std::string::npos) << text;
    }
}

// The result of the refresh itself is left open, as no server is set up for it. What must agree is
// the exit code, the status in the last frame and the status named in the log.
TEST_F(SyncEngineProcessTest, RefreshRunExitsWithTheStatusItReportedToTheTray)
{
    prepareAccount(Account::LoggedIn);
    QLocalServer tray;
    tray.setSocketOptions(QLocalServer::UserAccessOption);
    const std::string traySocket =
        LocalSocketFolderLinux::socketPath(AppConfig::getSyncNotificationServiceName(*m_brand));
    ASSERT_FALSE(traySocket.empty());
    // Listening has to begin before the engine starts, or it would find no tray to report to.
    ASSERT_TRUE(tray.listen(QString::fromStdString(traySocket))) << tray.errorString().toStdString();

    QByteArray received;
    // The server is the parent of the sockets it hands out. Declared after it, this vector is
    // destroyed first and deletes them while the server still exists; the other order would delete
    // them twice.
    std::vector<std::unique_ptr<QLocalSocket>> connections;
    QObject::connect(&tray, &QLocalServer::newConnection, [&] {
        // One signal may stand for several waiting connections, so they are taken until none is
        // left.
        while (QLocalSocket *socket = tray.nextPendingConnection()) {
            QObject::connect(socket, &QLocalSocket::readyRead, [&received, socket] { received += socket->readAll(); });
            connections.emplace_back(socket);
        }
    });

    const int exitCode = run({"--refresh"});
    // Everything the engine wrote is read once its end of the connection has closed.
    ASSERT_TRUE(waitFor([&] {
        for (const auto &socket : connections)
            if (socket->state() != QLocalSocket::UnconnectedState)
                return false;
        // With no connection yet the loop above finds nothing open, so an empty list must count as
        // not done.
        return !connections.empty();
    }));
    // Picks up bytes that arrived with the close and that no readyRead handler has taken.
    for (const auto &socket : connections)
        received += socket->readAll();
    ASSERT_TRUE(received.endsWith('\0'));

    // Every frame is one JSON object ended by NUL; the last carries the run's final status.
    QList<QByteArray> frames = received.split('\0');
    // Splitting "a\0b\0" gives "a", "b" and an empty piece after the last NUL; that piece is no
    // frame.
    frames.removeLast();
    ASSERT_FALSE(frames.isEmpty());
    for (const QByteArray &frame : frames)
        EXPECT_TRUE(QJsonDocument::fromJson(frame).isObject()) << frame.toStdString();
    const QJsonObject last = QJsonDocument::fromJson(frames.last()).object();
    EXPECT_EQ(last.value("x-category").toString(), "SYNC_PROCESS_STATUS");
    // A missing status becomes -1, which no exit code of a normally ended process equals.
    EXPECT_EQ(last.value("x-body").toObject().value("status").toInt(-1), exitCode);

    const auto status = static_cast<Corvane::SyncStatusEvent::Status>(exitCode);
    EXPECT_TRUE(logHas("Refresh ended with status " + Corvane::SyncStatusEvent::statusCodeToString(status))) << log();
}

TEST_F(SyncEngineProcessTest, CancelFromSecondEngineEndsTheRunningRefreshAsCancelled)
{
    prepareAccount(Account::LoggedIn);
    QProcess running;
    start(running, {"--refresh"}, heldRefreshEnvironment());
    ASSERT_TRUE(waitFor([&] { return refreshHeld(); }, processDeadlineMs)) << log();

    // The refresh is still held here, so the cancel is sure to find it running. Released first, it
    // could end by itself before the cancel arrives. An exit code of 1 is the delivered cancel,
    // against 2 when none could be delivered.
    EXPECT_EQ(run({"--verbose", "--cancel"}), 1);
    releaseRefresh();

    ASSERT_TRUE(waitFor([&] { return running.state() == QProcess::NotRunning; }, processDeadlineMs));
    EXPECT_EQ(running.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(running.exitCode(), Corvane::SyncStatusEvent::Cancelled);
    const std::string text = log();
    EXPECT_NE(text.find("[INFO] Sending cancel refresh message"), std::string::npos) << text;
    EXPECT_NE(text.find("[INFO] Cancel request received: setting sync process abort flag"), std::string::npos) << text;
    EXPECT_NE(text.find("Refresh ended with status Cancelled"), std::string::npos) << text;

    // The engine gave its lock and socket up: the next cancel finds none running.
    EXPECT_EQ(run({"--cancel"}), 2);
}

// A refresh that started while the lock was held for a moment (by a cancel run, say) takes it once
// it is free, and can then be cancelled.
TEST_F(SyncEngineProcessTest, RefreshThatMissedTheLockCanStillBeCancelled)
{
    prepareAccount(Account::LoggedIn);
    const std::string service = AppConfig::getSingleApplicationServiceName(*m_brand) + "-sync";
    // The name has to match the engine's own lock file, or the two would not compete. The pointer
    // allows the lock to be given up in the middle of the test.
    auto moment = std::make_unique<QLockFile>(QString::fromStdString(AppConfig::getConfigFolder(m_brand) + "/" + service + ".lock"));
    ASSERT_TRUE(moment->tryLock(0));

    QProcess running;
    start(running, {"--refresh"}, heldRefreshEnvironment());
    ASSERT_TRUE(waitFor([&] { return refreshHeld(); }, processDeadlineMs)) << log();
    // Given up only now that the refresh is known to run, so the engine certainly started while
    // the lock was taken.
    moment.reset();

    // Once the engine listens, a cancel reaches it.
    const std::string socket = LocalSocketFolderLinux::socketPath(service);
    ASSERT_FALSE(socket.empty());
    // A listening QLocalServer has a socket file on disk, so its appearance shows that the engine
    // has taken the freed lock and can be reached.
    EXPECT_TRUE(waitFor([&] { return QFile::exists(QString::fromStdString(socket)); }, processDeadlineMs));
    EXPECT_EQ(run({"--cancel"}), 1);
    releaseRefresh();
    ASSERT_TRUE(waitFor([&] { return running.state() == QProcess::NotRunning; }, processDeadlineMs));
    EXPECT_EQ(running.exitCode(), Corvane::SyncStatusEvent::Cancelled);
}

TEST_F(SyncEngineProcessTest, CancelThatCannotReachTheLockHolderEndsWithGenericError)
{
    prepareAccount(Account::LoggedIn);
    // A lock holder that never listens.
    const QString service = QString::fromStdString(AppConfig::getSingleApplicationServiceName(*m_brand) + "-sync");
    QLockFile lock(QString::fromStdString(AppConfig::getConfigFolder(m_brand)) + "/" + service + ".lock");
    ASSERT_TRUE(lock.tryLock(0));

    // A cancel with no engine running ends with 2 as well; the log line checked next tells the two
    // cases apart.
    EXPECT_EQ(run({"--cancel"}), 2);
    EXPECT_TRUE(logHas("[ERROR] Unable to connect to running app")) << log();
    EXPECT_FALSE(logHas("Server account name")) << log();
}

TEST_F(SyncEngineProcessTest, RefreshRunsAlongsideAnotherEngineHoldingTheLock)
{
    prepareAccount(Account::LoggedIn);
    const QString service = QString::fromStdString(AppConfig::getSingleApplicationServiceName(*m_brand) + "-sync");
    QLockFile lock(QString::fromStdString(AppConfig::getConfigFolder(m_brand)) + "/" + service + ".lock");
    ASSERT_TRUE(lock.tryLock(0));

    // The lock stays held for the whole run, so the final status line shows that a refresh does
    // not depend on getting it.
    const int exitCode = run({"--refresh"});
    const auto status = static_cast<Corvane::SyncStatusEvent::Status>(exitCode);
    EXPECT_TRUE(logHas("Refresh ended with status " + Corvane::SyncStatusEvent::statusCodeToString(status))) << log();
}

} // namespace

// The engine run by hand, with no tray application listening for its progress, is the
// command-line case, not a failure: a healthy refresh logs no error for the tray's absence, nor a
// word of another platform's services.
TEST(EngineRunByHandTest, AHealthyRefreshWithNoTrayListeningLogsNoError)
{
    SyncScenario scenario;
    SyncScenario::Device *device = scenario.addDevice("A");
    ASSERT_NE(device, nullptr);
    // One file for each direction, so that the refresh has both an upload and a download to do and
    // its log covers real work.
    device->write("Docs/hello.txt", "hello");
    scenario.serverWrite("from-s.txt", "written elsewhere");
    ASSERT_TRUE(isSuccess(scenario.refresh(*device))) << device->log();
    EXPECT_EQ(device->read("from-s.txt"), "written elsewhere");
    const QString log = QString::fromStdString(device->log());
    // The offending lines are collected rather than counted, so that a failure prints them.
    QStringList errors;
    for (const QString &line : log.split('\n'))
        if (line.contains("[ERROR]"))
            errors << line;
    EXPECT_EQ(errors.join('\n').toStdString(), "");
    EXPECT_FALSE(log.contains("mach port", Qt::CaseInsensitive)) << log.toStdString();
}
