#include "common/event/SyncStatusEvent.h"
#include "support/QtPrinters.h"
#include "support/TestFiles.h"
#include "support/TrayProcessTest.h"
#include "support/WaitFor.h"
#include "tools/testserver/TestServer.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QProcess>
#include <QSize>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QUrl>
#include <QUrlQuery>

#include <memory>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <functional>
#include <iostream>
#include <vector>

// The staged syncclient as a person starts it: on an X display with a window manager and a tray
// host (scripts/with-display), a HOME of its own per test.
namespace {

const QString stage = TrayProcessTest::stageFolder();
const int deadlineMs = 30000;

class SyncClientProcessTest : public TrayProcessTest
{
protected:
    QProcess &start(const QStringList &arguments, const QString &program = stage + "/bin/syncclient")
    {
        return TrayProcessTest::start(program, arguments);
    }
    // Waits until no refresh runs and none has started for a while: the first refresh's own
    // downloads may ask for one more, after the gathering delay. A refresh that runs long on a
    // loaded machine is waited for to its end. False when refreshes go on.
    // The log of the application's current run, from its start: a run that ended on a quit
    // while its refresh still ran never logged that refresh's end.
    QString thisRun() const
    {
        const QString text = log();
        return text.mid(std::max(0, text.lastIndexOf(QString(56, '*'))));
    }
    bool settle()
    {
        const auto started = [&] { return thisRun().count("] Refresh started"); };
        const auto completed = [&] { return thisRun().count("Refresh completed with status: "); };
        for (int round = 0; round < 5; ++round) {
            if (!waitFor([&] { return completed() >= started(); }, 2 * deadlineMs))
                return false;
            const int seen = started();
            if (!waitFor([&] { return started() > seen; }, 8000))
                return true;
        }
        return false;
    }
    // A test server with the account "alice" (password "secret"), logged in here as the tray
    // leaves it, with the root folder given; the remote-change poll every `pollSeconds` when set.
    ::testing::AssertionResult serveAndLogIn(testserver::TestServer &server, const QString &root, int pollSeconds = 0)
    {
        if (!server.start())
            return ::testing::AssertionFailure() << "the test server did not start";
        if (server.addAccount("alice", "secret") == 0)
            return ::testing::AssertionFailure() << "no account";
        if (pollSeconds > 0)
            m_env.insert("TESTAPP_BRAND_POLL_INTERVAL", QString::number(pollSeconds));
        return logIn(QString::fromStdString(server.baseUrl()), "alice", "secret", root);
    }
    // The server side of the root-folder cases: "alice" holding Docs/report.txt and top.txt.
    ::testing::AssertionResult serveDocsAndTop(testserver::TestServer &server)
    {
        if (!server.start())
            return ::testing::AssertionFailure() << "the test server did not start";
        if (server.addAccount("alice", "secret") == 0)
            return ::testing::AssertionFailure() << "no account";
        const qint64 serverRoot = server.state().rootFolderId("alice");
        const qint64 docs = server.state().createFolder("alice", serverRoot, "Docs").id;
        if (!server.state().createFile("alice", docs, "report.txt", "numbers").ok()
            || !server.state().createFile("alice", serverRoot, "top.txt", "top").ok())
            return ::testing::AssertionFailure() << "the server's items were not made";
        return ::testing::AssertionSuccess();
    }
    static bool holdsDocsAndTop(const QString &root)
    {
        return QFile::exists(root + "/Docs/report.txt") && QFile::exists(root + "/top.txt");
    }
    // The client's first sync of Docs and top.txt into the root folder, then the client quit.
    ::testing::AssertionResult firstSyncThenQuit(const QString &root)
    {
        QProcess &client = start({});
        if (!waitFor([&] { return holdsDocsAndTop(root); }, 2 * deadlineMs))
            return ::testing::AssertionFailure() << "no first sync\n" << log().toStdString();
        if (!settle())
            return ::testing::AssertionFailure() << "refreshes go on\n" << log().toStdString();
        if (finish(start({"--uninstall"})) != 0 || finish(client) != 0)
            return ::testing::AssertionFailure() << "the client did not quit\n" << log().toStdString();
        return ::testing::AssertionSuccess();
    }
    // Nothing of Docs/report.txt and top.txt was deleted on the server.
    void expectServerKeepsDocsAndTop(testserver::TestServer &server) const
    {
        EXPECT_GT(server.state().findItem("alice", "/Docs/report.txt"), 0) << log().toStdString();
        EXPECT_GT(server.state().findItem("alice", "/Docs"), 0);
        EXPECT_GT(server.state().findItem("alice", "/top.txt"), 0);
    }
    QStringList errorLines() const
    {
        QStringList errors;
        for (const QString &line : log().split('\n'))
            if (line.contains("[ERROR]"))
                errors << line;
        return errors;
    }
    // Keys and text go to the window that has the focus, as a person's do (the test's display is
    // its own); a short pause between keys lets a window that opens on one take the next.
    void pressKeysHere(const QStringList &keys) const
    {
        xdotool(QStringList{"key", "--clearmodifiers", "--delay", "150"} + keys);
    }
    void typeTextHere(const QString &text) const { xdotool({"type", "--delay", "30", text}); }
    // The size of a window, empty when it is gone.
    QSize windowSize(const QString &window) const
    {
        QSize size;
        for (const QString &line : xdotool({"getwindowgeometry", "--shell", window}).split('\n')) {
            if (line.startsWith("WIDTH="))
                size.setWidth(line.mid(6).toInt());
            else if (line.startsWith("HEIGHT="))
                size.setHeight(line.mid(7).toInt());
        }
        return size;
    }
    // A viewable window of the process of that width; the tray icon is the one no wider than a
    // tray's slot.
    QString windowOfWidth(const QProcess &process, int minWidth, int maxWidth) const
    {
        const QString pid = QString::number(process.processId());
        for (const QString &window : xdotool({"search", "--all", "--onlyvisible", "--pid", pid, "--classname", "syncclient"})
                                         .split('\n', Qt::SkipEmptyParts)) {
            const int width = windowSize(window).width();
            if (width >= minWidth && width <= maxWidth)
                return window;
        }
        return QString();
    }
    // The balloons of the process that show now and were not seen before, each added to `seen`:
    // its viewable windows but the icon (no wider than a tray's slot) and the panel.
    QStringList newBalloons(const QProcess &process, QStringList &seen) const
    {
        QStringList balloons;
        const QString pid = QString::number(process.processId());
        for (const QString &window : xdotool({"search", "--all", "--onlyvisible", "--pid", pid, "--classname", "syncclient"})
                                         .split('\n', Qt::SkipEmptyParts)) {
            if (seen.contains(window))
                continue;
            const int width = windowSize(window).width();
            if (width > 32 && width != 380) {
                seen << window;
                balloons << window;
            }
        }
        return balloons;
    }
    // The panel as a click on the tray icon opens it; empty when it did not open.
    QString openPanel(const QProcess &client) const
    {
        const QString icon = windowOfWidth(client, 1, 32);
        if (icon.isEmpty())
            return QString();
        QString panel;
        xdotool({"mousemove", "--window", icon, "10", "10", "click", "1"});
        waitFor([&] { return !(panel = windowOfWidth(client, 380, 380)).isEmpty(); }, 3000);
        return panel;
    }
    // The settings window as a person opens it: a click on the tray icon shows the panel, a click
    // on its settings button the menu, whose second entry is the settings. A click or key that
    // came while a window still settled is lost: then the person starts again.
    ::testing::AssertionResult openSettings(QProcess &client, QString *settings)
    {
        const auto shown = [&] { return log().count("Showing settings dialog"); };
        const int before = shown();
        const bool opened = waitFor([&] {
            const QString panel = openPanel(client);
            if (panel.isEmpty())
                return false;
            // The settings button is the last of the panel's top row, at its right edge.
            xdotool({"mousemove", "--window", panel, "358", "18", "click", "1"});
            pressKeysHere({"Down", "Down", "Return"});
            return waitFor([&] { return shown() > before; }, 3000);
        }, 2 * deadlineMs);
        if (!opened)
            return ::testing::AssertionFailure() << "the settings never opened";
        if (log().contains("Sync disabled by user"))
            return ::testing::AssertionFailure() << "a key went to the wrong entry of the menu";
        if (!waitFor([&] { return !(*settings = windowOfWidth(client, 450, 450)).isEmpty(); }, deadlineMs))
            return ::testing::AssertionFailure() << "no settings window";
        // Shown and activated by the client itself; the window manager may still name the panel
        // that was closed as the active window, while the keys reach the settings.
        xdotool({"windowactivate", *settings});
        return ::testing::AssertionSuccess();
    }
    QString syncLog() const
    {
        QFile file(m_home.path() + "/.config/Corvane Labs/Test App/logs/synclog.txt");
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    // A copy of the staging tree whose engine is the stand-in that plays `script` (see
    // FakeEngine.cpp): the staged tray's own program, started from there.
    QString stageWithFakeEngine(const QString &script)
    {
        const QString copy = m_home.path() + "/stage";
        EXPECT_TRUE(QDir().mkpath(copy + "/bin"));
        EXPECT_TRUE(QFile::link(stage + "/PlugIns", copy + "/PlugIns"));
        EXPECT_TRUE(QFile::link(stage + "/Resources", copy + "/Resources"));
        // Linked, not copied: the program takes its folder from the path it was started by.
        const QString program = copy + "/bin/syncclient";
        if (::link(QFile::encodeName(stage + "/bin/syncclient").constData(), QFile::encodeName(program).constData()) != 0)
            EXPECT_TRUE(QFile::copy(stage + "/bin/syncclient", program));
        EXPECT_TRUE(QFile::copy(QStringLiteral(SYNC_BUILD_DIR "/testbin/fakeengine"), copy + "/bin/syncclient-sync"));
        m_env.insert("FAKE_ENGINE_SCRIPT", script);
        m_env.insert("FAKE_ENGINE_SOCKET", m_home.path() + "/Corvane Labs-TestApp/TestAppSync");
        return program;
    }
    // What the stand-in engine's next runs say: these messages, then this exit code.
    static void setEngineScript(const QString &script, const QStringList &messages, int exitCode)
    {
        ASSERT_TRUE(TestFiles::writeFile(script + ".new", (messages.join('\n') + "\nexit " + QString::number(exitCode)).toUtf8()));
        ASSERT_TRUE(::rename(QFile::encodeName(script + ".new").constData(), QFile::encodeName(script).constData()) == 0);
    }
    static QString statusMessage(int status)
    {
        return QString(R"({"x-body":{"status":%1},"x-category":"SYNC_PROCESS_STATUS"})").arg(status);
    }
    static QString leftOutMessage(const QString &id, const QString &name, const QString &reason)
    {
        return QString(R"({"x-body":{"ID":"%1","activityType":"ADD","excludedReason":"%3","isFolder":false,)"
                       R"("itemName":"%2"},"x-category":"SOURCE_ITEM_EXCLUDED"})")
            .arg(id, name, reason);
    }
    // The number of items the list of items not synced held after the last refresh; -1 before one.
    int listedNotSynced() const
    {
        const QString line = "Items in the list of items not synced: ";
        const QString text = log();
        const int at = text.lastIndexOf(line);
        return at < 0 ? -1 : text.mid(at + line.size()).section('\n', 0, 0).trimmed().toInt();
    }
    // "Update now" in the panel, as a person clicks it: a click on the icon opens the panel, one on
    // the button at the right end of its bottom row asks; Escape closes the panel again.
    ::testing::AssertionResult clickUpdateNow(QProcess &client)
    {
        const auto asked = [&] { return log().count("Update asked for by the user"); };
        const int before = asked();
        const bool clicked = waitFor([&] {
            const QString panel = openPanel(client);
            if (panel.isEmpty())
                return false;
            const int height = windowSize(panel).height();
            xdotool({"mousemove", "--window", panel, "358", QString::number(height - 18), "click", "1"});
            const bool done = waitFor([&] { return asked() > before; }, 3000);
            pressKeysHere({"Escape"});
            return done;
        }, 2 * deadlineMs);
        return clicked ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << "\"Update now\" never asked";
    }
    // The login window of a new installation as a person uses it: the credentials typed in.
    void logInThroughTheWindow(QProcess &client, const QString &user, const QString &password)
    {
        QString window;
        ASSERT_TRUE(waitFor([&] { return !(window = visibleWindow(client, "Test App")).isEmpty(); }, 2 * deadlineMs))
            << log().toStdString();
        // The user name field has the focus; Return presses the login button. Keys typed while the
        // window was still settling can get lost: then nothing happens, or the login fails with its
        // message, and the person types again; after a failed login from the password field, where
        // the focus stays.
        const auto attempts = [&] { return log().count("Login ended with result "); };
        bool answered = false;
        for (int attempt = 0; attempt < 8 && !log().contains("Login ended with result 0"); ++attempt) {
            const int before = attempts();
            ASSERT_TRUE(activate(window));
            if (answered)
                pressKeys(window, {"shift+Tab"});
            pressKeys(window, {"ctrl+a"});
            typeText(window, user);
            pressKeys(window, {"Tab", "ctrl+a"});
            typeText(window, password);
            pressKeys(window, {"Return"});
            answered = waitFor([&] { return attempts() > before; }, 10000);
        }
        ASSERT_TRUE(waitFor([&] { return log().contains("Login ended with result 0"); }, deadlineMs))
            << log().toStdString();
    }
};

TEST_F(SyncClientProcessTest, ShowsItsLoginAndAnswersLaterStarts)
{
    QProcess &first = start({});
    // Logged out, the tray icon is hidden and the login dialog is the program's window.
    ASSERT_TRUE(waitFor([&] {
        const QString pid = QString::number(first.processId());
        return !xdotool({"search", "--all", "--onlyvisible", "--pid", pid, "--classname", "syncclient"})
                    .isEmpty();
    }, deadlineMs)) << "no icon in the tray";
    const QString text = log();
    EXPECT_TRUE(text.contains("[INFO] " + QString(56, '*'))) << text.toStdString();
    EXPECT_TRUE(text.contains("[INFO] Test App 1.0.0 (dev)")) << text.toStdString();

    EXPECT_EQ(finish(start({})), 0);
    EXPECT_TRUE(waitFor([&] { return log().contains("Another instance was started: activating the user interface"); }));
    EXPECT_EQ(first.state(), QProcess::Running);

    EXPECT_EQ(finish(start({"--uninstall"})), 0);
    EXPECT_EQ(finish(first), 0);
    EXPECT_EQ(log().count("Test App 1.0.0 (dev)"), 1) << "later starts write no banner";
}

TEST_F(SyncClientProcessTest, LoggedInStartGoesOnlineAndSyncsWhatChangesInTheRootFolder)
{
    testserver::TestServer server;
    const QString root = m_home.path() + "/root";
    ASSERT_TRUE(serveAndLogIn(server, root));

    QProcess &client = start({});
    ASSERT_TRUE(waitFor([&] { return log().contains("Refresh completed with status: "); }, 2 * deadlineMs))
        << log().toStdString();
    // A healthy start of a logged-in demo account logs no error, up to its update check, which
    // finds no update.
    ASSERT_TRUE(waitFor([&] { return log().contains("Upgrade check completed"); }, 2 * deadlineMs)) << log().toStdString();
    EXPECT_TRUE(log().contains("Upgrade check completed: no update available")) << log().toStdString();
    EXPECT_EQ(errorLines(), QStringList{});
    QString text = log();
    // Nor does it speak of another platform's services.
    EXPECT_FALSE(text.contains("mach port", Qt::CaseInsensitive)) << text.toStdString();
    EXPECT_TRUE(text.contains("Entering Offline state from Startup")) << text.toStdString();
    EXPECT_TRUE(text.contains("Entering Online state from Offline")) << text.toStdString();
    EXPECT_TRUE(text.contains("Refresh completed with status: Success")) << text.toStdString();
    // Online, the icon is a window of the program's class, embedded and shown in the tray host.
    EXPECT_TRUE(text.contains("Tray icon state changed to online")) << text.toStdString();
    EXPECT_TRUE(waitFor([&] {
        return !xdotool({"search", "--all", "--onlyvisible", "--pid", QString::number(client.processId()),
                         "--classname", "syncclient"})
                    .isEmpty();
    }, deadlineMs)) << "no icon in the tray";

    // A new file leads to a refresh of its own after the gathering delay.
    const int before = log().count("Refresh completed with status: ");
    ASSERT_TRUE(TestFiles::writeFile(root + "/hello.txt", "hello from the tray"));
    ASSERT_TRUE(waitFor([&] { return server.state().findItem("alice", "/hello.txt") > 0; }, 2 * deadlineMs))
        << log().toStdString();
    EXPECT_TRUE(waitFor([&] { return log().count("Refresh completed with status: ") > before; }, deadlineMs));
    EXPECT_EQ(client.state(), QProcess::Running);

    // A session that the engine cannot renew logs the user out.
    server.state().expireSessions("alice");
    server.faults().failNext({{"/sapi/login", ""}, 100, 401});
    ASSERT_TRUE(TestFiles::writeFile(root + "/second.txt", "after the session ended"));
    // The login window carries the application's name.
    ASSERT_TRUE(waitFor([&] { return !visibleWindow(client, "Test App").isEmpty(); }, 2 * deadlineMs))
        << log().toStdString();
    text = log();
    EXPECT_TRUE(text.contains("Refresh completed with status: Invalid credential")) << text.toStdString();
    EXPECT_TRUE(text.contains("Entering Logout state from Online")) << text.toStdString();
    EXPECT_TRUE(text.contains("Tray icon state changed to logout")) << text.toStdString();
    EXPECT_TRUE(text.contains("Logout request completed with status ")) << text.toStdString();
    EXPECT_TRUE(text.contains("Opening login dialog")) << text.toStdString();
    EXPECT_EQ(client.state(), QProcess::Running);
}

// The engine's own writes reach the watcher like any other change: they may cause one follow-up
// refresh, never a chain. A file made here is asked for once, after the gathering delay.
TEST_F(SyncClientProcessTest, LocalChangesGiveOneRefreshAfterTheDelayAndTheEnginesWritesNoChain)
{
    testserver::TestServer server;
    ASSERT_TRUE(server.start());
    ASSERT_NE(server.addAccount("alice", "secret"), 0);
    const qint64 serverRoot = server.state().rootFolderId("alice");
    const qint64 folder = server.state().createFolder("alice", serverRoot, "docs").id;
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(server.state().createFile("alice", i % 2 ? folder : serverRoot, "f" + std::to_string(i) + ".txt",
                                              "content " + std::to_string(i)).ok());
    const QString url = QString::fromStdString(server.baseUrl());
    m_env.insert("TESTAPP_BRAND_POLL_INTERVAL", "2");
    const QString root = m_home.path() + "/root";
    ASSERT_TRUE(logIn(url, "alice", "secret", root));

    const auto refreshes = [&] { return log().count("Refresh completed with status: "); };
    const auto requests = [&] { return log().count("Request sync: "); };
    QProcess &client = start({});
    ASSERT_TRUE(waitFor([&] { return QFile::exists(root + "/docs/f3.txt") && refreshes() >= 1; }, 2 * deadlineMs))
        << log().toStdString();
    // The downloads of the first refresh may ask for one more, and nothing follows that one. (The
    // poll may still find the server's files of the first refresh's second once more.)
    ASSERT_TRUE(settle()) << log().toStdString();
    EXPECT_LE(requests(), 1) << log().toStdString();
    const int settled = refreshes();
    EXPECT_FALSE(waitFor([&] { return refreshes() > settled; }, 8000)) << "refreshes go on without changes";

    const int asked = requests();
    const int askedForOne = log().count("Request sync: 1 items changed");
    QElapsedTimer clock;
    clock.start();
    ASSERT_EQ(QProcess::execute("touch", {root + "/touched.txt"}), 0);
    ASSERT_TRUE(waitFor([&] { return requests() > asked; }, deadlineMs)) << log().toStdString();
    EXPECT_GE(clock.elapsed(), 4500);
    EXPECT_EQ(log().count("Request sync: 1 items changed"), askedForOne + 1) << log().toStdString();
    ASSERT_TRUE(waitFor([&] { return refreshes() > settled; }, deadlineMs)) << log().toStdString();
    EXPECT_FALSE(waitFor([&] { return refreshes() > settled + 1 || requests() > asked + 1; }, 8000))
        << log().toStdString();
    EXPECT_EQ(requests(), asked + 1);
    EXPECT_EQ(client.state(), QProcess::Running);
}

// Changes made on another device are found by the poll of the brand's interval.
TEST_F(SyncClientProcessTest, FileAddedByAnotherDeviceArrivesWithinTwoPolls)
{
    testserver::TestServer server;
    const QString root = m_home.path() + "/root";
    ASSERT_TRUE(serveAndLogIn(server, root, 2));

    QProcess &client = start({});
    ASSERT_TRUE(waitFor([&] { return log().contains("Remote changes request completed with status: 0"); },
                        2 * deadlineMs)) << log().toStdString();
    const int before = log().count("Refresh completed with status: ");
    const auto polls = [&] { return log().count("Remote changes request completed with status: "); };
    const int pollsBefore = polls();
    ASSERT_TRUE(server.state().createFile("alice", server.state().rootFolderId("alice"), "remote.txt", "elsewhere").ok());
    ASSERT_TRUE(waitFor([&] { return QFile::exists(root + "/remote.txt"); }, deadlineMs)) << log().toStdString();
    // Counted in polls, not in time, which a loaded machine stretches: one may have been under
    // way when the file was made, the next finds it, and none runs during the refresh.
    EXPECT_LE(polls() - pollsBefore, 2) << log().toStdString();
    EXPECT_TRUE(log().contains("; requesting refresh start")) << log().toStdString();
    EXPECT_GT(log().count("Refresh completed with status: ") + 1, before);
    EXPECT_EQ(client.state(), QProcess::Running);
}

// The server gone, the next reachability check finds it so; back on the same port, the client
// goes online again and refreshes.
TEST_F(SyncClientProcessTest, StoppedServerGivesOfflineAndItsReturnOnlineWithARefresh)
{
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    testserver::TestServerOptions options;
    options.port = probe.serverPort();
    probe.close();
    testserver::TestServer server(options);
    ASSERT_TRUE(server.start());
    ASSERT_NE(server.addAccount("alice", "secret"), 0);
    const QString url = QString::fromStdString(server.baseUrl());
    m_env.insert("TESTAPP_BRAND_POLL_INTERVAL", "2");
    const QString root = m_home.path() + "/root";
    ASSERT_TRUE(logIn(url, "alice", "secret", root));

    QProcess &client = start({});
    ASSERT_TRUE(waitFor([&] { return log().contains("Refresh completed with status: Success"); }, 2 * deadlineMs))
        << log().toStdString();
    ASSERT_TRUE(settle()) << log().toStdString();
    const int refreshed = log().count("Refresh completed with status: ");
    server.stop();
    // The reachability check runs a minute after the last answer the client had.
    ASSERT_TRUE(waitFor([&] { return log().contains("Entering Offline state from Online"); }, 90000))
        << log().toStdString();
    EXPECT_TRUE(log().contains("Tray icon state changed to offline")) << log().toStdString();
    EXPECT_EQ(log().count("Refresh completed with status: "), refreshed) << "no refresh while the server is away";

    ASSERT_TRUE(server.start());
    ASSERT_EQ(server.port(), options.port);
    ASSERT_TRUE(server.state().createFile("alice", server.state().rootFolderId("alice"), "meanwhile.txt", "x").ok());
    const int onlineBefore = log().count("Entering Online state from Offline");
    ASSERT_TRUE(waitFor([&] { return log().count("Entering Online state from Offline") > onlineBefore; }, 90000))
        << log().toStdString();
    const int online = log().lastIndexOf("Entering Online state from Offline");
    EXPECT_TRUE(waitFor([&] { return log().indexOf("Refresh completed with status: Success", online) > 0; },
                        deadlineMs)) << log().toStdString();
    EXPECT_TRUE(waitFor([&] { return QFile::exists(root + "/meanwhile.txt"); }, deadlineMs)) << log().toStdString();
    EXPECT_GT(log().lastIndexOf("Tray icon state changed to online"), online) << log().toStdString();
    EXPECT_EQ(client.state(), QProcess::Running);
}

// Files made, renamed and removed while the engine runs reach the client after the refresh as one
// request; the follow-up refresh finds nothing and is the last.
TEST_F(SyncClientProcessTest, BurstDuringARefreshGivesOneFollowUpAndNoLoop)
{
    testserver::TestServer server;
    const QString root = m_home.path() + "/root";
    ASSERT_TRUE(serveAndLogIn(server, root, 2));

    const auto refreshes = [&] { return log().count("Refresh completed with status: "); };
    const auto started = [&] { return log().count("] Refresh started"); };
    QProcess &client = start({});
    ASSERT_TRUE(waitFor([&] { return refreshes() >= 1; }, 2 * deadlineMs)) << log().toStdString();
    ASSERT_TRUE(settle()) << log().toStdString();
    const int settledAt = refreshes();

    // A file from elsewhere starts a refresh that holds on its change list for a while.
    testserver::FaultInjector::StallRule stall;
    stall.match = {"/sapi/media", "get"};
    stall.seconds = 4;
    server.faults().stallNext(stall);
    const int before = started();
    ASSERT_TRUE(server.state().createFile("alice", server.state().rootFolderId("alice"), "remote.txt", "from afar").ok());
    ASSERT_TRUE(waitFor([&] { return started() > before; }, deadlineMs)) << log().toStdString();
    ASSERT_EQ(refreshes(), settledAt);
    {
        QFile made(root + "/burst.tmp");
        ASSERT_TRUE(made.open(QIODevice::WriteOnly));
        made.write("short-lived");
    }
    ASSERT_TRUE(QFile::rename(root + "/burst.tmp", root + "/renamed.tmp"));
    ASSERT_TRUE(QFile::remove(root + "/renamed.tmp"));
    ASSERT_EQ(refreshes(), settledAt) << "the burst did not fall into the refresh";

    ASSERT_TRUE(waitFor([&] { return refreshes() > settledAt; }, deadlineMs)) << log().toStdString();
    EXPECT_TRUE(QFile::exists(root + "/remote.txt"));
    // Engine runs over 30 s: the running one and one follow-up.
    QElapsedTimer clock;
    clock.start();
    waitFor([&] { return clock.elapsed() > 30000; }, 31000);
    EXPECT_EQ(started(), before + 2) << log().toStdString();
    EXPECT_EQ(refreshes(), settledAt + 2) << log().toStdString();
    EXPECT_EQ(server.state().findItem("alice", "/burst.tmp"), 0);
    EXPECT_EQ(server.state().findItem("alice", "/renamed.tmp"), 0);
    EXPECT_EQ(client.state(), QProcess::Running);
}

// A tray that crashed during a refresh leaves its progress socket behind, with nobody listening
// on it: the next tray replaces it, and the progress of its refreshes reaches the panel.
TEST_F(SyncClientProcessTest, ProgressSocketLeftByACrashedTrayIsReplaced)
{
    testserver::TestServer server;
    ASSERT_TRUE(server.start());
    ASSERT_NE(server.addAccount("alice", "secret"), 0);
    ASSERT_TRUE(server.state().createFile("alice", server.state().rootFolderId("alice"), "remote.txt", "x").ok());
    const QString url = QString::fromStdString(server.baseUrl());
    const QString root = m_home.path() + "/root";
    ASSERT_TRUE(logIn(url, "alice", "secret", root));

    const QString folder = m_home.path() + "/Corvane Labs-TestApp";
    ASSERT_EQ(::mkdir(QFile::encodeName(folder).constData(), 0700), 0);
    const QByteArray path = QFile::encodeName(folder + "/TestAppSync");
    const int stale = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.constData(), sizeof(address.sun_path) - 1);
    ASSERT_EQ(::bind(stale, reinterpret_cast<sockaddr *>(&address), sizeof(address)), 0);
    ::close(stale);

