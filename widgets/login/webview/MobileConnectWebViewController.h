#pragma once

#include "widgets/login/webview/WebViewController.h"

#include <QString>

namespace Corvane {
struct UserCredentials;
}

// The mobile-connect login: the server's own pages identify the user and end on a client page
// whose query carries a state and a code; the server validates the pair and answers with the
// tokens, the mobile number and the platform, packed into the OAuth2 token of the credentials.
class MobileConnectWebViewController : public WebViewController
{
    Q_OBJECT

public:
    MobileConnectWebViewController(LoginWebView *view, const BrandingInterface *brand, ClientConfig &config);

    void connectToPage() override;
    void navigateToLoginUrl() override;
    void parseAuthResponse(const std::string &response) override;

    bool parseStateAndCode(const QString &text, QString &state, QString &code);
    bool validateCredentials(const QString &state, const QString &code, Corvane::UserCredentials &credentials);
};
