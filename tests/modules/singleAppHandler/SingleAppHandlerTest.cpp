/*
 * Checks that one guard holds the lock of a service name and that requests from other instances
 * reach it as signals. The other instances are either further guards in this process or child
 * processes: Instance starts this same executable with a filter for one helper case, hands over
 * folders and request in environment variables, and reads back exit code and output. Signals
 * arrive through the event loop, so tests wait with waitFor instead of blocking, and a SignalLog
 * has to exist before the request it should record is sent.
 */
#include "modules/singleAppHandler/SingleAppHandler.h"

#include "app/common/LocalSocketFolderLinux.h"
#include "modules/singleAppHandler/ToolsActionNotification.h"
#include "modules/singleAppHandler/ToolsActionNotificationsClient.h"

#include "support/LogCapture.h"
#include "support/TestFiles.h"
#include "support/WaitFor.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QLockFile>
#include <QProcess>
#include <QProcessEnvironment>

#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Written by Instance and read by the helper cases, which run in another process and share no
// variables with the test. A missing lock folder tells a helper that it was not started by
// Instance.
const char *const lockFolderVariable = "SYNC_SINGLEAPP_LOCK_FOLDER";
const char *const socketFolderVariable = "SYNC_SINGLEAPP_SOCKET_FOLDER";
const char *const requestVariable = "SYNC_SINGLEAPP_REQUEST";
// Both sides must use the same name: with ".lock" added it names the lock file, and the socket
// path is derived from it too.
const QString serviceName = QStringLiteral("Corvane Labs-TestApp-SingleApplication-sync");

// Every signal of a guard, in the order received.
class SignalLog
{
public:
    explicit SignalLog(SingleAppHandler &guard)
    {
        // Connected for the life of this log only.
        QObject::connect(&guard, &SingleAppHandler::cancelRefreshReceived, &m_context,
                         [this] { m_names.push_back("cancel"); });
        QObject::connect(&guard, &SingleAppHandler::closeRunningAppReceived, &m_context,
                         [this] { m_names.push_back("close"); });
        QObject::connect(&guard, &SingleAppHandler::newAppInstanceReceived, &m_context,
                         [this] { m_names.push_back("new"); });
    }
    const std::vector<std::string> &names() const { return m_names; }

private:
    // The receiver of the connections. When it is destroyed Qt drops them, so a guard that
    // outlives the log does not call a lambda whose log is gone.
    QObject m_context;
    std::vector<std::string> m_names;
};

// Another instance of the program: this test executable running one of the helper cases below.
class Instance
{
public:
    // Starts the child and returns without waiting for it. The helper name must match a case of
    // SingleAppHandlerInstance without its DISABLED_ prefix; the second argument is needed because
    // gtest otherwise leaves such cases out even when the filter names them.
    Instance(const QString &helper, const QString &lockFolder, const QString &request = QString())
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(lockFolderVariable, lockFolder);
        // Passed on as it is, so that the child meets this process in the same folder instead of
        // choosing one for itself.
        environment.insert(socketFolderVariable, QString::fromStdString(LocalSocketFolderLinux::getFolder()));
        environment.insert(requestVariable, request);
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(QCoreApplication::applicationFilePath(),
                        {"--gtest_filter=SingleAppHandlerInstance.DISABLED_" + helper, "--gtest_also_run_disabled_tests"});
    }
    // A helper that holds the lock waits for up to a minute, so a test that ends early kills it
    // here rather than leave the lock held for the next test.
    ~Instance()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }

    // Serves this process's events meanwhile: the instance may be talking to it.
    bool waitForOutput(const QByteArray &text)
    {
        // Output is gathered across reads because a text can arrive in pieces: "hold" followed by
        // "ing:yes" still matches.
        return waitFor([&] {
            m_output += m_process.readAll();
            return m_output.contains(text);
        });
    }
    bool waitForEnd()
    {
        const bool ended = waitFor([&] { return m_process.state() == QProcess::NotRunning; });
        // Picks up what the child wrote between the last read and its end, which includes the
        // summary that passed() looks for.
        m_output += m_process.readAll();
        return ended;
    }
    // Call it after waitForEnd(). The exit code alone is not enough: gtest also returns 0 when a
    // case was skipped or the filter matched nothing, and only a case that really ran and passed
    // gives the "1 test" summary.
    bool passed() const
    {
        return m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0
            && m_output.contains("[  PASSED  ] 1 test");
    }
    void crash()
    {
        ::kill(pid_t(m_process.processId()), SIGKILL);
        // SIGKILL cannot be caught, so no destructor of the child runs and its files stay. Waiting
        // also reaps the child, so that its process id does not linger as a zombie.
        m_process.waitForFinished();
    }
    std::string output() const { return m_output.toStdString(); }