    QProcess &client = start({});
    ASSERT_TRUE(waitFor([&] { return log().contains("Refresh completed with status: "); }, 2 * deadlineMs))
        << log().toStdString();
    EXPECT_TRUE(QFile::exists(root + "/remote.txt"));
    const QString text = log();
    EXPECT_FALSE(text.contains("the path is in use")) << text.toStdString();
    EXPECT_TRUE(text.contains("Notify sync status: First refresh start")) << text.toStdString();
    EXPECT_TRUE(text.contains("Notify downloading item: ")) << text.toStdString();
    EXPECT_EQ(client.state(), QProcess::Running);
}

// In the grace period the notice is given and the refresh's own status is still acted on: a cache
// that lost its folder records makes the next refresh a first sync, and local changes go up again.
TEST_F(SyncClientProcessTest, GracePeriodNoticeLeavesTheRefreshStatusActedOn)
{
    testserver::TestServer server;
    ASSERT_TRUE(server.start());
    ASSERT_NE(server.addAccount("alice", "secret"), 0);
    ASSERT_TRUE(server.state().setGracePeriod("alice", true));
    const QString url = QString::fromStdString(server.baseUrl());
    const QString root = m_home.path() + "/root";
    ASSERT_TRUE(logIn(url, "alice", "secret", root));

    QProcess &first = start({});
    ASSERT_TRUE(waitFor([&] { return log().contains("Refresh completed with status: Grace period"); }, 2 * deadlineMs))
        << log().toStdString();
    ASSERT_TRUE(settle()) << log().toStdString();
    EXPECT_TRUE(log().contains("Notify grace period")) << log().toStdString();
    first.kill();
    ASSERT_TRUE(first.waitForFinished(deadlineMs));

    // The folder records are lost while the tray is away.
    int removed = 0;
    QDirIterator caches(m_home.path() + "/.config", {"folder_items.db*"}, QDir::Files, QDirIterator::Subdirectories);
    while (caches.hasNext())
        removed += QFile::remove(caches.next()) ? 1 : 0;
    ASSERT_GT(removed, 0);
    ASSERT_TRUE(TestFiles::writeFile(root + "/after.txt", "made while the cache was lost"));

    const int before = log().count("Refresh completed with status: ");
    QProcess &client = start({});
    ASSERT_TRUE(waitFor([&] { return server.state().findItem("alice", "/after.txt") > 0; }, 3 * deadlineMs))
        << log().toStdString();
    EXPECT_TRUE(waitFor([&] { return log().count("Refresh completed with status: ") > before + 1; }, deadlineMs));
    const QString text = log();
    EXPECT_TRUE(text.contains("Forcing first sync")) << text.toStdString();
    EXPECT_GE(text.count("Notify grace period"), 3) << text.toStdString();
    EXPECT_EQ(client.state(), QProcess::Running);
}

namespace {

// A connection to a local socket, made and used the plain way a local program could.
int connectTo(const QString &path)
{
    const int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, QFile::encodeName(path).constData(), sizeof(address.sun_path) - 1);
    if (::connect(descriptor, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0) {
        ::close(descriptor);
        return -1;
    }
    return descriptor;
}

// True when the peer ends the connection within the time.
bool closedByPeer(int descriptor, int timeoutMs)
{
    pollfd entry{descriptor, POLLIN, 0};
    char byte;
    return ::poll(&entry, 1, timeoutMs) > 0 && ::read(descriptor, &byte, 1) <= 0;
}

int threadCount(const QProcess &process)
{
    return int(QDir(QString("/proc/%1/task").arg(process.processId())).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

} // namespace

// A local program cannot make the tray hold a message without end, nor start a thread per
// connection without end; the single-instance requests still get through afterwards.
TEST_F(SyncClientProcessTest, LocalSocketFloodsAreBoundedAndLaterStartsStillReachTheTray)
{
    ::signal(SIGPIPE, SIG_IGN);
    QProcess &tray = start({});
    const QString path = m_home.path() + "/Corvane Labs-TestApp/Corvane Labs-TestApp-SingleApplication";
    ASSERT_TRUE(waitFor([&] { return log().contains("Start listening to " + path); }, deadlineMs)) << log().toStdString();
    const int threadsBefore = threadCount(tray);

    // Megabytes without a NUL: the connection is closed long before they are all read.
    const int endless = connectTo(path);
    ASSERT_GE(endless, 0);
    const std::string chunk(64 * 1024, 'x');
    ssize_t written = 0;
    for (int i = 0; i < 64 * 16 && written >= 0; ++i)
        written = ::send(endless, chunk.data(), chunk.size(), MSG_NOSIGNAL);
    EXPECT_LT(written, 0) << "16 MiB without a NUL were taken in";
    EXPECT_TRUE(closedByPeer(endless, deadlineMs));
    ::close(endless);

    // Hundreds of connections held open: the threads stay few.
    std::vector<int> open;
    for (int i = 0; i < 300; ++i) {
        const int descriptor = connectTo(path);
        if (descriptor >= 0)
            open.push_back(descriptor);
    }
    EXPECT_GT(open.size(), 100u);
    EXPECT_FALSE(waitFor([&] { return threadCount(tray) > threadsBefore + 40; }, 3000))
        << threadCount(tray) << " threads, " << threadsBefore << " before";
    for (int descriptor : open)
        ::close(descriptor);

    // Once the closed connections' threads have ended, a later start reaches the tray again.
    EXPECT_TRUE(waitFor([&] { return finish(start({})) == 0; }, deadlineMs));
    EXPECT_TRUE(waitFor([&] { return log().contains("Another instance was started"); }, deadlineMs))
        << log().toStdString();
    EXPECT_EQ(finish(start({"--uninstall"})), 0);
    EXPECT_EQ(finish(tray), 0);
}

// A root folder made again while the caches hold its items (a drive not mounted, a move or a
// restore gone wrong) is no deletion by the user, even with a file saved into it since: the root
// folder counts as unavailable, it is restored from the server, the server keeps every item, and
// the new file goes up.
TEST_F(SyncClientProcessTest, RootFolderMadeAgainIsRestoredAndNothingIsDeletedOnTheServer)
{
    testserver::TestServer server;
    ASSERT_TRUE(serveDocsAndTop(server));
    const QString url = QString::fromStdString(server.baseUrl());
    const QString root = m_home.path() + "/Cloud";
    ASSERT_TRUE(logIn(url, "alice", "secret", root));

    ASSERT_TRUE(firstSyncThenQuit(root));

    // Made again while the client was away, as a mount point whose drive is gone, and a file saved
    // into it.
    ASSERT_TRUE(QDir(root).removeRecursively());
    ASSERT_TRUE(QDir().mkpath(root));
    ASSERT_TRUE(TestFiles::writeFile(root + "/saved.txt", "saved into the folder made again"));
    QProcess *client = &start({});
    ASSERT_TRUE(waitFor([&] { return log().contains("Refresh completed with status: Root folder unavailable"); },
                        2 * deadlineMs)) << log().toStdString();
    EXPECT_TRUE(waitFor([&] { return holdsDocsAndTop(root); },
                        2 * deadlineMs)) << log().toStdString();
    ASSERT_TRUE(settle()) << log().toStdString();
    expectServerKeepsDocsAndTop(server);
    EXPECT_GT(server.state().findItem("alice", "/saved.txt"), 0) << log().toStdString();
    EXPECT_EQ(client->state(), QProcess::Running);
}

// A root folder on a drive that is gone (reached through a link to its mount, which now leads
// nowhere) cannot be made again: the client says the drive is unavailable, makes nothing in its
// place, and the server keeps every item.
TEST_F(SyncClientProcessTest, RootFolderOnADriveThatIsGoneGivesDriveUnavailableAndNothingIsDeletedOnTheServer)
{
    testserver::TestServer server;
    ASSERT_TRUE(serveDocsAndTop(server));
    const QString url = QString::fromStdString(server.baseUrl());
    const QString drive = m_home.path() + "/media/disk";
    const QString mount = m_home.path() + "/usb";
    ASSERT_TRUE(QDir().mkpath(drive));
    ASSERT_TRUE(QFile::link(drive, mount));
    const QString root = mount + "/Cloud";
    ASSERT_TRUE(logIn(url, "alice", "secret", root));

    ASSERT_TRUE(firstSyncThenQuit(root));

    // The drive unplugged while the client was away.
    const QString unplugged = m_home.path() + "/media/unplugged";
    ASSERT_TRUE(QDir().rename(drive, unplugged));
    QProcess *client = &start({});
    ASSERT_TRUE(waitFor([&] { return log().contains("Entering Drive Unavailable state from "); }, 2 * deadlineMs))
        << log().toStdString();
    EXPECT_TRUE(log().contains("Refresh completed with status: Root folder unavailable")) << log().toStdString();
    EXPECT_TRUE(waitFor([&] { return log().contains("Tray icon state changed to drive unavailable"); }, deadlineMs))
        << log().toStdString();
    EXPECT_FALSE(QFileInfo::exists(drive)) << "a folder was made where the drive belongs";
    EXPECT_TRUE(QFile::exists(unplugged + "/Cloud/Docs/report.txt"));
    expectServerKeepsDocsAndTop(server);
    EXPECT_EQ(client->state(), QProcess::Running);
}

// Moving a root folder named otherwise than the application from the settings, as a person does
// it: the content lands in "Test App" in the folder chosen, the client syncs there, and the server
// keeps every item.
TEST_F(SyncClientProcessTest, RootFolderNamedOtherwiseMovedFromTheSettingsKeepsItsContentAndTheServersItems)
{
    testserver::TestServer server;
    ASSERT_TRUE(serveDocsAndTop(server));
    const QString root = m_home.path() + "/Cloud";
    ASSERT_TRUE(logIn(QString::fromStdString(server.baseUrl()), "alice", "secret", root));

    QProcess &client = start({});
    ASSERT_TRUE(waitFor([&] { return holdsDocsAndTop(root); },
                        2 * deadlineMs)) << log().toStdString();
    ASSERT_TRUE(settle()) << log().toStdString();

    QString settings;
    ASSERT_TRUE(openSettings(client, &settings)) << log().toStdString();
    // Through the settings with the Tab key to the move button: the folder selection may come on
    // the way, and is closed again.
    const QString chooserTitle = "Choose your Test App folder location";
    QString chooser;
    for (int step = 0; step < 10 && chooser.isEmpty(); ++step) {
        ASSERT_FALSE(log().contains("Performing logout")) << "the keys reached the logout button";
        pressKeysHere({"Tab", "space"});
        waitFor([&] {
            return !(chooser = visibleWindow(client, chooserTitle)).isEmpty()
                   || !visibleWindow(client, "Selective Sync").isEmpty();
        }, 3000);
        if (chooser.isEmpty() && !visibleWindow(client, "Selective Sync").isEmpty()) {
            pressKeysHere({"Escape"});
            ASSERT_TRUE(waitFor([&] { return visibleWindow(client, "Selective Sync").isEmpty(); }, deadlineMs));
            xdotool({"windowactivate", settings});
        }
    }
    ASSERT_FALSE(chooser.isEmpty()) << log().toStdString();
    const QString elsewhere = m_home.path() + "/elsewhere";
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    ASSERT_TRUE(activate(chooser));
    pressKeysHere({"ctrl+a"});
    typeTextHere(elsewhere);
    pressKeysHere({"Return"});
    ASSERT_TRUE(waitFor([&] { return log().contains("Asking move confirmation to user"); }, deadlineMs))
        << log().toStdString();
    // The question's default answer moves.
    ASSERT_TRUE(waitFor([&] {
        pressKeysHere({"Return"});
        return waitFor([&] { return log().contains("Root folder move operation complete with "); }, 3000);
    }, deadlineMs)) << log().toStdString();
    EXPECT_TRUE(log().contains("Root folder move operation complete with success")) << log().toStdString();

    const QString moved = elsewhere + "/Test App";
    EXPECT_TRUE(QFile::exists(moved + "/Docs/report.txt"));
    EXPECT_TRUE(QFile::exists(moved + "/top.txt"));
    EXPECT_FALSE(QFileInfo::exists(root));
    ASSERT_TRUE(settle()) << log().toStdString();
    expectServerKeepsDocsAndTop(server);
    // The client syncs the folder that holds the content.
    ASSERT_TRUE(TestFiles::writeFile(moved + "/after-the-move.txt", "made in the moved root folder"));
    EXPECT_TRUE(waitFor([&] { return server.state().findItem("alice", "/after-the-move.txt") > 0; }, 2 * deadlineMs))
        << log().toStdString();
    EXPECT_TRUE(QFile::exists(moved + "/Docs/report.txt"));
    EXPECT_EQ(client.state(), QProcess::Running);
}

// The root folder removed while the client runs is made again and filled from the server; the
// file-system watch follows it, so a file made there afterwards goes up by itself.
TEST_F(SyncClientProcessTest, RootFolderRemovedWhileRunningIsWatchedAgainOnceMadeAgain)
{
    testserver::TestServer server;
    ASSERT_TRUE(server.start());
    ASSERT_NE(server.addAccount("alice", "secret"), 0);
    ASSERT_TRUE(server.state().createFile("alice", server.state().rootFolderId("alice"), "kept.txt", "kept").ok());
    const QString url = QString::fromStdString(server.baseUrl());
    const QString root = m_home.path() + "/root";
    ASSERT_TRUE(logIn(url, "alice", "secret", root));

    QProcess &client = start({});
    ASSERT_TRUE(waitFor([&] { return QFile::exists(root + "/kept.txt"); }, 2 * deadlineMs)) << log().toStdString();
    ASSERT_TRUE(settle()) << log().toStdString();

    ASSERT_TRUE(QDir(root).removeRecursively());
    ASSERT_TRUE(waitFor([&] { return QFile::exists(root + "/kept.txt"); }, 2 * deadlineMs)) << log().toStdString();
    ASSERT_TRUE(settle()) << log().toStdString();
    EXPECT_GT(server.state().findItem("alice", "/kept.txt"), 0);

    ASSERT_TRUE(TestFiles::writeFile(root + "/after.txt", "made in the new root folder"));
    EXPECT_TRUE(waitFor([&] { return server.state().findItem("alice", "/after.txt") > 0; }, 2 * deadlineMs))
        << log().toStdString();
    EXPECT_EQ(client.state(), QProcess::Running);
}

// A refresh that fails on the server's side is made again by itself once the server is well:
// the change it could not send is not left behind.
TEST_F(SyncClientProcessTest, FailedRefreshIsMadeAgainByItself)
{
    testserver::TestServer server;
    const QString root = m_home.path() + "/root";
    ASSERT_TRUE(serveAndLogIn(server, root));

    QProcess &client = start({});
    ASSERT_TRUE(waitFor([&] { return log().contains("Refresh completed with status: Success"); }, 2 * deadlineMs))
        << log().toStdString();
    ASSERT_TRUE(settle()) << log().toStdString();

    testserver::FaultInjector::FailRule refuse;
    refuse.match = {"/sapi/upload/*", ""};
    refuse.count = 1000;
    refuse.httpStatus = 500;
    server.faults().failNext(refuse);
    const int failedBefore = log().count("Refresh completed with status: Internal server error")
                             + log().count("Refresh completed with status: Generic error");
    ASSERT_TRUE(TestFiles::writeFile(root + "/refused.txt", "refused at first"));
    ASSERT_TRUE(waitFor([&] {
        return log().count("Refresh completed with status: Internal server error")
                   + log().count("Refresh completed with status: Generic error")
               > failedBefore;
    }, 2 * deadlineMs)) << log().toStdString();
    ASSERT_EQ(server.state().findItem("alice", "/refused.txt"), 0);

    // Well again: no change, no action of the user, and still the file goes up.
    server.faults().clear();
    EXPECT_TRUE(waitFor([&] { return server.state().findItem("alice", "/refused.txt") > 0; }, 3 * deadlineMs))
        << log().toStdString();
    EXPECT_EQ(client.state(), QProcess::Running);
}

// Uploads that the server refuses for a while: the failure's balloon shows once, while the
// automatic retries go on and the icon keeps the warning.
TEST_F(SyncClientProcessTest, FailureThatLastsShowsItsBalloonOnceWhileTheRetriesGoOn)
{
    testserver::TestServer server;
    const QString root = m_home.path() + "/root";
    ASSERT_TRUE(serveAndLogIn(server, root));

    QProcess &client = start({});
    ASSERT_TRUE(waitFor([&] { return log().contains("Refresh completed with status: Success"); }, 2 * deadlineMs))
        << log().toStdString();
    ASSERT_TRUE(settle()) << log().toStdString();
    // A balloon of the first sync still showing is no failure's.
    QStringList seen;
    newBalloons(client, seen);

    testserver::FaultInjector::FailRule refuse;
    refuse.match = {"/sapi/upload/file", "save-metadata"};
    refuse.count = 100000;
    refuse.httpStatus = 500;
    server.faults().failNext(refuse);
    ASSERT_TRUE(TestFiles::writeFile(root + "/refused.txt", "refused for a while"));

    int balloons = 0;
    const auto failedTimes = [&](int times) {
        return waitFor([&] {
            balloons += int(newBalloons(client, seen).size());
            return log().count("Tray icon state changed to warning") >= times
                   && log().count("Refresh completed with status: Generic error") >= times;
        }, 3 * deadlineMs);
    };
    ASSERT_TRUE(failedTimes(1)) << log().toStdString();
    EXPECT_TRUE(waitFor([&] { return (balloons += int(newBalloons(client, seen).size())) > 0; }, deadlineMs))
        << "the failure was not told";
    // The first retry, after its delay, fails the same way.
    ASSERT_TRUE(failedTimes(2)) << log().toStdString();
    // The next delay is logged just after the end it follows.
    EXPECT_TRUE(waitFor([&] { return log().contains("Next try in 30 s"); }, deadlineMs)) << "the retries stopped";
    // A balloon of the retry would show at once.
    waitFor([&] { return (balloons += int(newBalloons(client, seen).size())) > 1; }, 3000);
    EXPECT_EQ(balloons, 1) << log().toStdString();
    EXPECT_EQ(server.state().findItem("alice", "/refused.txt"), 0);
    EXPECT_EQ(client.state(), QProcess::Running);
}

// A click on the tray icon while a balloon shows opens the panel and nothing else; a click on a
// balloon opens the root folder.
TEST_F(SyncClientProcessTest, ClickOnTheIconWhileABalloonShowsOpensOnlyThePanel)
{
    testserver::TestServer server;
    const QString root = m_home.path() + "/root";
    ASSERT_TRUE(serveAndLogIn(server, root, 1));

    // The first sync ends with a balloon.
    QProcess &client = start({});
    QStringList seen;
    QString icon;
    ASSERT_TRUE(waitFor([&] {
        icon = windowOfWidth(client, 1, 32);
        return !icon.isEmpty() && !newBalloons(client, seen).isEmpty();
    }, 2 * deadlineMs)) << log().toStdString();
    xdotool({"mousemove", "--window", icon, "10", "10", "click", "1"});
    QString panel;
    ASSERT_TRUE(waitFor([&] { return !(panel = windowOfWidth(client, 380, 380)).isEmpty(); }, deadlineMs))
        << log().toStdString();
    EXPECT_FALSE(log().contains("Opening root folder path")) << log().toStdString();
    EXPECT_FALSE(log().contains("No file manager could be started"));

    // The panel closed, a file from another device brings a balloon of its own.
    xdotool({"mousemove", "--window", icon, "10", "10", "click", "1"});
    ASSERT_TRUE(waitFor([&] { return windowOfWidth(client, 380, 380).isEmpty(); }, deadlineMs));
    ASSERT_TRUE(server.state().createFile("alice", server.state().rootFolderId("alice"), "news.txt", "news").ok());
    QStringList balloons;
    ASSERT_TRUE(waitFor([&] { return !(balloons = newBalloons(client, seen)).isEmpty(); }, 2 * deadlineMs))
        << log().toStdString();
    const QSize size = windowSize(balloons.first());
    xdotool({"mousemove", "--window", balloons.first(), "20", QString::number(size.height() / 2), "click", "1"});
    EXPECT_TRUE(waitFor([&] { return log().contains("Opening root folder path"); }, deadlineMs)) << log().toStdString();
}

// A refresh started while another refresh of the account runs (the tray was restarted while its
// engine went on sending a file) waits for it: meanwhile the tray shows its refresh as running,
// not the account as up to date.
TEST_F(SyncClientProcessTest, RefreshWaitingForAnotherOfTheAccountShowsAsRunning)
{
    testserver::TestServer server;
    const QString root = m_home.path() + "/root";
    ASSERT_TRUE(serveAndLogIn(server, root));
    ASSERT_TRUE(TestFiles::writeFile(root + "/big.bin", QByteArray(3 * 1024 * 1024, 'x')));
    // The engine of the tray that was stopped, held while it sends the file.
    server.faults().stallNext({{"/sapi/upload/*", "save"}, 1, 8.0 * deadlineMs / 1000});
    QProcess &first = TrayProcessTest::start(stage + "/bin/syncclient-sync", {"--refresh"});
    ASSERT_TRUE(waitFor([&] { return server.faults().stalledRequests() > 0; }, 2 * deadlineMs)) << syncLog().toStdString();

    QProcess &client = start({});
    ASSERT_TRUE(waitFor([&] { return syncLog().contains("Another refresh of this account runs: waiting"); },
                        2 * deadlineMs))
        << log().toStdString();
    EXPECT_TRUE(waitFor([&] { return log().contains("Tray icon state changed to syncing"); }, deadlineMs))
        << log().toStdString();
    EXPECT_EQ(server.faults().stalledRequests(), 1) << "the first refresh runs on";
    EXPECT_EQ(first.state(), QProcess::Running);

    server.faults().interrupt();
    EXPECT_EQ(finish(first), Corvane::SyncStatusEvent::Success);
    ASSERT_TRUE(waitFor([&] { return log().contains("Refresh completed with status: Success"); }, 2 * deadlineMs))
        << log().toStdString();
    EXPECT_TRUE(log().contains("Tray icon state changed to online")) << log().toStdString();
    EXPECT_GT(server.state().findItem("alice", "/big.bin"), 0);
    EXPECT_EQ(client.state(), QProcess::Running);
}

// Quitting the tray ends its own refresh alone: a refresh of the account started by hand, which
// the tray's refresh waits for, goes on to its end.
TEST_F(SyncClientProcessTest, QuitLeavesARefreshStartedByHandAlone)
{
    testserver::TestServer server;
    const QString root = m_home.path() + "/root";
    ASSERT_TRUE(serveAndLogIn(server, root));
    ASSERT_TRUE(TestFiles::writeFile(root + "/big.bin", QByteArray(3 * 1024 * 1024, 'x')));
    server.faults().stallNext({{"/sapi/upload/*", "save"}, 1, 600});
    QProcess &byHand = TrayProcessTest::start(stage + "/bin/syncclient-sync", {"--refresh"});
    ASSERT_TRUE(waitFor([&] { return server.faults().stalledRequests() > 0; }, 2 * deadlineMs)) << syncLog().toStdString();

    QProcess &client = start({});
    ASSERT_TRUE(waitFor([&] { return syncLog().contains("Another refresh of this account runs: waiting"); },
                        2 * deadlineMs))
        << log().toStdString();
    EXPECT_EQ(finish(start({"--uninstall"})), 0);
    EXPECT_EQ(finish(client), 0);
    // The tray's refresh ended as it waited.
    EXPECT_TRUE(waitFor([&] { return syncLog().contains("Refresh cancelled while waiting"); }, deadlineMs))
        << syncLog().toStdString();

    server.faults().interrupt();
    EXPECT_EQ(finish(byHand), Corvane::SyncStatusEvent::Success) << syncLog().toStdString();
    EXPECT_GT(server.state().findItem("alice", "/big.bin"), 0);
}

// The list of items not synced is the set of items left out that the last refresh told: an item
// told again is listed once and balloons once, one no longer told leaves the list, several new
// ones make one balloon whose click opens the list, and a refresh that fails before it tells any
// keeps the list. A refresh the user asked for that fails says so each time.
TEST_F(SyncClientProcessTest, ItemsNotSyncedAreTheSetTheLastRefreshTold)
{
    testserver::TestServer server;
    const QString root = m_home.path() + "/root";
    ASSERT_TRUE(serveAndLogIn(server, root));
    const QString script = m_home.path() + "/engine-script";
    const QString program = stageWithFakeEngine(script);
    const QString start0 = statusMessage(0);
    const QString success = statusMessage(1);
    const auto refreshes = [&] { return log().count("Refresh completed with status: "); };
    const auto itemBalloons = [&] { return log().count("Notify item left out "); };
    const auto groupBalloons = [&] { return log().count("new items left out"); };

    setEngineScript(script,
                    {start0, leftOutMessage("1", "a:b", "InvalidChar"), leftOutMessage("2", "c|d", "InvalidChar"),
                     success},
                    0);
    QProcess &client = start({}, program);
    QStringList seen;
    QStringList balloons;
    ASSERT_TRUE(waitFor([&] { return refreshes() > 0 && !(balloons = newBalloons(client, seen)).isEmpty(); },
                        2 * deadlineMs))
        << log().toStdString();
    EXPECT_EQ(listedNotSynced(), 2) << log().toStdString();
    EXPECT_EQ(groupBalloons(), 1);
    EXPECT_EQ(itemBalloons(), 0) << "one balloon for both, not one each";
    const QSize size = windowSize(balloons.first());
    xdotool({"mousemove", "--window", balloons.first(), "20", QString::number(size.height() / 2), "click", "1"});
    QString list;
    ASSERT_TRUE(waitFor([&] { return !(list = visibleWindow(client, "Test App - Items not synced")).isEmpty(); }, deadlineMs))
        << log().toStdString();
    EXPECT_FALSE(log().contains("Opening root folder path"));
    ASSERT_TRUE(waitFor([&] {
        pressKeys(list, {"Escape"});
        return visibleWindow(client, "Test App - Items not synced").isEmpty();
    }, deadlineMs));
    ASSERT_TRUE(settle()) << log().toStdString();

    // a:b told again, c|d no longer, e:f new: its own balloon.
    setEngineScript(script,
                    {start0, leftOutMessage("1", "a:b", "InvalidChar"), leftOutMessage("3", "e:f", "InvalidChar"),
                     success},
                    0);
    int before = refreshes();
    ASSERT_TRUE(clickUpdateNow(client));
    ASSERT_TRUE(waitFor([&] { return refreshes() > before; }, deadlineMs)) << log().toStdString();
    // The engine's messages and its exit come on two channels: the balloon may follow the end.
    ASSERT_TRUE(waitFor([&] { return itemBalloons() == 1; }, deadlineMs)) << log().toStdString();
    EXPECT_EQ(listedNotSynced(), 2);
    EXPECT_EQ(groupBalloons(), 1);

    // Told again as they are: no balloon.
    before = refreshes();
    ASSERT_TRUE(clickUpdateNow(client));
    ASSERT_TRUE(waitFor([&] { return refreshes() > before; }, deadlineMs)) << log().toStdString();
    EXPECT_EQ(listedNotSynced(), 2);
    EXPECT_EQ(itemBalloons(), 1);
    EXPECT_EQ(groupBalloons(), 1);

    // A refresh that fails before it tells any: the list stays, and the user hears of each failure.
    setEngineScript(script, {start0, statusMessage(2)}, 2);
    newBalloons(client, seen);
    for (int attempt = 1; attempt <= 2; ++attempt) {
        SCOPED_TRACE(attempt);
        before = refreshes();
        ASSERT_TRUE(clickUpdateNow(client));
        EXPECT_TRUE(waitFor([&] { return refreshes() > before && !newBalloons(client, seen).isEmpty(); }, deadlineMs))
            << log().toStdString();
        EXPECT_EQ(listedNotSynced(), 2);
    }
    EXPECT_EQ(itemBalloons(), 1);
    EXPECT_EQ(groupBalloons(), 1);

    // Only e:f told: a:b leaves the list.
    setEngineScript(script, {start0, leftOutMessage("3", "e:f", "InvalidChar"), success}, 0);
    before = refreshes();
    ASSERT_TRUE(clickUpdateNow(client));
    ASSERT_TRUE(waitFor([&] { return refreshes() > before && listedNotSynced() == 1; }, deadlineMs))
        << log().toStdString();
    EXPECT_EQ(itemBalloons(), 1);
    EXPECT_EQ(client.state(), QProcess::Running);
}

// A change the running refresh did not see, whose gathering delay ends during that refresh, is
// sent by one more refresh after it, also when that refresh itself writes nothing here.
TEST_F(SyncClientProcessTest, ChangeAskedForDuringARefreshGetsARefreshAfterIt)
{
    testserver::TestServer server;
    const QString root = m_home.path() + "/root";
    ASSERT_TRUE(serveAndLogIn(server, root, 1));

    const auto started = [&] { return log().count("] Refresh started"); };
    QProcess &client = start({});
    ASSERT_TRUE(waitFor([&] { return log().contains("Refresh completed with status: "); }, 2 * deadlineMs))
        << log().toStdString();
    ASSERT_TRUE(settle()) << log().toStdString();

    // A change on the server that leaves nothing to bring here starts a refresh at the next poll.
    // A short-lived local file made just before opens a gathering delay that ends during that
    // refresh, which waits long on the server's change list (the poll is stopped by then).
    const int before = started();
    const qint64 gone = server.state().createFile("alice", server.state().rootFolderId("alice"), "gone.txt", "x").id;
    ASSERT_NE(gone, 0);
    ASSERT_TRUE(server.state().trashItem("alice", gone).ok());
    {
        QFile brief(root + "/brief.tmp");
        ASSERT_TRUE(brief.open(QIODevice::WriteOnly));
        brief.write("short-lived");
    }
    ASSERT_TRUE(QFile::remove(root + "/brief.tmp"));
    ASSERT_TRUE(waitFor([&] { return started() > before; }, deadlineMs)) << log().toStdString();
    testserver::FaultInjector::StallRule stall;
    stall.match = {"/sapi/profile/changes", "get"};
    stall.seconds = 10;
    server.faults().stallNext(stall);
    // The refresh has read the disk: this file is not in it.
    ASSERT_TRUE(waitFor([&] { return server.faults().stalledRequests() > 0; }, deadlineMs)) << log().toStdString();
    ASSERT_TRUE(TestFiles::writeFile(root + "/second.txt", "made while the refresh ran"));
    ASSERT_TRUE(waitFor([&] { return log().contains("Refresh already running"); }, deadlineMs))
        << log().toStdString();

    EXPECT_TRUE(waitFor([&] { return server.state().findItem("alice", "/second.txt") > 0; }, 2 * deadlineMs))
        << log().toStdString();
    EXPECT_EQ(client.state(), QProcess::Running);
}

// A new installation as a person meets it: the login window, the demo account's credentials typed
// in, the first-run wizard confirmed, and the first sync brings the server's file down.
TEST_F(SyncClientProcessTest, NewInstallationLogsInThroughTheLoginWindowAndSyncsTheServerFiles)
{
    testserver::TestServer server;
    ASSERT_TRUE(server.start());
    const qint64 rootId = server.addAccount("alice", "Demo-Pa55word");
    ASSERT_NE(rootId, 0);
    const qint64 docs = server.state().createFolder("alice", rootId, "Docs").id;
    ASSERT_NE(docs, 0);
    ASSERT_NE(server.state().createFile("alice", docs, "welcome.txt", "hello from the server").id, 0);
    m_env.insert("TESTAPP_BRAND_SERVER_URL", QString::fromStdString(server.baseUrl()));

    QProcess &client = start({});
    ASSERT_NO_FATAL_FAILURE(logInThroughTheWindow(client, "alice", "Demo-Pa55word"));
    // The first-run wizard: welcome, the default root folder, every server folder kept.
    QString wizard;
    ASSERT_TRUE(waitFor([&] { return !(wizard = visibleWindow(client, "Test App - Your digital life, simplified")).isEmpty(); },
                        deadlineMs))
        << log().toStdString();
    // Return on each page; a key that came while a page still settled is lost, so Return is
    // pressed until the wizard is gone.
    ASSERT_TRUE(activate(wizard));
    ASSERT_TRUE(waitFor([&] {
        pressKeys(wizard, {"Return"});
        return waitFor([&] { return visibleWindow(client, "Test App - Your digital life, simplified").isEmpty(); },
                       1500);
    }, 2 * deadlineMs)) << log().toStdString();

    const QString root = m_home.path() + "/Test App";
    ASSERT_TRUE(waitFor([&] { return QFile::exists(root + "/Docs/welcome.txt"); }, 3 * deadlineMs))
        << log().toStdString();
    QFile file(root + "/Docs/welcome.txt");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "hello from the server");
    ASSERT_TRUE(waitFor([&] { return log().contains("Refresh completed with status: Success"); }, deadlineMs))
        << log().toStdString();
    QString text = log();
    EXPECT_TRUE(text.contains("Performing login to server ")) << text.toStdString();
    EXPECT_TRUE(text.contains("Post login actions completed with success")) << text.toStdString();
    EXPECT_TRUE(text.contains("Entering Online state from Offline")) << text.toStdString();
    EXPECT_FALSE(text.contains("Demo-Pa55word")) << "the password reached the log";
    // A healthy start, login and first sync log no error: what this platform lacks is said at
    // info level, the server's valid answers are no wrong bodies, and the update check asks the
    // server the login set.
    ASSERT_TRUE(waitFor([&] { return log().contains("Upgrade check completed"); }, deadlineMs)) << log().toStdString();
    const QStringList errors = errorLines();
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    EXPECT_EQ(client.state(), QProcess::Running);
}

// Quit while a request of the user's waits for a server that does not answer ends the application
// within seconds, whatever waits, and the next start comes up as usual.
TEST_F(SyncClientProcessTest, QuitWhileARequestWaitsForTheServerEndsTheApplicationAndANewStartWorks)
{
    testserver::TestServer server;
    const QString root = m_home.path() + "/root";
    ASSERT_TRUE(serveAndLogIn(server, root));
    const qint64 docs = server.state().createFolder("alice", server.state().rootFolderId("alice"), "Docs").id;
    ASSERT_TRUE(server.state().createFile("alice", docs, "report.txt", "numbers").ok());
    ASSERT_TRUE(server.state().setFeatures("alice", {{"securelinks", "active"}}));

    const auto fmclient = [&](const QStringList &arguments) {
        return run(stage + "/bin/fmclient", arguments, m_env, deadlineMs);
    };
    // Whether the server holds the request, looked for a moment after each try.
    const auto held = [&] { return waitFor([&] { return server.faults().stalledRequests() == 1; }, 2000); };
    // The send-log window from the settings' advanced page; its send button sends. Return would
    // reach the cancel button while the send button still waits for the log to be read.
    const auto sendLog = [&](QProcess &client) {
        QString settings;
        ASSERT_TRUE(openSettings(client, &settings)) << log().toStdString();
        ASSERT_TRUE(waitFor([&] {
            xdotool({"mousemove", "--window", settings, "150", "20", "click", "1"});
            xdotool({"mousemove", "--window", settings, "383", "158", "click", "1"});
            return waitFor([&] { return log().contains("Showing send log dialog"); }, 2000);
        }, deadlineMs)) << log().toStdString();
        QString window;
        ASSERT_TRUE(waitFor([&] { return !(window = visibleWindow(client, "Test App - Troubleshooting")).isEmpty(); },
                            deadlineMs)) << log().toStdString();
        ASSERT_TRUE(waitFor([&] {
            const QSize size = windowSize(window);
            xdotool({"mousemove", "--window", window, QString::number(size.width() - 170),
                     QString::number(size.height() - 28), "click", "1"});
            return held();
        }, deadlineMs)) << log().toStdString();
    };

    struct Row
    {
        const char *name;
        const char *path;
        const char *action;
        std::function<void(QProcess &)> ask;
    };
    const std::vector<Row> rows = {
        {"the link of a file", "/sapi/media/set", "save",
         [&](QProcess &) { ASSERT_EQ(fmclient({"getlink", root + "/Docs/report.txt"}), ""); }},
        {"make private", "/sapi/link", "delete",
         [&](QProcess &client) {
             ASSERT_EQ(fmclient({"makeprivate", root + "/Docs"}), "");
             // The confirmation window, answered with Return until the request is out.
             ASSERT_TRUE(answerWithReturn(client, "Test App - Make it private", held)) << log().toStdString();
         }},
        {"the secure link of a folder", "/sapi/link", "get",
         [&](QProcess &) { ASSERT_EQ(fmclient({"getlink", root + "/Docs"}), ""); }},
        {"send log", "/client-log", "", sendLog},
    };
    QProcess *client = &start({});
    int round = 0;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        ++round;
        // A start knows no features until its feature check has answered: a link asked before
        // that is a plain one, and its request is not the one held here.
        ASSERT_TRUE(waitFor([&] {
            const QString text = log();
            const int online = text.lastIndexOf("Entering Online state");
            return text.count("Entering Online state") >= round && text.indexOf("Feature check completed", online) > online
                   && QFile::exists(root + "/Docs/report.txt");
        }, 2 * deadlineMs)) << log().toStdString();
        server.faults().stallNext({{row.path, row.action}, 1, 600});
        ASSERT_NO_FATAL_FAILURE(row.ask(*client));
        ASSERT_TRUE(waitFor([&] { return server.faults().stalledRequests() == 1; }, deadlineMs)) << log().toStdString();

        // As the menu's Quit does: the application ends within seconds, cleanly.
        EXPECT_EQ(finish(start({"--uninstall"})), 0);
        EXPECT_TRUE(waitFor([&] { return client->state() == QProcess::NotRunning; }, 20000)) << log().toStdString();
        EXPECT_EQ(client->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(client->exitCode(), 0);
        if (client->state() != QProcess::NotRunning) {
            client->kill();
            client->waitForFinished(deadlineMs);
        }
        server.faults().interrupt();
        ASSERT_TRUE(waitFor([&] { return server.faults().stalledRequests() == 0; }, deadlineMs));
        server.faults().resume();
        // A new start is the application, not a second instance that hands over and exits.
        client = &start({});
    }
    EXPECT_TRUE(waitFor([&] { return log().count("Entering Online state") > round; }, 2 * deadlineMs))
        << log().toStdString();
    EXPECT_EQ(client->state(), QProcess::Running);
}

// ---- Quit, logout and Cancel while a request waits at a server that does not answer

// What the user does while a request of the application waits at the server.
enum class UserAction { Quit, Logout, Cancel };
// Whose request waits: the login window's, the logged-in application's, or the engine's. Each
// pair of action and phase runs on its own, beside the others.
enum class Phase { Login, Services, Refresh };

struct ActionInPhase
{
    UserAction action;
    Phase phase;
};

std::string actionInPhaseName(const ::testing::TestParamInfo<ActionInPhase> &info)
{
    const char *actions[] = {"Quit", "Logout", "Cancel"};
    const char *phases[] = {"Login", "Services", "Refresh"};
    return std::string(actions[int(info.param.action)]) + "During" + phases[int(info.param.phase)];
}

void PrintTo(const ActionInPhase &value, std::ostream *out)
{
    *out << actionInPhaseName({value, 0});
}

class WaitingRequestTest : public SyncClientProcessTest, public ::testing::WithParamInterface<ActionInPhase>
{
protected:
    // A request kind of the application: how it is brought on, and which of the user's actions can
    // come while it waits (a logout needs a logged-in user, a Cancel a refresh).
    struct Row
    {
        const char *name;
        testserver::FaultInjector::RequestMatch request;
        enum Start { LoginWindow, LoggedIn, Settled } start;
        // Asked by the engine during a refresh.
        bool refresh;
        std::vector<UserAction> actions;
        // Made before the client starts: what the request is for.
        std::function<void()> prepare;
        // Once the client has settled, what brings the request on (held from the start without).
        std::function<void(QProcess &)> bringOn;
        // What the next refresh shows was not lost.
        std::function<bool()> synced;
    };

