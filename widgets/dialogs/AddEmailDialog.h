/*
 * Declares a request window that supplies the accept and cancel handlers RequestDialog leaves
 * pure, replaces its handling of failed statuses, and has a signal that carries an address.
 */
#pragma once

#include "widgets/dialogs/RequestDialog.h"

class QLabel;
class QLineEdit;

// Asks for the e-mail address that the account's profile lacks and saves it at the server.
class AddEmailDialog : public RequestDialog
{
    Q_OBJECT

public:
    AddEmailDialog(const BrandingInterface *brand, ClientConfig *config,
                   std::unique_ptr<Corvane::OVMediaRequestManager> requestManager, QWidget *parent = nullptr);
    ~AddEmailDialog() override;

    void handleRequestErrorResult(Corvane::OVRequestStatus status) override;

public slots:
    void acceptButtonPressed() override;
    void cancelButtonPressed() override;

signals:
    void emailAddSuccess(const QString &emailAddress);

private:
    struct Form
    {
        QLabel *m_titleLabel = nullptr;
        QLabel *m_iconLabel = nullptr;
        QLabel *m_descLabel = nullptr;
        QLineEdit *m_emailAddressLineEdit = nullptr;
        QDialogButtonBox *m_buttonBox = nullptr;
    };
    // Freeing the form frees only the struct: its members are raw pointers, so the widgets need an
    // owner of their own.
    std::unique_ptr<Form> m_form;
};