private:
    QProcess m_process;
    QByteArray m_output;
};

// Gives each test the lock folder and socket folder its guards share, along with the paths of the
// two files a guard leaves there. The files are kept between tests unless a guard removes them.
class SingleAppHandlerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_lockFolder = QString::fromUtf8(std::getenv("HOME")) + "/.config/Corvane Labs/Test App/";
        ASSERT_TRUE(QDir().mkpath(m_lockFolder));
        LocalSocketFolderLinux::setFolder(LocalSocketFolderLinux::choosePrivateFolder(
            "Corvane Labs-TestApp", m_lockFolder.toStdString()));
        // The folder already ends in a slash, so the path has two in a row, which the file system
        // treats as one.
        m_lockPath = m_lockFolder.toStdString() + "/" + serviceName.toStdString() + ".lock";
        m_socketPath = LocalSocketFolderLinux::socketPath(serviceName.toStdString());
        ASSERT_FALSE(m_socketPath.empty());
    }

    QString m_lockFolder;
    std::string m_lockPath;
    std::string m_socketPath;
};

} // namespace

TEST_F(SingleAppHandlerTest, ASecondInstanceIsRefusedAndItsRequestReachesTheFirst)
{
    // Created first, so it gets the lock and the children started below are the ones refused.
    SingleAppHandler running(serviceName, m_lockFolder);
    ASSERT_FALSE(running.isRunning());
    EXPECT_TRUE(TestFiles::exists(m_lockPath));

    const struct
    {
        const char *request;
        const char *signal;
    } cases[] = {{"cancel", "cancel"}, {"close", "close"}, {"new", "new"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.request);
        // A new log for each case, so the comparison sees one request's signal and not those of
        // earlier rounds.
        SignalLog received(running);
        Instance second("SecondInstance", m_lockFolder, c.request);
        // Must be a wait that serves events: the child talks to the guard living in this process,
        // which can only answer while the loop runs.
        ASSERT_TRUE(second.waitForEnd());
        EXPECT_TRUE(second.passed()) << second.output();
        // The child can end before its message has been handled here, so the signal gets its own
        // wait.
        EXPECT_TRUE(waitFor([&] { return !received.names().empty(); }));
        EXPECT_EQ(received.names(), std::vector<std::string>{c.signal});
    }
}

// Neither child is known to be first. The test accepts either as the holder and fails if both or
// neither report "holding:yes".
TEST_F(SingleAppHandlerTest, InstancesStartedTogetherFindExactlyOneRunning)
{
    Instance first("HoldAndWait", m_lockFolder);
    Instance second("HoldAndWait", m_lockFolder);
    ASSERT_TRUE(first.waitForOutput("holding:")) << first.output();
    ASSERT_TRUE(second.waitForOutput("holding:")) << second.output();
    const bool firstHolds = first.output().find("holding:yes") != std::string::npos;
    const bool secondHolds = second.output().find("holding:yes") != std::string::npos;
    // Unequal booleans mean exactly one holder: yes and no pass, yes and yes or no and no fail.
    EXPECT_NE(firstHolds, secondHolds) << first.output() << second.output();
}

