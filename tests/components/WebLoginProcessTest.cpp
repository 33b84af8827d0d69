#include "support/QtPrinters.h"
#include "support/TrayProcessTest.h"
#include "support/WaitFor.h"
#include "support/WebEngineProcesses.h"
#include "tools/testserver/IdentityProvider.h"
#include "tools/testserver/TestServer.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <memory>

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
        // Tests run as root, where the browser's sandbox cannot start.
        m_env.insert("QTWEBENGINE_DISABLE_SANDBOX", "1");
    }

    testserver::TestServer server;
    testserver::IdentityProvider provider;
};

} // namespace

TEST_F(WebLoginProcessTest, WebLoginLogsInAndLeavesNoBrowserProcessBehind)
{
    QProcess &client = start(stage + "/bin/syncclient", {});

    QString window;
    ASSERT_TRUE(waitFor([&] { return !(window = visibleWindow(client, " ")).isEmpty(); }, deadlineMs)) << log().toStdString();
    ASSERT_TRUE(waitFor([&] { return !provider.authorizationRequests().empty(); }, deadlineMs));
    EXPECT_FALSE(webEngineProcesses(pid_t(client.processId())).empty());

    // The user name field has the focus once the page is there; Return submits the form. Keys
    // typed while the page was still loading can get lost: then the person types again.
    for (int attempt = 0; attempt < 5 && provider.tokenRequests().empty(); ++attempt) {
        xdotool({"windowactivate", "--sync", window});
        xdotool({"windowfocus", "--sync", window, "type", "--delay", "30", "oliver"});
        xdotool({"windowfocus", "--sync", window, "key", "--clearmodifiers", "Return"});
        waitFor([&] { return !provider.tokenRequests().empty(); }, 5000);
    }
    ASSERT_EQ(provider.tokenRequests().size(), 1u) << log().toStdString();
    ASSERT_TRUE(waitFor([&] { return log().contains("Post login actions completed with success"); }, deadlineMs))
        << log().toStdString();

    // The login window is gone, and the browser's processes with it.
    ASSERT_TRUE(waitFor([&] { return visibleWindow(client, " ").isEmpty(); }, deadlineMs));
    EXPECT_TRUE(waitFor([&] { return webEngineProcesses(pid_t(client.processId())).empty(); }, deadlineMs))
        << webEngineProcesses(pid_t(client.processId())).size() << " browser processes left";
    EXPECT_EQ(client.state(), QProcess::Running);
    const QString text = log();
    EXPECT_FALSE(text.contains("idp-access-token")) << "a token reached the log";
}

// The browser is the tray's alone: the engine, started for every refresh, never loads it.
TEST(WebLoginLinkTest, OnlyTheTrayProgramLoadsTheBrowserLibraries)
{
    const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QString engine = TrayProcessTest::run("ldd", {stage + "/bin/syncclient-sync"}, env);
    const QString tray = TrayProcessTest::run("ldd", {stage + "/bin/syncclient"}, env);
    ASSERT_TRUE(engine.contains("libQt5Core")) << engine.toStdString();
    EXPECT_FALSE(engine.contains("WebEngine")) << engine.toStdString();
    EXPECT_TRUE(tray.contains("libQt5WebEngineWidgets")) << tray.toStdString();
}
