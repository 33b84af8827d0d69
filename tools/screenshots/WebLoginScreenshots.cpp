/*
 * Takes the web login window and its certificate prompt, against an identity provider and a TLS
 * page server started on this computer. The login window is drawn by a separate browser program,
 * so its picture is read from the screen by window id; the prompt is one of this program's own
 * widgets and is rendered directly. Two brands that differ only in their authorization address
 * lead the same login code to the one page or the other. Both parts wait on the event loop with a
 * time limit, so a browser that never answers ends in a failed picture and not in a hang.
 */
#include "tools/screenshots/WebLoginScreenshots.h"
#include "tools/screenshots/ScreenshotFiles.h"

#include "app/common/StaticBrand.h"
#include "common/client/ClientConfig.h"
#include "common/orvium/OVMediaRequestManager.h"
#include "components/profileChecker/ProfileFieldsHelper.h"
#include "core/authentication/AuthenticationRequestHandler.h"
#include "core/coreFactory/CoreFactory.h"
#include "sapi/profile/ProfileRequestManagerInterface.h"
#include "tools/testserver/IdentityProvider.h"
#include "tools/testserver/IdentityProviderBrand.h"
#include "tools/testserver/TlsPageServer.h"
#include "widgets/login/webview/LoginWebEnginPage.h"
#include "widgets/login/webview/LoginWebView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <unistd.h>

namespace {

// For windows of this program; the overload below takes a window id.
bool saveImage(QWidget &window, const QString &folder, const QString &name)
{
    return savePicture(window.grab().toImage(), folder, name);
}

// A window of another program, as the display shows it.
bool saveImage(WId window, const QString &folder, const QString &name)
{
    return savePicture(QGuiApplication::primaryScreen()->grabWindow(window).toImage(), folder, name);
}

} // namespace

bool saveWebLoginScreenshots(const QString &folder)
{
    testserver::IdentityProvider provider;
    testserver::TlsPageServer tls;
    if (!provider.start() || !tls.start()) {
        std::printf("FAILED the web login's loopback servers did not start\n");
        return false;
    }
    std::unique_ptr<ClientConfig> config(ClientConfig::getInstance("Corvane Screenshots/WebLogin", "oauth2"));
    // A loopback address, so that nothing here asks a server outside this computer.
    config->setSyncURL("http://127.0.0.1:9");
    KVX::CoreFactory factory(*config);
    std::unique_ptr<KVX::AuthenticationRequestHandler> auth = factory.getAuthenticationHandler();

    // Copied below with one value changed: the second brand opens its sign-in page on the TLS
    // server, whose certificate brings up the prompt.
    const StaticBrand::Values values = testserver::identityProviderBrand(provider);
    StaticBrand brand(values);
    StaticBrand::Values secureValues = values;
    secureValues.oauth2AuthorizationUrl = QString::fromStdString(tls.baseUrl() + "/authorize");
    StaticBrand secureBrand(secureValues);

    // The browser window program is staged beside this one.
    LoginWebEnginPage::setProgram(QCoreApplication::applicationDirPath() + "/syncclient-weblogin");
    bool ok = true;
    {
        LoginWebView view(&brand, *auth, *config, factory.getMediaRequestManager(),
                          std::make_unique<ProfileFieldsHelper>(factory.getProfileRequestManager()));
        LoginWebEnginPage *page = view.page();
        bool loaded = false;
        // The flag of loadFinished is ignored: a load that failed ends the wait as well, and the
        // picture shows what came of it.
        QObject::connect(page, &LoginWebEnginPage::loadFinished, [&](bool) { loaded = true; });
        // Both are needed, since the page can report its load before the browser's window is known
        // here.
        ok = waitUntil([&] { return loaded && page->window(); }, 30000) && ok;
        // The page paints a moment after it has loaded.
        waitUntil([] { return false; }, 1500);
        // The window is tested again, because the wait above may have run out without one.
        ok = page->window() && saveImage(page->window()->winId(), folder, "web-login") && ok;
    }
    {
        bool saved = false;
        QTimer look;
        // A prompt can hold the program in an event loop of its own. A timer still fires in there,
        // where code after the view's construction would not be reached.
        QObject::connect(&look, &QTimer::timeout, [&] {
            for (QWidget *widget : QApplication::topLevelWidgets()) {
                auto *box = qobject_cast<QMessageBox *>(widget);
                if (!box || !box->isVisible() || box->objectName() != QLatin1String("certificateErrorBox"))
                    continue;
                // Stopped before the save and the click, so that the box is handled once.
                look.stop();
                saved = saveImage(*box, folder, "web-login-certificate");
                // Declines the certificate, which closes the prompt and lets the login code go on.
                for (QAbstractButton *button : box->buttons())
                    if (box->buttonRole(button) == QMessageBox::NoRole)
                        button->click();
            }
        });
        // Started before the view is built, so that a prompt is seen however early it appears.
        look.start(200);
        LoginWebView view(&secureBrand, *auth, *config, factory.getMediaRequestManager(),
                          std::make_unique<ProfileFieldsHelper>(factory.getProfileRequestManager()));
        // The timer also stops when the box was found but its picture could not be saved; the wait
        // then ends at once, and "saved" makes the result false.
        ok = waitUntil([&] { return saved || !look.isActive(); }, 30000) && saved && ok;
        if (!saved)
            std::printf("FAILED the certificate prompt did not appear\n");
    }
    return ok;
}