// A crashed instance leaves its lock file and socket file behind; the next one takes over both.
TEST_F(SingleAppHandlerTest, WhatACrashedInstanceLeftBehindDoesNotBlockTheNext)
{
    {
        Instance crashing("HoldAndWait", m_lockFolder);
        ASSERT_TRUE(crashing.waitForOutput("holding:yes")) << crashing.output();
        // The temporary guard shows that the lock is respected while its holder lives, and is gone
        // again before the crash.
        EXPECT_TRUE(SingleAppHandler(serviceName, m_lockFolder).isRunning());
        crashing.crash();
    }
    // Without these leftovers the part below would only repeat an ordinary start, so their absence
    // ends the test.
    ASSERT_TRUE(TestFiles::exists(m_lockPath));
    ASSERT_TRUE(TestFiles::exists(m_socketPath));

    {
        SingleAppHandler next(serviceName, m_lockFolder);
        ASSERT_FALSE(next.isRunning());
        SignalLog received(next);
        // A second guard in the same process is refused as well, so the lock tells guards apart
        // and not just processes.
        SingleAppHandler another(serviceName, m_lockFolder);
        EXPECT_TRUE(another.isRunning());
        EXPECT_TRUE(another.sendCancelRefresh());
        EXPECT_TRUE(waitFor([&] { return !received.names().empty(); }));
        EXPECT_EQ(received.names(), std::vector<std::string>{"cancel"});
    }
    // The instance that ends cleans up after itself.
    EXPECT_FALSE(TestFiles::exists(m_lockPath));
    EXPECT_FALSE(TestFiles::exists(m_socketPath));
}

// An instance that only carries a request never takes the lock, so it cannot keep the one
// starting meanwhile from becoming the running instance; it still finds a running one, and tells
// a lock left by a crashed instance from a held one.
TEST_F(SingleAppHandlerTest, AProbingInstanceNeverTakesTheLock)
{
    {
        // Kept alive while the next guard starts: the probe must neither create the lock file nor
        // stand in the way of a guard that wants the lock.
        SingleAppHandler probe(serviceName, m_lockFolder, SingleAppHandler::ProbeLock);
        EXPECT_FALSE(probe.isRunning());
        EXPECT_FALSE(TestFiles::exists(m_lockPath));
        SingleAppHandler starting(serviceName, m_lockFolder);
        EXPECT_FALSE(starting.isRunning());
    }

    Instance holder("HoldAndWait", m_lockFolder);
    ASSERT_TRUE(holder.waitForOutput("holding:yes")) << holder.output();
    {
        // Against a live holder the probe reports it and can still deliver a request, though it
        // owns nothing itself.
        SingleAppHandler probe(serviceName, m_lockFolder, SingleAppHandler::ProbeLock);
        EXPECT_TRUE(probe.isRunning());
        EXPECT_TRUE(probe.sendCancelRefresh());
    }
    holder.crash();
    ASSERT_TRUE(TestFiles::exists(m_lockPath));
    // The lock file now belongs to a dead process. The probe must report that nobody runs and
    // leave the file where it is.
    SingleAppHandler probe(serviceName, m_lockFolder, SingleAppHandler::ProbeLock);
    EXPECT_FALSE(probe.isRunning());
    EXPECT_TRUE(TestFiles::exists(m_lockPath));
}

// An instance that missed the lock because another held it takes it, and its requests, once it
// is free.
TEST_F(SingleAppHandlerTest, AnInstanceThatMissedTheLockTakesItOnceFree)
{
    // Held by pointer so that the child can be ended and released in the middle of the test.
    auto holder = std::make_unique<Instance>("HoldAndWait", m_lockFolder);
    ASSERT_TRUE(holder->waitForOutput("holding:yes")) << holder->output();
    SingleAppHandler waiting(serviceName, m_lockFolder, SingleAppHandler::TakeLockWhenFree);
    EXPECT_TRUE(waiting.isRunning());
    // Connected while the guard is still waiting, so it also records a request that arrives after
    // the guard has become the holder.
    SignalLog received(waiting);

    holder->crash();
    holder.reset();
    // The takeover happens while events are served: isRunning() turns from true to false in the
    // same object, without a new guard being made.
    ASSERT_TRUE(waitFor([&] { return !waiting.isRunning(); }));
    SingleAppHandler sender(serviceName, m_lockFolder, SingleAppHandler::ProbeLock);
    // From outside, the former waiter now looks like any running instance.
    ASSERT_TRUE(sender.isRunning());
    EXPECT_TRUE(sender.sendCancelRefresh());
    EXPECT_TRUE(waitFor([&] { return !received.names().empty(); }));
    // By its socket, and by the file it watched while it waited: once or twice.
    for (const std::string &name : received.names())
        EXPECT_EQ(name, "cancel");
}

