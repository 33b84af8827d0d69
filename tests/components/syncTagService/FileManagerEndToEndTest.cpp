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
    EXPECT_TRUE(waitFor([&] {
        return fmclient({"options", root + "/Docs"}) == "shareAllowed 1 linkAllowed 1 shared 0 hasLink 1";
    }, deadlineMs)) << log().toStdString();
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

} // namespace
