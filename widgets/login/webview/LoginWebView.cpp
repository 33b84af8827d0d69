/*
 * Runs a brand's web login by joining the browser page, the protocol controller and the base
 * class's login. The page's URL and title changes are re-emitted as this view's own signals. The
 * controller picks out the answer among them and hands credentials to performOnlineLogin, or a
 * text to setErrorMessage. Both can lead back to navigateToLoginUrl, so a failed attempt starts
 * again from a fresh login page. The constructor already loads and shows that page, so the page,
 * the controller and the connections have to be made in that order first.
 */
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

#include <QApplication>
#include <QAuthenticator>
#include <QCloseEvent>
#include <QWindow>

LoginWebView::LoginWebView(const BrandingInterface *brand, KVX::AuthenticationRequestHandler &authHandler,
                           ClientConfig &config, std::unique_ptr<Corvane::OVMediaRequestManager> requestManager,
                           std::unique_ptr<ProfileFieldsHelper> profileFields, QWidget *parent)
    : LoginWidget(brand, authHandler, config, std::move(requestManager), std::move(profileFields), parent)
{
    m_closeRequested = true;
    // Drawn by the browser window program; this dialog only runs the login's steps and prompts.
    setAttribute(Qt::WA_DontShowOnScreen);
    // Created before the controller, because a controller's constructor may already call back into
    // the view: the mobile-connect one sets the accept language, which goes straight to the page.
    m_page = new LoginWebEnginPage(this, windowTitle(), windowIcon());
    m_controller = WebViewControllerFactory::getWebViewController(this, brand, config);
    m_credentials = Corvane::UserCredentials();
    m_configuration = &config;
    m_proxyAttempts = 0;

    connect(m_page, &LoginWebEnginPage::closeRequest, this, &LoginWebView::closeRequested);
    connect(m_page, &LoginWebEnginPage::loadFinished, this, &LoginWebView::processLoadedPage);
    connect(m_page, &LoginWebEnginPage::proxyAuthenticationRequired, this, &LoginWebView::hanldeProxyAuthentication);
    connect(m_page, &LoginWebEnginPage::loadStarted, this, [this] { m_page->setBusy(true); });
    connect(m_page, &LoginWebEnginPage::windowClosed, this, &QWidget::close);
    // The login's prompts go above the browser window, which stays on top.
    qApp->installEventFilter(this);

    // The controller listens to this view's signals, so it is connected, and the page's signals
    // are forwarded, before the first navigation. Otherwise the first page's changes could pass
    // unheard.
    m_controller->connectToPage();
    connect(m_page, &LoginWebEnginPage::titleChanged, this, &LoginWebView::titleChanged);
    connect(m_page, &LoginWebEnginPage::urlChanged, this, &LoginWebView::urlChanged);

    // Ends in setUrl, which calls show(), so the login window comes up during construction.
    m_controller->navigateToLoginUrl();
}

LoginWebView::~LoginWebView()
{
    // The page goes before the controller that listens to it; its window program ends with it.
    delete m_page;
    // setVisible and eventFilter test this pointer before they use the page.
    m_page = nullptr;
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
    // An empty message means there is nothing to report, and the page that is loaded stays.
    if (message.isEmpty())
        return;
    // Navigation starts before the modal box, so the fresh login page loads while the user reads
    // the message. With OAuth2 this also replaces the state and allows a new code to be taken.
    m_controller->navigateToLoginUrl();
    ErrorMessageBox box(m_brand, message, QObject::tr(LocalizableStrings::OK_), this);
    box.exec();
}

void LoginWebView::setStatusBarVisibile(bool visible)
{
    m_page->setBusy(visible);
}

void LoginWebView::setHttpAcceptLanguage(const QString &language)
{
    m_page->setHttpAcceptLanguage(language);
}

void LoginWebView::setVisible(bool visible)
{
    LoginWidget::setVisible(visible);
    if (m_page)
        m_page->setWindowVisible(visible);
}

void LoginWebView::performOnlineLogin(const Corvane::UserCredentials &credentials)
{
    // Stored before the base class runs the login, so that getUserCredentials returns the new
    // values while it runs.
    m_credentials = credentials;
    LoginWidget::performOnlineLogin();
    // An accepted window is on its way to being destroyed: a fresh page would show it again.
    if (result() == QDialog::Accepted)
        return;
    m_controller->navigateToLoginUrl();
}

void LoginWebView::setUrl(const QUrl &url)
{
    // A page load has begun, so its end must not close the window. closeRequested sets the flag
    // again, and processLoadedPage acts on it at the next load end, whether that load succeeded or
    // failed.
    m_closeRequested = false;
    m_page->load(url);
    show();
}

void LoginWebView::processLoadedPage(bool ok)
{
    m_page->setBusy(false);
    if (m_closeRequested) {
        close();
        return;
    }
    if (!ok)
        LOG(ERROR) << "Load error: " << m_page->url().toString().toStdString();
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
    // The configured pair is offered once. If the proxy asks again the counter is 1, so the user
    // is prompted instead of the same pair being sent in a loop. With no user name or password
    // configured, the prompt comes at once.
    if (!user.empty() && !password.empty() && m_proxyAttempts == 0) {
        authenticator->setUser(QString::fromStdString(user));
        authenticator->setPassword(QString::fromStdString(password));
        ++m_proxyAttempts;
        return;
    }
    ProxyAuthDialog dialog(*m_brand, this);
    if (dialog.exec() == QDialog::Accepted) {
        // The answer goes into the configuration, so later requests can use it. Setting the
        // counter back to 0 lets this new pair be offered once without a prompt.
        m_configuration->setProxyUser(dialog.getUsername());
        m_configuration->setProxyPassword(dialog.getPassword());
        authenticator->setUser(QString::fromStdString(m_configuration->getProxyUsername()));
        authenticator->setPassword(QString::fromStdString(m_configuration->getProxyPassword()));
        m_proxyAttempts = 0;
        return;
    }
    // Without proxy credentials no page can be loaded, so a cancelled prompt ends the login.
    close();
}

void LoginWebView::closeEvent(QCloseEvent *event)
{
    emit closed();
    event->accept();
}

bool LoginWebView::eventFilter(QObject *watched, QEvent *event)
{
    // The filter sits on the application and sees the events of its objects, so the cheap tests
    // come first. Only a widget's Show event matters, and only while the browser window exists.
    if (event->type() != QEvent::Show || !m_page || !m_page->window() || !watched->isWidgetType())
        return false;
    auto *widget = static_cast<QWidget *>(watched);
    // A transient parent is set on a native window, so child widgets and widgets without a window
    // handle are passed over, as is this dialog itself.
    if (widget == this || !widget->isWindow() || !widget->windowHandle())
        return false;
    // Climbs the parent chain to find out whether the window belongs to this login. An
    // ErrorMessageBox created with this view as parent matches at the first step, and a window of
    // another part of the program runs out of parents and is left alone.
    QWidget *parent = widget->parentWidget();
    while (parent && parent != this)
        parent = parent->parentWidget();
    if (!parent)
        return false;
    widget->windowHandle()->setTransientParent(m_page->window());
    // False lets the Show event go on to the widget, which still has to handle it.
    return false;
}