// A cancel request reaches the holder by its socket and, before that, every instance still
// waiting for the lock.
TEST_F(SingleAppHandlerTest, ACancelRequestAlsoReachesTheInstancesWaitingForTheLock)
{
    // With the lock free, this mode takes it at once; only the second guard below ends up waiting.
    SingleAppHandler holder(serviceName, m_lockFolder, SingleAppHandler::TakeLockWhenFree);
    ASSERT_FALSE(holder.isRunning());
    SingleAppHandler waiting(serviceName, m_lockFolder, SingleAppHandler::TakeLockWhenFree);
    ASSERT_TRUE(waiting.isRunning());
    SignalLog toHolder(holder);
    SignalLog toWaiting(waiting);

    SingleAppHandler sender(serviceName, m_lockFolder, SingleAppHandler::ProbeLock);
    EXPECT_TRUE(sender.sendCancelRefresh());
    // The two guards are reached by different ways, so neither signal says that the other has
    // arrived yet.
    EXPECT_TRUE(waitFor([&] { return !toHolder.names().empty() && !toWaiting.names().empty(); }));
    EXPECT_EQ(toHolder.names(), std::vector<std::string>{"cancel"});
    EXPECT_EQ(toWaiting.names(), std::vector<std::string>{"cancel"});
    // A cancel request passes on a message and does not hand over the lock.
    EXPECT_TRUE(waiting.isRunning());
}

// A request that cannot be delivered must return false soon and leave an error in the log. A bare
// QLockFile plays the holder, as it takes the lock without opening a socket.
TEST_F(SingleAppHandlerTest, ARequestToAnInstanceThatDoesNotListenFails)
{
    // The lock is held, but nobody listens.
    QLockFile held(QString::fromStdString(m_lockPath));
    ASSERT_TRUE(held.tryLock());
    SingleAppHandler second(serviceName, m_lockFolder);
    ASSERT_TRUE(second.isRunning());
    LogCapture log;
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(second.sendCancelRefresh());
    // Bounds the wait for a connection: the caller must not hang on a holder that stays silent.
    EXPECT_LT(timer.elapsed(), 5000);
    EXPECT_TRUE(log.contains(el::Level::Info, "Sending cancel refresh message"));
    EXPECT_TRUE(log.contains(el::Level::Error, "Unable to connect to running app"));
}

namespace {

// Qt may call a message handler from any thread, so the lines are reached only under this mutex.
std::mutex s_debugMutex;
std::vector<std::string> s_debugLines;

// Replaces Qt's own output while installed: messages of any type are kept here and not printed.
void keepDebugOutput(QtMsgType, const QMessageLogContext &, const QString &message)
{
    std::lock_guard<std::mutex> lock(s_debugMutex);
    s_debugLines.push_back(message.toStdString());
}

// Counts lines and not occurrences, so a line that holds the text twice adds one.
int debugLinesContaining(const std::string &text)
{
    std::lock_guard<std::mutex> lock(s_debugMutex);
    int count = 0;
    for (const std::string &line : s_debugLines)
        count += line.find(text) != std::string::npos;
    return count;
}

} // namespace

// Sends good, wrong and broken frames over one connection. Only exact category names may raise a
// signal, and a bad frame must not stop the ones after it from being read.
TEST_F(SingleAppHandlerTest, RequestsAreRecognisedByTheirExactCategory)
{
    SingleAppHandler running(serviceName, m_lockFolder);
    ASSERT_FALSE(running.isRunning());
    SignalLog received(running);
    {
        // Only what this test sees.
        std::lock_guard<std::mutex> lock(s_debugMutex);
        s_debugLines.clear();
    }
    const QtMessageHandler previous = qInstallMessageHandler(keepDebugOutput);

    ToolsActionNotificationsClient client(serviceName.toStdString());
    ASSERT_TRUE(client.openConnection());
    // The first frame carries two objects and is expected to give "close" and then "cancel". The
    // lowercase category and the two malformed frames should give no signal, and the last one
    // gives "new".
    for (const char *frame : {
             R"({"x-category":"CLOSE_RUNNING_APP"}{"x-category":"CANCEL_REFRESH"})",
             R"({"x-category":"cancel_refresh"})",
             R"({not json})",
             R"({"x-category":"CANCEL_REFRESH")",
             R"({"x-category":"NEW_INSTANCE_IS_TRYING_TO_START"})",
         })
        EXPECT_TRUE(client.sendMessage(frame)) << frame;
    // At least three, so that a surplus signal ends the wait as well and is then caught by the
    // exact comparison below.
    EXPECT_TRUE(waitFor([&] { return received.names().size() >= 3; }));
    qInstallMessageHandler(previous);

    // The frames of one connection are read in order, so nothing else can come after "new".
    EXPECT_EQ(received.names(), (std::vector<std::string>{"close", "cancel", "new"}));
    EXPECT_EQ(debugLinesContaining("Received a message with wrong category"), 2);
    EXPECT_EQ(debugLinesContaining("Error while parsing"), 1);
}

