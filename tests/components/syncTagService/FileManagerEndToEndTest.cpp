#include "support/QtPrinters.h"
#include "support/TrayProcessTest.h"
#include "support/WaitFor.h"
#include "tools/testserver/TestServer.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <memory>

// The file-manager client of the staging tree against the staged syncclient on an X display
// (scripts/with-display), with the test server and the real engine.
namespace {

const QString stage = TrayProcessTest::stageFolder();
const int deadlineMs = 60000;

class FileManagerEndToEndTest : public TrayProcessTest
{
protected:
    void SetUp() override
    {
        TrayProcessTest::SetUp();
        m_deadlineMs = deadlineMs;
        m_env.insert("TESTAPP_BRAND_POLL_INTERVAL", "1");
    }
    // What fmclient printed; "error <code>" when it failed.
    QString fmclient(const QStringList &arguments)
    {
        QProcess process;
        process.setProcessEnvironment(m_env);
        process.start(stage + "/bin/fmclient", arguments);
        process.waitForFinished(deadlineMs);
        if (process.exitCode() != 0)
            return "error " + QString::number(process.exitCode()) + ": " + QString::fromUtf8(process.readAllStandardError());
        return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    }
    // The viewable dialogs of the process (boxes and windows, not its tray icon or tray messages),
    // each as "id widthxheight".
    QStringList dialogs(const QProcess &process) const
    {
        QStringList result;
        const QString pid = QString::number(process.processId());
        for (const QString &window :
             xdotool({"search", "--all", "--onlyvisible", "--pid", pid, "--classname", "syncclient"}).split('\n', Qt::SkipEmptyParts)) {
            QProcess xprop;
            xprop.setProcessEnvironment(m_env);
            xprop.start("xprop", {"-id", window, "_NET_WM_WINDOW_TYPE"});
            xprop.waitForFinished(deadlineMs);
            if (!xprop.readAllStandardOutput().contains("_NET_WM_WINDOW_TYPE_DIALOG"))
                continue;
            QString width;
            QString height;
            for (const QString &line : xdotool({"getwindowgeometry", "--shell", window}).split('\n')) {
                if (line.startsWith("WIDTH="))
                    width = line.mid(6);
                else if (line.startsWith("HEIGHT="))
                    height = line.mid(7);
            }
            if (!width.isEmpty())
                result << window + " " + width + "x" + height;
        }
        return result;
    }
    // The login window as a person uses it: the credentials typed, Return. Keys typed while the
    // window still settled can get lost: then the person types again.
    ::testing::AssertionResult logInThroughTheWindow(const QString &window, const QString &user, const QString &password)
    {
        const auto attempts = [&] { return log().count("Login ended with result "); };
        const auto succeeded = [&] { return log().count("Login ended with result 0"); };
        const int before = succeeded();
        for (int attempt = 0; attempt < 8 && succeeded() == before; ++attempt) {
            const int tried = attempts();
            if (!activate(window))
                return ::testing::AssertionFailure() << "the login window never became active";
            pressKeys(window, {"ctrl+a"});
            typeText(window, user);
            pressKeys(window, {"Tab", "ctrl+a"});
            typeText(window, password);
            pressKeys(window, {"Return"});
            waitFor([&] { return attempts() > tried; }, 10000);
        }
        if (!waitFor([&] { return succeeded() > before; }, deadlineMs))
            return ::testing::AssertionFailure() << "no login\n" << log().toStdString();
        return ::testing::AssertionSuccess();
    }
    // How many requests of that path and action the server has answered or holds.
    static int requestsTo(testserver::TestServer &server, const std::string &path, const std::string &action)
    {
        int count = 0;
        for (const auto &entry : server.requestLog().entries())
            count += entry.path == path && entry.action == action;
        return count;
    }
    // An fmclient command whose request the server holds: the window that asks first, if any, is
    // answered with Return until the request is out.
    ::testing::AssertionResult requestHeldAtTheServer(testserver::TestServer &server, const QProcess &client,
                                                      const QStringList &command, const std::string &path,
                                                      const std::string &action, const char *confirmTitle)
    {
        server.faults().stallNext({{path, action}, 1, 600});
        const QString printed = fmclient(command);
        if (!printed.isEmpty())
            return ::testing::AssertionFailure() << "fmclient: " << printed.toStdString();
        const auto held = [&] { return server.faults().stalledRequests() == 1; };
        if (confirmTitle) {
            ::testing::AssertionResult answered = answerWithReturn(client, confirmTitle, [&] { return waitFor(held, 2000); });
            if (!answered)
                return answered << "\n" << log().toStdString();
        }
        if (!waitFor(held, deadlineMs))
            return ::testing::AssertionFailure() << "the server never held the request\n" << log().toStdString();
        return ::testing::AssertionSuccess();
    }
    // The session ends on the server and cannot be renewed (the engine may try too): the remote
    // poll logs the user out.
    ::testing::AssertionResult sessionEndsOnTheServer(testserver::TestServer &server)
    {
        const int logins = log().count("Opening login dialog");
        server.state().expireSessions("alice");
        server.faults().failNext({{"/sapi/login", "login"}, 1000, 401});
        const bool loggedOut = waitFor([&] { return log().count("Opening login dialog") > logins; }, deadlineMs);
        server.faults().clear();
        return loggedOut ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << "no logout\n" << log().toStdString();
    }
};

TEST_F(FileManagerEndToEndTest, TheToolsClientAsksBadgesOptionsAndLinksAndHearsTheRefreshes)
{
    testserver::TestServer server;
    ASSERT_TRUE(server.start());
    const qint64 rootId = server.addAccount("alice", "secret");
    const qint64 docs = server.state().createFolder("alice", rootId, "Docs").id;
    ASSERT_TRUE(server.state().createFile("alice", docs, "a.txt", "alpha").ok());
    const QString url = QString::fromStdString(server.baseUrl());
    const QString root = m_home.path() + "/root";
    ASSERT_TRUE(logIn(url, "alice", "secret", root));

    QProcess &client = start(stage + "/bin/syncclient", {});
    ASSERT_TRUE(waitFor([&] { return QFile::exists(root + "/Docs/a.txt") && log().contains("Refresh completed"); },
                        deadlineMs))
        << log().toStdString();

    EXPECT_EQ(fmclient({"root"}), "id 101 size 1048 root " + root);
    EXPECT_TRUE(waitFor([&] { return fmclient({"badge", root + "/Docs/a.txt"}) == "4"; }, deadlineMs))
        << fmclient({"badge", root + "/Docs/a.txt"}).toStdString();
    // The refreshes the first one leads to (its own downloads, a request made meanwhile) end
    // before the new file is made, so that none takes it up while it is asked about as new.
    const auto refreshes = [&] { return log().count("Refresh completed with status: "); };
    const auto running = [&] { return log().count("] Refresh started") > refreshes(); };
    for (int round = 0; round < 5; ++round) {
        const int seen = refreshes();
        if (!waitFor([&] { return running() || refreshes() > seen; }, 6000))
            break;
        waitFor([&] { return !running(); }, deadlineMs);
    }
    QFile fresh(root + "/new.txt");
    ASSERT_TRUE(fresh.open(QIODevice::WriteOnly));
    fresh.write("new");
    fresh.close();
    EXPECT_EQ(fmclient({"badge", root + "/new.txt"}), "10");
    EXPECT_EQ(fmclient({"badge", "/etc/hosts"}), "1");
    EXPECT_EQ(fmclient({"badge", root + "/../etc/hosts"}), "1");
    // The new file goes up with the refresh its change starts, and then shows as synced.
    EXPECT_TRUE(waitFor([&] { return fmclient({"badge", root + "/new.txt"}) == "4"; }, deadlineMs)) << log().toStdString();

    EXPECT_EQ(fmclient({"options", root + "/Docs"}), "shareAllowed 1 linkAllowed 1 shared 0 hasLink 0");
    EXPECT_EQ(fmclient({"getlink", root + "/Docs"}), "");
    // The tray records the link at once; the folder counts as shared from the refresh that brings
    // the server's new type of it on, which may come first when the link is made while a refresh runs.
    QString options;
    EXPECT_TRUE(waitFor([&] {
        options = fmclient({"options", root + "/Docs"});
        return options == "shareAllowed 1 linkAllowed 1 shared 0 hasLink 1"
               || options == "shareAllowed 1 linkAllowed 1 shared 1 hasLink 1";
    }, deadlineMs)) << options.toStdString() << "\n" << log().toStdString();
    EXPECT_TRUE(waitFor([&] { return fmclient({"badge", root + "/Docs"}) == "12"; }, deadlineMs));

    // A subscriber hears the refresh that brings a new server file: the file, its folders up to
    // the root (in byte order) as it starts, the file when it arrived, the folders at the end.
    QProcess &listener = start(stage + "/bin/fmclient", {"listen"}, QProcess::ForwardedErrorChannel);
    ASSERT_TRUE(waitFor([&] { return listener.canReadLine(); }, deadlineMs));
    EXPECT_EQ(listener.readLine().trimmed(), "listening");
    ASSERT_TRUE(server.state().createFile("alice", docs, "b.txt", "beta").ok());
    const QString b = root + "/Docs/b.txt";
    // Refreshes before this one may still be heard first, and a slow transfer may refresh its
    // folder once more on the way: from the first line naming the new file, these come in order.
    const QStringList expected({b, root, root + "/Docs", b, root, root + "/Docs"});
    const auto inOrder = [&](const QStringList &lines) {
        int next = 0;
        for (int i = lines.indexOf(b); i >= 0 && i < lines.size() && next < expected.size(); ++i) {
            if (lines[i] == expected[next])
                ++next;
        }
        return next == expected.size();
    };
    QString heard;
    EXPECT_TRUE(waitFor([&] {
        heard += QString::fromUtf8(listener.readAll());
        return inOrder(heard.split('\n', Qt::SkipEmptyParts));
    }, deadlineMs)) << heard.toStdString() << log().toStdString();
    EXPECT_TRUE(QFile::exists(b));

    // Make private asks first; Return takes its "Remove".
    EXPECT_EQ(fmclient({"makeprivate", root + "/Docs"}), "");
    QString window;
    ASSERT_TRUE(waitFor([&] {
        window = xdotool({"search", "--all", "--onlyvisible", "--pid", QString::number(client.processId()), "--name",
                      "^Test App - Make it private$"})
                     .split('\n')
                     .first();
        return !window.isEmpty();
    }, deadlineMs)) << log().toStdString();
    pressKeys(window, {"Return"});
    EXPECT_TRUE(waitFor([&] { return server.state().linksByFolder("alice", {docs}).empty(); }, deadlineMs))
        << log().toStdString();
    EXPECT_TRUE(log().contains("User confirmed make private operation"));
}

// A logout while a sharing request waits for a slow server ends the wait: its busy box closes,
// and its late answer shows nothing, neither while logged out nor after the next login.
TEST_F(FileManagerEndToEndTest, LogoutWhileASharingRequestWaitsClosesItsBoxAndDropsItsAnswer)
{
    testserver::TestServer server;
    ASSERT_TRUE(server.start());
    const qint64 rootId = server.addAccount("alice", "secret");
    ASSERT_NE(server.state().createFolder("alice", rootId, "Docs").id, 0);
    ASSERT_TRUE(server.state().setFeatures("alice", {{"securelinks", "active"}}));
    const QString root = m_home.path() + "/root";
    ASSERT_TRUE(logIn(QString::fromStdString(server.baseUrl()), "alice", "secret", root));
    QProcess &client = start(stage + "/bin/syncclient", {});

    struct Row
    {
        const char *name;
        const char *command;
        const char *action; // of "/sapi/link"
        const char *confirmTitle; // a window that asks first, answered with Return
    };
    const Row rows[] = {
        {"make private", "makeprivate", "delete", "Test App - Make it private"},
        {"secure link, loading the link's permissions", "getlink", "get", nullptr},
    };
    int round = 0;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        ++round;
        // A login starts with no features known: a link asked before this session's feature check
        // has answered is a plain one, and its request is not the one held here.
        ASSERT_TRUE(waitFor([&] {
            const QString text = log();
            const int online = text.lastIndexOf("Entering Online state");
            return text.count("Entering Online state") >= round && text.indexOf("Feature check completed", online) > online
                   && QDir(root + "/Docs").exists();
        }, deadlineMs)) << log().toStdString();
        const auto answered = [&] { return requestsTo(server, "/sapi/link", row.action); };
        const int answeredBefore = answered();
        ASSERT_TRUE(requestHeldAtTheServer(server, client, {row.command, root + "/Docs"}, "/sapi/link", row.action,
                                           row.confirmTitle));
        const QStringList waiting = dialogs(client);

        const int logins = log().count("Opening login dialog");
        const int dropped = log().count("its answer is dropped");
        ASSERT_TRUE(sessionEndsOnTheServer(server));
        // Logged out, the login window is the program's only dialog: the sharing window and its
        // busy box are gone.
        const auto ids = [](const QStringList &shown) {
            QStringList result;
            for (const QString &window : shown)
                result << window.section(' ', 0, 0);
            return result;
        };
        QString loginWindow;
        ASSERT_TRUE(waitFor([&] {
            for (const QString &window : ids(dialogs(client))) {
                if (!ids(waiting).contains(window))
                    loginWindow = window;
            }
            return !loginWindow.isEmpty();
        }, deadlineMs)) << log().toStdString();
        EXPECT_TRUE(waitFor([&] { return ids(dialogs(client)) == QStringList{loginWindow}; }, deadlineMs))
            << "while waiting: " << waiting.join(", ").toStdString()
            << "; logged out: " << dialogs(client).join(", ").toStdString();

        // The server answers late, to a session that is gone.
        server.faults().interrupt();
        ASSERT_TRUE(waitFor([&] { return answered() > answeredBefore; }, deadlineMs));
        server.faults().resume();

        ASSERT_TRUE(logInThroughTheWindow(loginWindow, "alice", "secret"));
        // The waiting code has returned once its request was aborted at the logout, or does once
        // the login is done: it drops the answer, where it showed an error box over nothing or
        // asked for another logout.
        EXPECT_TRUE(waitFor([&] {
            return log().count("its answer is dropped") > dropped || log().count("Opening login dialog") > logins + 1;
        }, deadlineMs)) << log().toStdString();
        EXPECT_EQ(log().count("its answer is dropped"), dropped + 1);
        EXPECT_TRUE(waitFor([&] { return dialogs(client).isEmpty(); }, deadlineMs)) << dialogs(client).join(", ").toStdString();
        EXPECT_EQ(log().count("Opening login dialog"), logins + 1);
        EXPECT_EQ(client.state(), QProcess::Running);
    }
}

