#pragma once

#include "widgets/login/webview/WebViewController.h"

#include <QString>
#include <QUrl>

#include <memory>

class OAuth2NonceValidator;

namespace Corvane {
struct UserCredentials;
}

// The OAuth2 authorization-code login: the brand's authorization page, the code read from the
// redirect URL (or from the page title with the out-of-band redirect), the token exchange at the
// brand's token endpoint and, when the brand asks for it, the ID token's nonce and signature.
class OAuth2WebViewController : public WebViewController
{
    Q_OBJECT

public:
    enum AuthStatus {
        AuthCodeReceived = 0,
        NoAuthResponse = 1,
        StateMismatch = 2,
        TermsDisagreed = 3,
        AuthError = 4,
    };

    OAuth2WebViewController(LoginWebView *view, const BrandingInterface *brand, ClientConfig &config);
    ~OAuth2WebViewController() override;

    void connectToPage() override;
    void navigateToLoginUrl() override;
    void parseAuthResponse(const std::string &response) override;

    bool isAuthResponseInTitle() const;
    QUrl getLoginUrl();
    QString generateState() const;
    AuthStatus parseAuthCode(const QString &text, QString &code);
    bool requestAccessToken(const QString &code, Corvane::UserCredentials &credentials);

private:
    QString m_state;
    std::unique_ptr<OAuth2NonceValidator> m_nonceValidator;
    // The page may report one answer more than once (URL and title, or twice while the token
    // request's event loop runs); a code is exchanged once per login URL.
    bool m_codeTaken = false;
};