// A request as a message value reaches the running instance as its category; an empty one is not
// sent.
TEST_F(SingleAppHandlerTest, ANotificationValueIsSentAsItsText)
{
    SingleAppHandler running(serviceName, m_lockFolder);
    ASSERT_FALSE(running.isRunning());
    SignalLog received(running);
    ToolsActionNotificationsClient client(serviceName.toStdString());
    ASSERT_TRUE(client.openConnection());
    EXPECT_EQ(CategoryNotification("CANCEL_REFRESH").toString(), R"({"x-category":"CANCEL_REFRESH"})");
    // Refused before anything is sent; the comparison at the end would show a signal if it had got
    // through.
    EXPECT_FALSE(client.sendMessage(CategoryNotification("")));
    EXPECT_TRUE(client.sendMessage(CategoryNotification("CANCEL_REFRESH")));
    EXPECT_TRUE(waitFor([&] { return received.names().size() >= 1; }));
    EXPECT_EQ(received.names(), std::vector<std::string>{"cancel"});
}

// Without a connection each call reports failure, and a failed read leaves the caller's string as
// it was. A separate folder and service name keep guards of other tests from answering.
TEST(ToolsActionNotificationsClientTest, NothingIsSentWithoutAListener)
{
    LocalSocketFolderLinux::setFolder(LocalSocketFolderLinux::choosePrivateFolder(
        "Org-App", std::string(std::getenv("HOME")) + "/.config/Org/App/"));
    ToolsActionNotificationsClient client("Nobody");
    EXPECT_FALSE(client.openConnection());
    EXPECT_FALSE(client.sendMessage("hello"));
    std::string reply = "unchanged";
    EXPECT_FALSE(client.readMessage(reply));
    EXPECT_EQ(reply, "unchanged");
}

// Helper cases: the other instances of the tests above, each run in a process of its own.
class SingleAppHandlerInstance : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Covers a run of the disabled cases by hand, where no parent has set the variables that
        // the lines below depend on.
        if (!std::getenv(lockFolderVariable))
            GTEST_SKIP() << "run by SingleAppHandlerTest only";
        LocalSocketFolderLinux::setFolder(std::getenv(socketFolderVariable));
    }
    QString lockFolder() const { return QString::fromUtf8(std::getenv(lockFolderVariable)); }
};

// Runs as the refused instance: it sends the one request named by its parent, and a failed
// expectation reaches the parent through the exit code and the output.
TEST_F(SingleAppHandlerInstance, DISABLED_SecondInstance)
{
    SingleAppHandler second(serviceName, lockFolder());
    ASSERT_TRUE(second.isRunning());
    // Instance sets this variable even when no request is given, so there is a string to read.
    // Values other than "cancel" and "close" count as a new instance.
    const std::string request = std::getenv(requestVariable);
    if (request == "cancel")
        EXPECT_TRUE(second.sendCancelRefresh());
    else if (request == "close")
        EXPECT_TRUE(second.sendCloseRunningApp());
    else
        EXPECT_TRUE(second.sendNewAppInstance());
}

// Plays an instance that stays up. The guard lives until the wait runs out or the parent kills the
// process, and its events are served meanwhile so that it can take requests.
TEST_F(SingleAppHandlerInstance, DISABLED_HoldAndWait)
{
    SingleAppHandler guard(serviceName, lockFolder());
    std::printf("holding:%s\n", guard.isRunning() ? "no" : "yes");
    // Output to a pipe is buffered, so without the flush the parent would not see the line it
    // waits for while this process sits in the wait.
    std::fflush(stdout);
    // Until the test ends this process.
    waitFor([] { return false; }, 60000);
}