    void SetUp() override
    {
        SyncClientProcessTest::SetUp();
        ASSERT_TRUE(m_server.start());
        ASSERT_NE(m_server.addAccount("alice", "secret"), 0);
        m_url = QString::fromStdString(m_server.baseUrl());
        m_root = m_home.path() + "/root";
        m_env.insert("TESTAPP_BRAND_SERVER_URL", m_url);
    }

    int count(const QString &text) const { return log().count(text); }
    bool refreshRuns() const
    {
        const QString run = thisRun();
        return run.count("] Refresh started") > run.count("Refresh completed with status: ");
    }
    bool heldNow() { return m_server.faults().stalledRequests() == 1; }
    // The held request is answered now; its client has gone or does not wait any more.
    void release()
    {
        m_server.faults().interrupt();
        EXPECT_TRUE(waitFor([&] { return m_server.faults().stalledRequests() == 0; }, deadlineMs));
        m_server.faults().resume();
    }

    // Milliseconds from the last line holding `from` to the first line after it holding `to`, by
    // the log's own clock; -1 while either is missing.
    qint64 loggedMsBetween(const QString &from, const QString &to) const
    {
        const QString text = log();
        const int first = text.lastIndexOf(from);
        const int second = first < 0 ? -1 : text.indexOf(to, first);
        if (second < 0)
            return -1;
        return timeOf(text, first).msecsTo(timeOf(text, second));
    }
    // The time of the log line that holds position `at`.
    static QDateTime timeOf(const QString &text, int at)
    {
        return QDateTime::fromString(text.mid(text.lastIndexOf('\n', at) + 1, 23), "yyyy-MM-dd HH:mm:ss,zzz");
    }
    // The requests a log says went out (those it refused are not), as "path action" with the
    // time each was made: the REST requests, and the update check's.
    static std::vector<std::pair<QString, QDateTime>> requestsMade(const QString &text)
    {
        std::vector<std::pair<QString, QDateTime>> made;
        const auto add = [&](int at, const QString &address) {
            const QUrl url(address.trimmed());
            made.emplace_back(url.path() + " " + QUrlQuery(url).queryItemValue("action"), timeOf(text, at));
        };
        const QString prefix = "Performing request [";
        for (int at = text.indexOf(prefix); at >= 0; at = text.indexOf(prefix, at + 1)) {
            const QString line = text.mid(at).section('\n', 0, 0);
            const QString id = line.mid(prefix.size()).section(']', 0, 0);
            if (!text.contains("Request [" + id + "] not made"))
                add(at, line.section("] ", 1));
        }
        const QString check = "] Requesting http";
        for (int at = text.indexOf(check); at >= 0; at = text.indexOf(check, at + 1))
            add(at, text.mid(at + 13).section('\n', 0, 0));
        return made;
    }
    // What reached the server after the first `received` requests that neither the application
    // nor its engine made, from `since`, before it heard the user's action (the application's
    // log line `heardLine`; the engine hears it as a cancel), and what either made after it.
    // With a logout, only the requests that carry the leaving session count, but the logout's.
    QStringList requestsAfterTheAction(qint64 received, const QDateTime &since, const QString &heardLine)
    {
        const bool logout = heardLine == "Performing logout";
        const QString run = thisRun();
        const int heard = run.lastIndexOf(heardLine);
        if (heard < 0)
            return {"the action was never heard"};
        const QDateTime action = timeOf(run, heard);
        const QString sync = syncLog();
        const int cancel = sync.lastIndexOf("Cancel request received");
        const QDateTime engineHeard = cancel >= 0 && timeOf(sync, cancel) >= since ? timeOf(sync, cancel) : action;
        QStringList unexpected;
        QStringList before;
        const auto sort = [&](const QString &text, const QDateTime &heardAt, const char *who) {
            for (const auto &request : requestsMade(text)) {
                // After a logout the login window makes requests of its own, without a session.
                if (request.second > heardAt && !logout)
                    unexpected << QString("%1 after the action: %2").arg(who, request.first);
                else if (request.second >= since && request.second <= heardAt)
                    before << request.first;
            }
        };
        sort(run, action, "the application");
        sort(sync, engineHeard, "the engine");
        QStringList after = requestsAfter(received, logout);
        after.removeAll("/sapi/login logout");
        for (const QString &request : after)
            if (!before.removeOne(request))
                unexpected << "not made before the action: " + request;
        return unexpected;
    }
    // The requests that reached the server after the first `received` ones, as "path action";
    // with sessionOnly those that carried a session.
    QStringList requestsAfter(qint64 received, bool sessionOnly = false)
    {
        QStringList after;
        for (const auto &entry : m_server.requestLog().entries()) {
            bool session = false;
            for (const auto &header : entry.headers)
                session = session || (header.first == "Cookie" && header.second.find("JSESSIONID=") != std::string::npos);
            if (entry.received > received && (session || !sessionOnly))
                after << QString::fromStdString(entry.path + " " + entry.action);
        }
        return after;
    }
    QStringList errorLinesSince(const QString &text) const
    {
        const QString all = log();
        const int at = all.lastIndexOf(text);
        QStringList errors;
        for (const QString &line : all.mid(std::max(0, at)).split('\n'))
            if (line.contains("[ERROR]"))
                errors << line;
        return errors;
    }
    // The credentials typed into the login window and sent; keys typed while the window still
    // settled can get lost: then the person types again.
    ::testing::AssertionResult typeCredentials(QProcess &client, const std::function<bool()> &sent)
    {
        QString window;
        if (!waitFor([&] { return !(window = visibleWindow(client, "Test App")).isEmpty(); }, 2 * deadlineMs))
            return ::testing::AssertionFailure() << "no login window\n" << log().toStdString();
        for (int attempt = 0; attempt < 8 && !sent(); ++attempt) {
            if (!activate(window))
                return ::testing::AssertionFailure() << "the login window never became active";
            pressKeys(window, {"ctrl+a"});
            typeText(window, "alice");
            pressKeys(window, {"Tab", "ctrl+a"});
            typeText(window, "secret");
            pressKeys(window, {"Return"});
            waitFor(sent, 10000);
        }
        return sent() ? ::testing::AssertionSuccess()
                      : ::testing::AssertionFailure() << "the login was never sent\n" << log().toStdString();
    }
    // The interface answers: a click on the tray icon opens the panel and Escape closes it; the
    // login window hears a second start of the application.
    ::testing::AssertionResult answers(QProcess &client, Row::Start start)
    {
        if (start == Row::LoginWindow) {
            const int heard = count("Another instance was started");
            if (finish(TrayProcessTest::start(stage + "/bin/syncclient", {})) != 0
                || !waitFor([&] { return count("Another instance was started") > heard; }, deadlineMs))
                return ::testing::AssertionFailure() << "a second start was not heard";
            return ::testing::AssertionSuccess();
        }
        if (!waitFor([&] { return !openPanel(client).isEmpty(); }, deadlineMs))
            return ::testing::AssertionFailure() << "no panel opens from the tray icon";
        const bool closed = waitFor([&] {
            pressKeysHere({"Escape"});
            return waitFor([&] { return windowOfWidth(client, 380, 380).isEmpty(); }, 1000);
        }, deadlineMs);
        return closed ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << "the panel stays";
    }
    // The settings' logout button as a person clicks it; a running refresh is cancelled when the
    // settings ask.
    ::testing::AssertionResult logOutFromTheSettings(QProcess &client)
    {
        const QString asking = "Refresh is running, asking user to cancel or wait";
        const int before = count("Performing logout");
        const int asked = count(asking);
        QString settings;
        if (!openSettings(client, &settings))
            return ::testing::AssertionFailure() << "the settings never opened";
        const bool clicked = waitFor([&] {
            xdotool({"mousemove", "--window", settings, "395", "356", "click", "1"});
            return waitFor([&] { return count("Performing logout") > before || count(asking) > asked; }, 2000);
        }, deadlineMs);
        if (!clicked)
            return ::testing::AssertionFailure() << "the logout button was never pressed\n" << log().toStdString();
        if (count(asking) > asked) {
            // Its default answer cancels the refresh.
            const int accepted = count("User accepted to cancel refresh");
            const bool answered = waitFor([&] {
                pressKeysHere({"Return"});
                return waitFor([&] { return count("User accepted to cancel refresh") > accepted; }, 1000);
            }, deadlineMs);
            if (!answered)
                return ::testing::AssertionFailure() << "the question to cancel the refresh was never answered";
        }
        return ::testing::AssertionSuccess();
    }
    // The panel's Cancel, in the place of "Update now" while a refresh runs.
    ::testing::AssertionResult clickCancel(QProcess &client)
    {
        const int before = count("Cancel refresh request");
        const bool clicked = waitFor([&] {
            const QString panel = openPanel(client);
            if (panel.isEmpty())
                return false;
            const int height = windowSize(panel).height();
            xdotool({"mousemove", "--window", panel, "358", QString::number(height - 18), "click", "1"});
            const bool done = waitFor([&] { return count("Cancel refresh request") > before; }, 3000);
            pressKeysHere({"Escape"});
            return done;
        }, 2 * deadlineMs);
        return clicked ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << "Cancel never asked";
    }
    // The client ends, as the menu's Quit ends it.
    void quit(QProcess &client)
    {
        EXPECT_EQ(finish(start({"--uninstall"})), 0);
        EXPECT_EQ(finish(client), 0) << log().toStdString();
    }
    static void reportTime(const char *row, const char *what, qint64 ms)
    {
        std::cout << "[   TIME   ] " << row << ": " << what << " in " << ms << " ms" << std::endl;
    }

