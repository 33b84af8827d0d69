// bench_web_login_idle [SECONDS]
//
// One web login of an OAuth2 brand through the real web view and its browser window program
// (the identity provider and the server on loopback, the page's form submitted by its script),
// then the window is destroyed and the process idles for SECONDS (default 60). Prints how many
// browser processes are left below the process and the CPU time it used while idle, as a share of
// one core. Runs on the display given (scripts/with-display) or offscreen.
#include "app/common/StaticBrand.h"
#include "common/client/ClientConfig.h"
#include "common/utils/PlatformAdapter.h"
#include "components/profileChecker/ProfileFieldsHelper.h"
#include "core/authentication/AuthenticationRequestHandler.h"
#include "core/coreFactory/CoreFactory.h"
#include "sapi/profile/ProfileRequestManagerInterface.h"
#include "common/orvium/OVMediaRequestManager.h"
#include "tests/support/WaitFor.h"
#include "tests/support/WebEngineProcesses.h"
#include "tools/testserver/IdentityProvider.h"
#include "tools/testserver/IdentityProviderBrand.h"
#include "tools/testserver/TestServer.h"
#include "widgets/login/webview/LoginWebEnginPage.h"
#include "widgets/login/webview/LoginWebView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
           + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    const int idleSeconds = argc > 1 ? std::atoi(argv[1]) : 60;
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/.config").toUtf8());
    // As root the browser's sandbox cannot start.
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    LoginWebEnginPage::setProgram(QStringLiteral(SYNC_BUILD_DIR "/stage/bin/syncclient-weblogin"));

    testserver::TestServer server;
    testserver::IdentityProvider provider;
    if (!server.start() || !provider.start()) {
        std::fprintf(stderr, "bench_web_login_idle: the loopback servers did not start\n");
        return 1;
    }
    testserver::ServerState::AccountSpec account;
    account.user = "oliver";
    account.oauthToken = "idp-access-token";
    server.state().createAccount(account);

    Corvane::PlatformAdapter::init("Corvane Bench/WebLoginIdle", true);
    std::unique_ptr<ClientConfig> config(ClientConfig::getInstance("Corvane Bench/WebLoginIdle", "oauth2"));
    config->setSyncURL(server.baseUrl());
    KVX::CoreFactory factory(*config);
    std::unique_ptr<KVX::AuthenticationRequestHandler> auth = factory.getAuthenticationHandler();

    StaticBrand brand(testserver::identityProviderBrand(provider, server.baseUrl()));

    QElapsedTimer loginTime;
    loginTime.start();
    auto view = std::make_unique<LoginWebView>(
        &brand, *auth, *config, factory.getMediaRequestManager(),
        std::make_unique<ProfileFieldsHelper>(factory.getProfileRequestManager()));
    provider.submitSignIn();
    waitFor([&] { return view->result() == QDialog::Accepted; }, 60000);
    if (view->result() != QDialog::Accepted) {
        std::fprintf(stderr, "bench_web_login_idle: the web login did not succeed\n");
        return 1;
    }
    const double loginSeconds = double(loginTime.elapsed()) / 1000;
    const size_t duringLogin = webEngineProcesses().size();
    view.reset();
    waitFor([] { return webEngineProcesses().empty(); }, 20000);

    const double before = cpuSeconds();
    QElapsedTimer idle;
    idle.start();
    QTimer::singleShot(idleSeconds * 1000, &app, &QCoreApplication::quit);
    app.exec();
    const double used = cpuSeconds() - before;
    const double wall = double(idle.elapsed()) / 1000;
    std::printf("web login: %.1f s to the accepted window, %zu browser processes during it, %zu left after it\n",
                loginSeconds, duringLogin, webEngineProcesses().size());
    std::printf("web login: idle after the window closed: %.2f %% of a core over %.0f s\n", 100.0 * used / wall, wall);
    return 0;
}
