#pragma once

#include "widgets/dialogs/RequestDialog.h"

class QAbstractButton;
class QLabel;

// Tells the user that the account's e-mail address is not verified yet and has the server send
// the verification e-mail, for a new address ("Verify") or again ("Resend").
class VerifyEmailDialog : public RequestDialog
{
    Q_OBJECT

public:
    VerifyEmailDialog(const BrandingInterface *brand, ClientConfig *config,
                      std::unique_ptr<Corvane::OVMediaRequestManager> requestManager, QWidget *parent = nullptr);
    ~VerifyEmailDialog() override;

public slots:
    void showResendEmail(const QString &emailAddress);
    void showVerifyEmail(const QString &emailAddress);
    void acceptButtonPressed() override;
    void cancelButtonPressed() override;

signals:
    void verifyEmailSuccess(const QString &emailAddress);

private:
    struct Form
    {
        QLabel *m_titleLabel = nullptr;
        QLabel *m_iconLabel = nullptr;
        QLabel *m_descLabel = nullptr;
        QDialogButtonBox *m_buttonBox = nullptr;
    };
    QAbstractButton *m_acceptButton = nullptr;
    std::unique_ptr<Form> m_form;
    QString m_emailAddress;
};
