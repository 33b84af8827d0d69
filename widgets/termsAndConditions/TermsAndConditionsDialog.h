#pragma once

#include "widgets/dialogs/RequestDialog.h"

class QLabel;

// Asks the user to accept the terms of use, links to them, and records the acceptance at the
// server.
class TermsAndConditionsDialog : public RequestDialog
{
    Q_OBJECT

public:
    TermsAndConditionsDialog(const BrandingInterface *brand, ClientConfig *config,
                             std::unique_ptr<Corvane::OVMediaRequestManager> requestManager,
                             QWidget *parent = nullptr);
    ~TermsAndConditionsDialog() override;

public slots:
    void acceptButtonPressed() override;
    void cancelButtonPressed() override;

signals:
    void termsAndConditionsAccepted();

private:
    struct Form
    {
        QLabel *m_termsAndConditionsTextLabel = nullptr;
        QLabel *m_termsAndConditionsLinkLabel = nullptr;
        QDialogButtonBox *m_buttonBox = nullptr;
    };
    std::unique_ptr<Form> m_form;
};
