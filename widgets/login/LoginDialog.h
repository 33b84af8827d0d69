#pragma once

#include "widgets/login/LoginWidget.h"

class ClickableLabel;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The user-name and password login. The attempt and its follow-up steps belong to LoginWidget;
// this window supplies the credentials, the server URL (a hidden field that ten clicks on the
// logo reveal) and the keep-logged-in choice, and shows the error texts.
class LoginDialog : public LoginWidget
{
    Q_OBJECT

public:
    LoginDialog(const BrandingInterface *brand, const Corvane::UserCredentials &credentials,
                KVX::AuthenticationRequestHandler &authHandler, ClientConfig &config,
                std::unique_ptr<Corvane::OVMediaRequestManager> requestManager,
                std::unique_ptr<ProfileFieldsHelper> profileFields, QWidget *parent = nullptr);
    ~LoginDialog() override;

    bool getKeepLoggedIn() const override;
    QString getServerUrl() const override;
    Corvane::UserCredentials getUserCredentials() const override;
    void setErrorMessage(const QString &message) override;
    bool checkEmailBeforeTAndC() override { return false; }

    void translateUI();

public slots:
    void registerAccountLabelClicked();
    void forgotCredentialsLabelClicked();
    void onCredentialEntered();
    void logoLabelClicked();

protected:
    void loginEnded() override;

private:
    struct Form
    {
        ClickableLabel *m_logoLabel = nullptr;
        QLineEdit *m_usernameLineEdit = nullptr;
        QLineEdit *m_passwordLineEdit = nullptr;
        QLineEdit *m_serverLineEdit = nullptr;
        QCheckBox *m_keepLoggedIn = nullptr;
        QPushButton *m_loginButton = nullptr;
        QLabel *m_statusLabel = nullptr;
        ClickableLabel *m_addAccountLabel = nullptr;
        ClickableLabel *m_forgotLabel = nullptr;
    };
    void openBrandPage(const QString &urlTemplate);

    std::unique_ptr<Form> m_form;
    int m_logoClicks = 0;
};
