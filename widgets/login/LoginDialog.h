#pragma once

#include "auth/UserCredentials.h"
#include "core/authentication/AuthenticationRequestHandler.h"
#include "widgets/login/LoginWidget.h"

#include <QFutureWatcher>

#include <utility>

class BrandingInterface;
class ClientConfig;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace Corvane {
class OVUserProfile;
}

// The user-name and password login, in its simplest form: it logs the user in through the
// authentication handler and makes that user the configuration's current one before it is
// accepted. Registration and password links, profile fields and the remote folder list come
// with the full dialog.
class LoginDialog : public LoginWidget
{
    Q_OBJECT

public:
    LoginDialog(const BrandingInterface *brand, const Corvane::UserCredentials &credentials,
                KVX::AuthenticationRequestHandler &authHandler, ClientConfig &config, QWidget *parent = nullptr);
    ~LoginDialog() override;

    bool getKeepLoggedIn() const override;
    std::vector<std::string> getRemoteFolders() const override { return {}; }
    bool isAccountChanged() const override { return m_accountChanged; }

private:
    struct Outcome
    {
        KVX::RequestResult result = KVX::RequestFailed;
        std::string userId;
        std::string firstName;
        std::string lastName;
    };

    void logIn();
    void loginFinished();

    KVX::AuthenticationRequestHandler &m_authHandler;
    ClientConfig &m_config;
    Corvane::UserCredentials m_credentials;
    QLineEdit *m_username = nullptr;
    QLineEdit *m_password = nullptr;
    QCheckBox *m_keepLoggedIn = nullptr;
    QLabel *m_error = nullptr;
    QPushButton *m_loginButton = nullptr;
    QFutureWatcher<Outcome> m_watcher;
    bool m_accountChanged = false;
};
