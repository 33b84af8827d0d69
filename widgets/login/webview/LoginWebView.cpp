#include "widgets/login/webview/LoginWebView.h"

#include "common/client/ClientConfig.h"
#include "common/orvium/OVMediaRequestManager.h"
#include "components/profileChecker/ProfileFieldsHelper.h"
#include "components/utils/LocalizableStrings.h"
#include "widgets/dialogs/ErrorMessageBox.h"
#include "widgets/login/ProxyAuthDialog.h"
#include "widgets/login/webview/LoginWebEnginPage.h"
#include "widgets/login/webview/WebViewControllerFactory.h"

#include <easylogging++.h>

#include <QAuthenticator>
#include <QCoreApplication>
#include <QCloseEvent>
#include <QProgressBar>
#include <QStatusBar>
#include <QVBoxLayout>
#include <QWebEngineCookieStore>
#include <QWebEngineProfile>
#include <QWebEngineView>

namespace {

// The browser starts with the first web view and lives until the process ends. Its zygote
// processes would stay as long as the tray; without the sandbox they are not needed, so that no
// browser process outlives the login window. With the sandbox they cannot be turned off.
void prepareBrowser()
{
    static bool prepared = false;
    if (prepared)
        return;
    prepared = true;
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    const bool sandboxOff = qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX") || flags.contains("--no-sandbox")
                            || QCoreApplication::arguments().contains(QStringLiteral("--no-sandbox"));
    if (!sandboxOff || flags.contains("--no-zygote"))
        return;
    flags += flags.isEmpty() ? "--no-zygote" : " --no-zygote";
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
}

} // namespace

LoginWebView::LoginWebView(const BrandingInterface *brand, KVX::AuthenticationRequestHandler &authHandler,
                           ClientConfig &config, std::unique_ptr<Corvane::OVMediaRequestManager> requestManager,
                           std::unique_ptr<ProfileFieldsHelper> profileFields, QWidget *parent)
    : LoginWidget(brand, authHandler, config, std::move(requestManager), std::move(profileFields), parent)
{
    prepareBrowser();
    m_closeRequested = true;
    m_controller = WebViewControllerFactory::getWebViewController(this, brand, config);
    m_credentials = Corvane::UserCredentials();
    m_configuration = &config;
    m_proxyAttempts = 0;

    m_webView = new QWebEngineView(this);
    auto *layout = new QVBoxLayout;
    auto *page = new LoginWebEnginPage(m_webView);
    connect(page, &LoginWebEnginPage::closeRequest, this, &LoginWebView::closeRequested);
    m_webView->setPage(page);
    m_webView->setFixedSize(800, 620);

    m_progressBar = new QProgressBar(this);
    m_progressBar->setRange(0, 0);
    m_progressBar->setTextVisible(false);
    m_progressBar->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    m_statusBar = new QStatusBar(this);
    m_statusBar->addPermanentWidget(m_progressBar);
    m_statusBar->hide();
    m_statusBar->setFixedSize(800, 15);

    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The window fits the browser, and grows by the status bar while it shows.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(m_webView);
    layout->addWidget(m_statusBar);
    setLayout(layout);

    connect(page, &QWebEnginePage::loadFinished, this, &LoginWebView::processLoadedPage);
    connect(page, &QWebEnginePage::proxyAuthenticationRequired, this, &LoginWebView::hanldeProxyAuthentication);
    connect(page, &QWebEnginePage::loadStarted, this, [this] { m_statusBar->show(); });

    m_controller->connectToPage();
    connect(page, &QWebEnginePage::titleChanged, this, &LoginWebView::titleChanged);
    connect(page, &QWebEnginePage::urlChanged, this, &LoginWebView::urlChanged);

    m_controller->navigateToLoginUrl();
}

LoginWebView::~LoginWebView()
{
    // The page goes before the controller that listens to it.
    delete m_webView;
    m_webView = nullptr;
}

QString LoginWebView::getServerUrl() const
{
    return QString::fromStdString(m_configuration->getSyncURL());
}

Corvane::UserCredentials LoginWebView::getUserCredentials() const
{
    return m_credentials;
}

void LoginWebView::setErrorMessage(const QString &message)
{
    if (message.isEmpty())
        return;
    m_controller->navigateToLoginUrl();
    ErrorMessageBox box(m_brand, message, QObject::tr(LocalizableStrings::OK_), this);
    box.exec();
}

void LoginWebView::setStatusBarVisibile(bool visible)
{
    m_statusBar->setVisible(visible);
}

void LoginWebView::performOnlineLogin(const Corvane::UserCredentials &credentials)
{
    m_credentials = credentials;
    LoginWidget::performOnlineLogin();
    // An accepted window is on its way to being destroyed: a fresh page would show it again.
    if (result() == QDialog::Accepted)
        return;
    m_controller->navigateToLoginUrl();
}

void LoginWebView::setUrl(const QUrl &url)
{
    m_closeRequested = false;
    m_webView->page()->profile()->cookieStore()->deleteAllCookies();
    m_webView->load(url);
    show();
}

void LoginWebView::processLoadedPage(bool ok)
{
    m_statusBar->hide();
    if (m_closeRequested) {
        close();
        return;
    }
    if (!ok)
        LOG(ERROR) << "Load error: " << m_webView->url().toString().toStdString();
}

void LoginWebView::closeRequested()
{
    m_closeRequested = true;
}

void LoginWebView::hanldeProxyAuthentication(const QUrl &, QAuthenticator *authenticator, const QString &proxyHost)
{
    LOG(INFO) << "Proxy " << proxyHost.toStdString() << " requires authentication";
    const std::string user = m_configuration->getProxyUsername();
    const std::string password = m_configuration->getProxyPassword();
    if (!user.empty() && !password.empty() && m_proxyAttempts == 0) {
        authenticator->setUser(QString::fromStdString(user));
        authenticator->setPassword(QString::fromStdString(password));
        ++m_proxyAttempts;
        return;
    }
    ProxyAuthDialog dialog(*m_brand, this);
    if (dialog.exec() == QDialog::Accepted) {
        m_configuration->setProxyUser(dialog.getUsername());
        m_configuration->setProxyPassword(dialog.getPassword());
        authenticator->setUser(QString::fromStdString(m_configuration->getProxyUsername()));
        authenticator->setPassword(QString::fromStdString(m_configuration->getProxyPassword()));
        m_proxyAttempts = 0;
        return;
    }
    close();
}

void LoginWebView::closeEvent(QCloseEvent *event)
{
    emit closed();
    event->accept();
}