    testserver::TestServer m_server;
    QString m_url;
    QString m_root;
};

// Quit, a logout or a Cancel ends within two seconds whatever request of the application waits
// at a server that does not answer: the interface answers meanwhile, nothing goes out after the
// user's action (but the logout's own request), and the next start, login or refresh works.
TEST_P(WaitingRequestTest, EndsAtOnceWhateverRequestWaits)
{
    using Action = UserAction;
    const Action userAction = GetParam().action;
    const std::vector<Action> any{Action::Quit, Action::Logout};
    const std::vector<Action> quitOnly{Action::Quit};
    const std::vector<Action> all{Action::Quit, Action::Logout, Action::Cancel};
    int round = 0;
    const auto name = [&](const char *kind) { return QString("%1-%2.txt").arg(kind).arg(round); };
    const auto nothing = [] {};
    const auto always = [] { return true; };
    const std::vector<Row> rows = {
        // A new installation's login, each of its steps in turn.
        {"login", {"/sapi/login", "login"}, Row::LoginWindow, false, quitOnly, nothing, nullptr, nullptr},
        {"profile at login", {"/sapi/profile", "get"}, Row::LoginWindow, false, quitOnly, nothing, nullptr, nullptr},
        {"subscription plans", {"/sapi/subscription/plan", "get"}, Row::LoginWindow, false, quitOnly, nothing, nullptr,
         nullptr},
        {"root folder", {"/sapi/media/folder/root", "get"}, Row::LoginWindow, false, quitOnly, nothing, nullptr, nullptr},
        {"folders at login", {"/sapi/profile/changes", "get"}, Row::LoginWindow, false, quitOnly, nothing, nullptr,
         nullptr},
        // A logged-in start, and what its user does.
        {"start-up network check", {"/sapi/system/information", "get"}, Row::LoggedIn, false, quitOnly, nothing,
         nullptr, nullptr},
        {"quota", {"/sapi/media", "get-storage-space"}, Row::LoggedIn, false, any, nothing, nullptr, nullptr},
        {"profile check", {"/sapi/profile", "get"}, Row::LoggedIn, false, any, nothing, nullptr, nullptr},
        {"email check", {"/sapi/profile/fields", "list"}, Row::LoggedIn, false, any, nothing, nullptr, nullptr},
        {"feature check", {"/sapi/features", ""}, Row::LoggedIn, false, any, nothing, nullptr, nullptr},
        {"update check", {"/sapi/profile/client", "get-update-info"}, Row::LoggedIn, false, any, nothing, nullptr,
         nullptr},
        // The poll of every second asks next.
        {"remote poll", {"/sapi/profile/changes", "get"}, Row::Settled, false, any, nothing, [](QProcess &) {}, nullptr},
        {"logout", {"/sapi/login", "logout"}, Row::Settled, false, quitOnly, nothing,
         [&](QProcess &client) { ASSERT_TRUE(logOutFromTheSettings(client)); }, nullptr},
        // The engine's refresh, each phase in turn.
        {"change feed", {"/sapi/profile/changes", "get"}, Row::LoggedIn, true, all, nothing, nullptr, always},
        {"upload", {"/sapi/upload/*", "save-metadata"}, Row::LoggedIn, true, all,
         [&] { ASSERT_TRUE(TestFiles::writeFile(m_root + "/" + name("up"), "made here")); }, nullptr,
         [&] { return m_server.state().findItem("alice", "/" + name("up").toStdString()) > 0; }},
        {"download", {"/sapi/download/file", ""}, Row::LoggedIn, true, all,
         [&] {
             ASSERT_NE(m_server.state().createFile("alice", m_server.state().rootFolderId("alice"),
                                                   name("down").toStdString(), "from afar").id,
                       0);
         },
         nullptr, [&] { return QFile::exists(m_root + "/" + name("down")); }},
    };

    for (const Row &row : rows) {
        const Phase phase = row.start == Row::LoginWindow ? Phase::Login : row.refresh ? Phase::Refresh : Phase::Services;
        if (phase != GetParam().phase || std::find(row.actions.begin(), row.actions.end(), userAction) == row.actions.end())
            continue;
        SCOPED_TRACE(row.name);
        ++round;
        if (row.start == Row::Settled)
            m_env.insert("TESTAPP_BRAND_POLL_INTERVAL", "1");
        else
            m_env.remove("TESTAPP_BRAND_POLL_INTERVAL");
        // The sessions of the rows before are gone: the row's login has the only one.
        m_server.state().expireSessions("alice");
        if (row.start != Row::LoginWindow)
            ASSERT_TRUE(logIn(m_url, "alice", "secret", m_root));
        ASSERT_NO_FATAL_FAILURE(row.prepare());
        const int enginesEnded = syncLog().count("Refresh ended with status");
        const testserver::FaultInjector::StallRule hold{row.request, 1, 600};
        if (!row.bringOn)
            m_server.faults().stallNext(hold);
        QProcess *client = &start({});
        if (row.start == Row::LoginWindow)
            ASSERT_TRUE(typeCredentials(*client, [&] { return heldNow(); }));
        if (row.bringOn) {
            ASSERT_TRUE(settle()) << log().toStdString();
            m_server.faults().stallNext(hold);
            ASSERT_NO_FATAL_FAILURE(row.bringOn(*client));
        }
        ASSERT_TRUE(waitFor([&] { return heldNow(); }, 2 * deadlineMs)) << log().toStdString();
        // The application's own requests wait alone: the first refresh, which runs beside some,
        // has ended.
        if (row.start != Row::LoginWindow && !row.refresh)
            ASSERT_TRUE(waitFor([&] { return !refreshRuns(); }, 2 * deadlineMs)) << log().toStdString();
        EXPECT_TRUE(answers(*client, row.start)) << log().toStdString();
        ASSERT_TRUE(heldNow()) << log().toStdString();
        const qint64 received = m_server.requestsReceived();

        if (userAction == Action::Quit) {
            // A request made a moment before the quit may reach the server after this count.
            const QDateTime asked = QDateTime::currentDateTime().addSecs(-1);
            EXPECT_EQ(finish(start({"--uninstall"})), 0);
            EXPECT_TRUE(waitFor([&] { return client->state() == QProcess::NotRunning; }, deadlineMs))
                << "the quit waits for the server\n" << log().toStdString();
            // By the application's own clock, from the quit heard to its end: the sanitizers'
            // checks at exit, or a loaded machine, add to the process's life after it.
            const qint64 ms = loggedMsBetween("Closing app...", "Application ended");
            reportTime(row.name, "quit", ms);
            EXPECT_GE(ms, 0) << log().toStdString();
            EXPECT_LE(ms, 2000) << log().toStdString();
            if (client->state() != QProcess::NotRunning) {
                release();
                if (!waitFor([&] { return client->state() == QProcess::NotRunning; }, deadlineMs))
                    client->kill();
                client->waitForFinished(deadlineMs);
            }
            EXPECT_EQ(client->exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(client->exitCode(), 0);
            // The refresh's engine has ended too.
            if (row.refresh)
                EXPECT_TRUE(waitFor([&] { return syncLog().count("Refresh ended with status") > enginesEnded; }, deadlineMs))
                    << syncLog().toStdString();
            EXPECT_EQ(requestsAfterTheAction(received, asked, "Closing app..."), QStringList{})
                << log().toStdString() << syncLog().toStdString();
            release();
            EXPECT_EQ(errorLinesSince("Closing app..."), QStringList{});
            continue;
        }

        if (userAction == Action::Logout) {
            const QString from = "Performing logout";
            // A request made a moment before the click may reach the server after its count.
            const QDateTime clicked = QDateTime::currentDateTime().addSecs(-1);
            const int accepted = count("User accepted to cancel refresh");
            // The rounds before left lines of their own logouts in the same log.
            const int opened = count("Opening login dialog");
            ASSERT_TRUE(logOutFromTheSettings(*client));
            const auto loggedOut = [&] { return count("Opening login dialog") > opened; };
            EXPECT_TRUE(waitFor(loggedOut, 3000)) << "the logout waits for the server\n" << log().toStdString();
            if (!loggedOut())
                release();
            ASSERT_TRUE(waitFor(loggedOut, deadlineMs)) << log().toStdString();
            // From the user's answer that the refresh be cancelled, when asked.
            const bool asked = count("User accepted to cancel refresh") > accepted;
            const qint64 ms = loggedMsBetween(asked ? "User accepted to cancel refresh" : from, "Opening login dialog");
            reportTime(row.name, "logout", ms);
            EXPECT_GE(ms, 0);
            EXPECT_LE(ms, 2000);
            release();
            // Nothing of the leaving session goes out after the logout but the logout itself.
            QStringList after;
            EXPECT_FALSE(waitFor([&] {
                after = requestsAfterTheAction(received, clicked, from);
                return !after.isEmpty();
            }, 1500)) << after.join(", ").toStdString();
            EXPECT_EQ(m_server.state().sessionIds("alice"), std::vector<std::string>{}) << "the session stays open";
            EXPECT_EQ(errorLinesSince(asked ? "Refresh is running, asking user" : from), QStringList{});
            // The next login works.
            const int online = count("Entering Online state");
            const int logins = count("Login ended with result 0");
            ASSERT_TRUE(typeCredentials(*client, [&] { return count("Login ended with result 0") > logins; }));
            EXPECT_TRUE(waitFor([&] { return count("Entering Online state") > online; }, 2 * deadlineMs))
                << log().toStdString();
            quit(*client);
            continue;
        }

        // Cancel.
        const QString from = "Cancel refresh request";
        const QString cancelled = "Refresh completed with status: Cancelled";
        const int ended = count(cancelled);
        ASSERT_TRUE(clickCancel(*client));
        EXPECT_TRUE(waitFor([&] { return count(cancelled) > ended; }, 3000)) << "the cancel waits for the server\n"
                                                                             << log().toStdString();
        if (count(cancelled) == ended)
            release();
        ASSERT_TRUE(waitFor([&] { return count(cancelled) > ended; }, deadlineMs)) << log().toStdString();
        const qint64 ms = loggedMsBetween(from, cancelled);
        reportTime(row.name, "cancel", ms);
        EXPECT_GE(ms, 0);
        EXPECT_LE(ms, 2000);
        EXPECT_TRUE(waitFor([&] { return syncLog().count("Refresh ended with status Cancelled") > 0
                                         && syncLog().count("Refresh ended with status") > enginesEnded; },
                            deadlineMs)) << syncLog().toStdString();
        // The engine sent nothing more once it heard the cancel.
        const QString sync = syncLog();
        const QString prefix = "Performing request [";
        for (int at = sync.indexOf(prefix, sync.lastIndexOf("Cancel request received")); at >= 0;
             at = sync.indexOf(prefix, at + 1)) {
            const QString id = sync.mid(at + prefix.size()).section(']', 0, 0);
            EXPECT_TRUE(sync.contains("Request [" + id + "] not made")) << sync.mid(at).section('\n', 0, 0).toStdString();
        }
        // Nor was the held request sent again.
        EXPECT_EQ(requestsAfter(received).filter(QString::fromStdString(row.request.path).remove('*')), QStringList{});
        release();
        EXPECT_EQ(errorLinesSince(from), QStringList{});
        // The next refresh brings what the cancelled one did not.
        const int succeeded = count("Refresh completed with status: Success");
        ASSERT_TRUE(clickUpdateNow(*client));
        EXPECT_TRUE(waitFor([&] { return count("Refresh completed with status: Success") > succeeded && row.synced(); },
                            2 * deadlineMs)) << log().toStdString();
        quit(*client);
    }

    // The next start comes up as usual.
    ASSERT_TRUE(logIn(m_url, "alice", "secret", m_root));
    const int online = count("Entering Online state");
    QProcess &client = start({});
    EXPECT_TRUE(waitFor([&] { return count("Entering Online state") > online; }, 2 * deadlineMs)) << log().toStdString();
    quit(client);
}

INSTANTIATE_TEST_SUITE_P(, WaitingRequestTest,
                         ::testing::Values(ActionInPhase{UserAction::Quit, Phase::Login},
                                           ActionInPhase{UserAction::Quit, Phase::Services},
                                           ActionInPhase{UserAction::Quit, Phase::Refresh},
                                           ActionInPhase{UserAction::Logout, Phase::Services},
                                           ActionInPhase{UserAction::Logout, Phase::Refresh},
                                           ActionInPhase{UserAction::Cancel, Phase::Refresh}),
                         actionInPhaseName);

// On a German desktop the application speaks German: the first-run wizard after the login has
// its German title.
TEST_F(SyncClientProcessTest, GermanDesktopGetsGermanTexts)
{
    testserver::TestServer server;
    ASSERT_TRUE(server.start());
    ASSERT_NE(server.addAccount("alice", "Demo-Pa55word"), 0);
    m_env.insert("TESTAPP_BRAND_SERVER_URL", QString::fromStdString(server.baseUrl()));
    for (const char *name : {"LC_ALL", "LC_MESSAGES", "LANGUAGE"})
        m_env.remove(name);
    m_env.insert("LANG", "de_DE.UTF-8");

    QProcess &client = start({});
    ASSERT_NO_FATAL_FAILURE(logInThroughTheWindow(client, "alice", "Demo-Pa55word"));
    EXPECT_TRUE(waitFor([&] { return !visibleWindow(client, "Test App - Ihr digitales Leben, ganz einfach").isEmpty(); },
                        deadlineMs))
        << log().toStdString();
    EXPECT_TRUE(log().contains("loaded de localization"));
}

TEST_F(SyncClientProcessTest, SecondStartThatCannotReachTheFirstExitsWithOne)
{
    // A lock holder that never listens.
    QDir().mkpath(m_home.path() + "/.config/Corvane Labs/Test App");
    QFile lock(m_home.path() + "/.config/Corvane Labs/Test App/Corvane Labs-TestApp-SingleApplication.lock");
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    // QLockFile's format: the pid of a live process (this test), the application name, the host.
    lock.write(QByteArray::number(QCoreApplication::applicationPid()) + "\nSyncClientProcessTest\n"
               + QSysInfo::machineHostName().toUtf8() + "\n");
    lock.close();
    EXPECT_EQ(finish(start({})), 1);
}

TEST_F(SyncClientProcessTest, WithoutATrayHostItSaysSoAndExitsWithOne)
{
    // A display of its own, with no tray host on it.
    QTemporaryDir displayFolder;
    QProcess xvfb;
    // No access control, as scripts/with-display: a machine whose host name does not resolve
    // would refuse the local client.
    xvfb.start("bash", {"-c", "exec Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp -ac 3>\"$0\"",
                        displayFolder.path() + "/display"});
    ASSERT_TRUE(xvfb.waitForStarted(deadlineMs));
    QString display;
    ASSERT_TRUE(waitFor([&] {
        QFile file(displayFolder.path() + "/display");
        display = file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).trimmed() : QString();
        return !display.isEmpty();
    }, deadlineMs));
    m_env.insert("DISPLAY", ":" + display);

    QProcess &client = start({});
    ASSERT_TRUE(waitFor([&] { return log().contains("System tray cannot be detected on this system"); }, deadlineMs))
        << log().toStdString();
    ASSERT_TRUE(dismissLastBox(client, "Test App")) << log().toStdString();
    EXPECT_EQ(finish(client), 1) << log().toStdString();
    xvfb.terminate();
    xvfb.waitForFinished(deadlineMs);
}

TEST_F(SyncClientProcessTest, WithoutABrandItSaysSoAndExitsWithOne)
{
    QTemporaryDir bundle;
    ASSERT_TRUE(QDir().mkpath(bundle.path() + "/bin"));
    ASSERT_TRUE(QFile::copy(stage + "/bin/syncclient", bundle.path() + "/bin/syncclient"));
    QProcess &client = start({}, bundle.path() + "/bin/syncclient");
    ASSERT_TRUE(dismissLastBox(client, "syncclient")) << log().toStdString();
    EXPECT_EQ(finish(client), 1);
}

} // namespace
