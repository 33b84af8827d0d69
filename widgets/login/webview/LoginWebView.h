#pragma once

#include "auth/UserCredentials.h"
#include "widgets/login/LoginWidget.h"

#include <QUrl>

#include <memory>

class LoginWebEnginPage;
class QAuthenticator;
class WebViewController;

// The login window of OAuth2 brands: the identity provider's pages in a browser. The browser
// window is another program's (see LoginWebEnginPage); this dialog is never drawn itself, it
// mirrors its visibility to that window and is the parent of the login's prompts. The controller
// chosen for the brand decides what to load and turns the page's answer into credentials;
// LoginWidget performs the login with them.
class LoginWebView : public LoginWidget
{
    Q_OBJECT

public:
    LoginWebView(const BrandingInterface *brand, KVX::AuthenticationRequestHandler &authHandler, ClientConfig &config,
                 std::unique_ptr<Corvane::OVMediaRequestManager> requestManager,
                 std::unique_ptr<ProfileFieldsHelper> profileFields, QWidget *parent = nullptr);
    ~LoginWebView() override;

    bool getKeepLoggedIn() const override { return true; }
    QString getServerUrl() const override;
    Corvane::UserCredentials getUserCredentials() const override;
    void setErrorMessage(const QString &message) override;
    bool checkEmailBeforeTAndC() override { return true; }

    void setStatusBarVisibile(bool visible);
    void performOnlineLogin(const Corvane::UserCredentials &credentials);
    void setHttpAcceptLanguage(const QString &language);
    LoginWebEnginPage *page() const { return m_page; }
    void setVisible(bool visible) override;

signals:
    void closed();
    void titleChanged(const QString &title);
    void urlChanged(const QUrl &url);

public slots:
    void setUrl(const QUrl &url);
    void processLoadedPage(bool ok);
    void closeRequested();
    void hanldeProxyAuthentication(const QUrl &requestUrl, QAuthenticator *authenticator, const QString &proxyHost);

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    LoginWebEnginPage *m_page = nullptr;
    bool m_closeRequested = true;
    std::unique_ptr<WebViewController> m_controller;
    Corvane::UserCredentials m_credentials;
    ClientConfig *m_configuration = nullptr;
    int m_proxyAttempts = 0;
};