// A request that waits for a slow server when the user is logged out is not sent again after the
// next login: the server gets it once, under the session it was made in, whoever logs in next.
TEST_F(FileManagerEndToEndTest, RequestWaitingAtALogoutNeverGoesOutUnderTheNextLogin)
{
    testserver::TestServer server;
    ASSERT_TRUE(server.start());
    const qint64 rootId = server.addAccount("alice", "secret");
    ASSERT_NE(server.addAccount("bob", "secret"), 0);
    const qint64 docs = server.state().createFolder("alice", rootId, "Docs").id;
    ASSERT_NE(docs, 0);
    ASSERT_TRUE(server.state().createFile("alice", docs, "a.txt", "alpha").ok());
    ASSERT_TRUE(server.state().setFeatures("alice", {{"securelinks", "active"}}));
    const QString root = m_home.path() + "/root";
    ASSERT_TRUE(logIn(QString::fromStdString(server.baseUrl()), "alice", "secret", root));
    QProcess &client = start(stage + "/bin/syncclient", {});

    struct Row
    {
        const char *name;
        const char *command;
        const char *item;
        const char *path;
        const char *action;
        const char *confirmTitle; // a window whose Return sends the request
        const char *nextUser;
    };
    const Row rows[] = {
        {"the secure link of a folder, the same user next", "getlink", "/Docs", "/sapi/link/folder", "save",
         "Test App - Link permissions", "alice"},
        {"the link of a file, another user next", "getlink", "/Docs/a.txt", "/sapi/media/set", "save", nullptr, "bob"},
    };
    int round = 0;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        ++round;
        ASSERT_TRUE(waitFor([&] { return log().count("Entering Online state") >= round && QFile::exists(root + "/Docs/a.txt"); },
                            deadlineMs))
            << log().toStdString();
        const auto received = [&] { return requestsTo(server, row.path, row.action); };
        ASSERT_EQ(received(), 0);
        ASSERT_TRUE(requestHeldAtTheServer(server, client, {row.command, root + row.item}, row.path, row.action,
                                           row.confirmTitle));

        ASSERT_TRUE(sessionEndsOnTheServer(server));
        QString loginWindow;
        ASSERT_TRUE(waitFor([&] { return !(loginWindow = visibleWindow(client, "Test App")).isEmpty(); }, deadlineMs))
            << log().toStdString();
        ASSERT_TRUE(logInThroughTheWindow(loginWindow, row.nextUser, "secret")) << log().toStdString();

        // Only now the server answers the request of the session that is gone; nothing of it
        // comes again under the new login.
        server.faults().interrupt();
        ASSERT_TRUE(waitFor([&] { return received() == 1; }, deadlineMs));
        server.faults().resume();
        EXPECT_FALSE(waitFor([&] { return received() > 1; }, 5000)) << log().toStdString();
        EXPECT_EQ(received(), 1);
        EXPECT_TRUE(server.state().linksByFolder("alice", {docs}).empty());
        EXPECT_EQ(client.state(), QProcess::Running);
    }
    // The requests the logouts aborted are told as such, not as failures.
    for (const QString &line : log().split('\n'))
        EXPECT_FALSE(line.contains("[ERROR]") && (line.contains("saveFolderLink") || line.contains("getMediaLink")))
            << line.toStdString();
}

} // namespace
