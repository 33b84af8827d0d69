#include "support/QtPrinters.h"
#include "support/TrayProcessTest.h"
#include "support/WaitFor.h"
#include "support/WebEngineProcesses.h"
#include "tools/testserver/IdentityProvider.h"
#include "tools/testserver/TestServer.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

#include <unistd.h>

// The staged syncclient of an OAuth2 brand, logging in through its web view on an X display with
// a window manager and a tray host (scripts/with-display), a HOME of its own per test.
namespace {

const QString stage = TrayProcessTest::stageFolder();
const int deadlineMs = 60000;

class WebLoginProcessTest : public TrayProcessTest
{
protected:
    void SetUp() override
    {
        TrayProcessTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        m_deadlineMs = deadlineMs;
        ASSERT_TRUE(server.start());
        ASSERT_TRUE(provider.start());
        testserver::ServerState::AccountSpec account;
        account.user = "oliver";
        account.oauthToken = "idp-access-token";
        ASSERT_TRUE(server.state().createAccount(account).ok());

        const QJsonObject brand{
            {"serverUrl", QString::fromStdString(server.baseUrl())},
            {"authType", "oauth2"},
            {"oauth2AuthorizationUrl", QString::fromStdString(provider.authorizationUrl())},
            {"oauth2TokenUrl", QString::fromStdString(provider.tokenUrl())},
            {"oauth2RedirectUri", QString::fromStdString(provider.redirectUri())},
            {"oauth2Nonce", true},
            {"oauth2KeyIds", QJsonArray{testserver::IdentityProvider::kKeyId}},
            {"oauth2PublicKeys", QJsonArray{QString::fromStdString(provider.publicKey())}}};
        QFile file(m_home.path() + "/brand.json");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(brand).toJson());
        file.close();

        m_env.insert("TESTAPP_BRAND_FILE", m_home.path() + "/brand.json");
        // As root the browser's sandbox cannot start; any other user runs with it.
        if (geteuid() == 0)
            m_env.insert("QTWEBENGINE_DISABLE_SANDBOX", "1");
    }

    testserver::TestServer server;
    testserver::IdentityProvider provider;
};

} // namespace

TEST_F(WebLoginProcessTest, WebLoginLogsInAndLeavesNoBrowserProcessBehind)
{
    QProcess &client = start(stage + "/bin/syncclient", {});
    const pid_t tray = pid_t(client.processId());

    // The browser window is the window program's, below the tray.
    pid_t windowProgram = 0;
    QString window;
    ASSERT_TRUE(waitFor([&] {
        for (pid_t pid : webEngineProcesses(tray))
            if (processName(pid).startsWith("syncclient-webl"))
                windowProgram = pid;
        if (windowProgram)
            window = xdotool({"search", "--all", "--onlyvisible", "--pid", QString::number(windowProgram), "--name", "^Test App$"})
                         .split('\n')
                         .first();
        return !window.isEmpty();
    }, deadlineMs)) << log().toStdString();
    ASSERT_TRUE(waitFor([&] { return !provider.authorizationRequests().empty(); }, deadlineMs));
    ASSERT_TRUE(waitFor([&] { return webEngineProcesses(tray).size() >= 2; }, deadlineMs));

    // The user name field has the focus once the page is there; Return submits the form. Keys
    // typed while the page was still loading can get lost: then the person types again.
    for (int attempt = 0; attempt < 5 && provider.tokenRequests().empty(); ++attempt) {
        xdotool({"windowactivate", "--sync", window});
        xdotool({"windowfocus", "--sync", window, "type", "--delay", "30", "oliver"});
        xdotool({"windowfocus", "--sync", window, "key", "--clearmodifiers", "Return"});
        waitFor([&] { return !provider.tokenRequests().empty(); }, 5000);
    }
    ASSERT_EQ(provider.tokenRequests().size(), 1u) << log().toStdString();
    const std::vector<pid_t> browser = webEngineProcesses(tray);
    ASSERT_TRUE(waitFor([&] { return log().contains("Post login actions completed with success"); }, deadlineMs))
        << log().toStdString();

    // The login window is gone, and every browser process with it: ended, not only moved out of
    // the tray's tree.
    EXPECT_TRUE(waitFor([&] {
        for (pid_t pid : browser)
            if (!processName(pid).isEmpty())
                return false;
        return webEngineProcesses(tray).empty();
    }, deadlineMs)) << webEngineProcesses(tray).size() << " browser processes left";
    EXPECT_EQ(client.state(), QProcess::Running);

    // Idle, the tray uses next to no processor time (over 10 s, or WEBLOGIN_IDLE_SECONDS for a
    // longer look by hand).
    const auto cpuTicks = [&] {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(tray));
        if (!stat.open(QIODevice::ReadOnly))
            return -1LL;
        const QByteArray text = stat.readAll();
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        return fields.value(11).toLongLong() + fields.value(12).toLongLong(); // utime, stime
    };
    const long long ticksBefore = cpuTicks();
    QElapsedTimer idle;
    idle.start();
    const int idleSeconds = qEnvironmentVariableIsSet("WEBLOGIN_IDLE_SECONDS")
                                ? qEnvironmentVariableIntValue("WEBLOGIN_IDLE_SECONDS")
                                : 10;
    waitFor([] { return false; }, idleSeconds * 1000);
    const double seconds = double(idle.elapsed()) / 1000;
    const double share = double(cpuTicks() - ticksBefore) / double(sysconf(_SC_CLK_TCK)) / seconds;
    std::printf("idle after the web login: %.2f %% of a core over %.0f s\n", share * 100, seconds);
    EXPECT_LT(share, 0.02) << share * 100 << " % of a core while idle";

    const QString text = log();
    EXPECT_FALSE(text.contains("idp-access-token")) << "a token reached the log";
}

// The browser runs in the web login's window program alone: neither the tray nor the engine
// loads it.
TEST(WebLoginLinkTest, OnlyTheWebLoginWindowProgramLoadsTheBrowserLibraries)
{
    const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QString engine = TrayProcessTest::run("ldd", {stage + "/bin/syncclient-sync"}, env);
    const QString tray = TrayProcessTest::run("ldd", {stage + "/bin/syncclient"}, env);
    const QString window = TrayProcessTest::run("ldd", {stage + "/bin/syncclient-weblogin"}, env);
    ASSERT_TRUE(engine.contains("libQt5Core")) << engine.toStdString();
    ASSERT_TRUE(tray.contains("libQt5Widgets")) << tray.toStdString();
    EXPECT_FALSE(engine.contains("WebEngine")) << engine.toStdString();
    EXPECT_FALSE(tray.contains("WebEngine")) << tray.toStdString();
    EXPECT_TRUE(window.contains("libQt5WebEngineWidgets")) << window.toStdString();
}
