#include "support/QtPrinters.h"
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

const QString stage = QStringLiteral(SYNC_BUILD_DIR "/stage");
const int deadlineMs = 60000;

QString run(const QString &program, const QStringList &arguments, const QProcessEnvironment &env)
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(program, arguments);
    process.waitForFinished(deadlineMs);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

class WebLoginProcessTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "needs an X display with a tray host: run under scripts/with-display";
        ASSERT_TRUE(m_home.isValid());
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

        m_env = QProcessEnvironment::systemEnvironment();
        m_env.remove("QT_QPA_PLATFORM");
        m_env.insert("HOME", m_home.path());
        m_env.insert("XDG_CONFIG_HOME", m_home.path() + "/.config");
        m_env.insert("XDG_RUNTIME_DIR", m_home.path());
        m_env.insert("TESTAPP_BRAND_FILE", m_home.path() + "/brand.json");
        // Tests run as root, where the browser's sandbox cannot start.
        m_env.insert("QTWEBENGINE_DISABLE_SANDBOX", "1");
    }
    void TearDown() override
    {
        if (m_client.state() != QProcess::NotRunning) {
            m_client.kill();
            m_client.waitForFinished(5000);
        }
    }
    QString log() const
    {
        QFile file(m_home.path() + "/.config/Corvane Labs/Test App/logs/applog.txt");
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    QString visibleWindow(const QString &title) const
    {
        const QString pid = QString::number(m_client.processId());
        return run("xdotool", {"search", "--all", "--onlyvisible", "--pid", pid, "--name", "^" + title + "$"}, m_env)
            .split('\n')
            .first();
    }

    testserver::TestServer server;
    testserver::IdentityProvider provider;
    QTemporaryDir m_home;
    QProcessEnvironment m_env;
    QProcess m_client;
};

} // namespace

TEST_F(WebLoginProcessTest, WebLoginLogsInAndLeavesNoBrowserProcessBehind)
{
    m_client.setProcessEnvironment(m_env);
    m_client.setProcessChannelMode(QProcess::ForwardedChannels);
    m_client.start(stage + "/bin/syncclient", QStringList());
    ASSERT_TRUE(m_client.waitForStarted(deadlineMs));

    QString window;
    ASSERT_TRUE(waitFor([&] { return !(window = visibleWindow(" ")).isEmpty(); }, deadlineMs)) << log().toStdString();
    ASSERT_TRUE(waitFor([&] { return !provider.authorizationRequests().empty(); }, deadlineMs));
    EXPECT_FALSE(webEngineProcesses(pid_t(m_client.processId())).empty());

    // The user name field has the focus once the page is there; Return submits the form. Keys
    // typed while the page was still loading can get lost: then the person types again.
    for (int attempt = 0; attempt < 5 && provider.tokenRequests().empty(); ++attempt) {
        run("xdotool", {"windowactivate", "--sync", window}, m_env);
        run("xdotool", {"windowfocus", "--sync", window, "type", "--delay", "30", "oliver"}, m_env);
        run("xdotool", {"windowfocus", "--sync", window, "key", "--clearmodifiers", "Return"}, m_env);
        waitFor([&] { return !provider.tokenRequests().empty(); }, 5000);
    }
    ASSERT_EQ(provider.tokenRequests().size(), 1u) << log().toStdString();
    ASSERT_TRUE(waitFor([&] { return log().contains("Post login actions completed with success"); }, deadlineMs))
        << log().toStdString();

    // The login window is gone, and the browser's processes with it.
    ASSERT_TRUE(waitFor([&] { return visibleWindow(" ").isEmpty(); }, deadlineMs));
    EXPECT_TRUE(waitFor([&] { return webEngineProcesses(pid_t(m_client.processId())).empty(); }, deadlineMs))
        << webEngineProcesses(pid_t(m_client.processId())).size() << " browser processes left";
    EXPECT_EQ(m_client.state(), QProcess::Running);
    const QString text = log();
    EXPECT_FALSE(text.contains("idp-access-token")) << "a token reached the log";
}

// The browser is the tray's alone: the engine, started for every refresh, never loads it.
TEST(WebLoginLinkTest, OnlyTheTrayProgramLoadsTheBrowserLibraries)
{
    const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QString engine = run("ldd", {stage + "/bin/syncclient-sync"}, env);
    const QString tray = run("ldd", {stage + "/bin/syncclient"}, env);
    ASSERT_TRUE(engine.contains("libQt5Core")) << engine.toStdString();
    EXPECT_FALSE(engine.contains("WebEngine")) << engine.toStdString();
    EXPECT_TRUE(tray.contains("libQt5WebEngineWidgets")) << tray.toStdString();
}
