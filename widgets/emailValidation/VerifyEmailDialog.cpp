/*
 * Builds a dialog that asks for a validation e-mail and carries the user's answer out. The
 * constructor lays out the widgets but leaves the accept button without a text; showVerifyEmail or
 * showResendEmail then sets the wording, stores the address and shows the window. Accepting runs
 * the request through the base dialog and ends in verifyEmailSuccess or in the base class's error
 * handling. Cancelling emits requestRejected and closes the dialog.
 */
#include "widgets/emailValidation/VerifyEmailDialog.h"

#include "app/common/BrandingInterface.h"
#include "common/orvium/OVMediaRequestManager.h"
#include "components/utils/LocalizableStrings.h"
#include "components/utils/UiText.h"

#include <easylogging++.h>

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

VerifyEmailDialog::VerifyEmailDialog(const BrandingInterface *brand, ClientConfig *config,
                                     std::unique_ptr<Corvane::OVMediaRequestManager> requestManager,
                                     QWidget *parent)
    : RequestDialog(brand, config, std::move(requestManager), parent)
    , m_form(std::make_unique<Form>())
{
    setObjectName("VerifyEmailDialog");
    resize(360, 409);
    auto *layout = new QVBoxLayout(this);
    m_form->m_titleLabel = new QLabel(this);
    m_form->m_titleLabel->setObjectName("m_titleLabel");
    m_form->m_titleLabel->setAlignment(Qt::AlignCenter);
    m_form->m_iconLabel = new QLabel(this);
    m_form->m_iconLabel->setObjectName("m_iconLabel");
    m_form->m_iconLabel->setAlignment(Qt::AlignCenter);
    m_form->m_descLabel = new QLabel(this);
    m_form->m_descLabel->setObjectName("m_descLabel");
    m_form->m_descLabel->setAlignment(Qt::AlignCenter);
    m_form->m_descLabel->setWordWrap(true);
    m_form->m_buttonBox = new QDialogButtonBox(this);
    m_form->m_buttonBox->setObjectName("m_buttonBox");
    layout->addWidget(m_form->m_titleLabel);
    layout->addStretch();
    layout->addWidget(m_form->m_iconLabel);
    layout->addStretch();
    layout->addWidget(m_form->m_descLabel);
    layout->addStretch();
    layout->addWidget(m_form->m_buttonBox);

    const QString title = uiText(LocalizableStrings::VERIFY_EMAIL_ADDRESS_TITLE, brand);
    setWindowTitle((brand ? brand->getAppName() : QString()) + " - " + title);
    m_form->m_titleLabel->setText("<b>" + title + "</b>");
    if (brand)
        m_form->m_iconLabel->setPixmap(brandPicture(brand->getVerifyEmailPicture()));
    // The wording depends on which show method is called, so the button starts empty and its
    // pointer is kept for them to fill in.
    m_acceptButton = addAcceptRoleButton(m_form->m_buttonBox, QString());
    addRejectRoleButton(m_form->m_buttonBox, uiText(LocalizableStrings::VERIFY_EMAIL_ADDRESS_OK, brand));
}

VerifyEmailDialog::~VerifyEmailDialog() = default;

void VerifyEmailDialog::showVerifyEmail(const QString &emailAddress)
{
    m_emailAddress = emailAddress;
    m_acceptButton->setText(uiText(LocalizableStrings::VERIFY_EMAIL_ADDRESS_VERIFY, m_brand));
    m_form->m_descLabel->setText(uiText(LocalizableStrings::VERIFY_EMAIL_ADDRESS_DESC, m_brand));
    show();
}

void VerifyEmailDialog::showResendEmail(const QString &emailAddress)
{
    m_emailAddress = emailAddress;
    m_acceptButton->setText(uiText(LocalizableStrings::VERIFY_EMAIL_ADDRESS_RESEND, m_brand));
    QString text = uiText(LocalizableStrings::VERIFY_EMAIL_ADDRESS_RESEND_DESC, m_brand);
    // Filled in after the text has been looked up, so a text may name the address several times or
    // not at all.
    text.replace(QLatin1String("{email}"), emailAddress, Qt::CaseSensitive);
    m_form->m_descLabel->setText(text);
    show();
}

void VerifyEmailDialog::acceptButtonPressed()
{
    LOG(INFO) << "User resend request: asking validation email";
    const std::optional<Corvane::OVRequestStatus> status =
        runRequest(uiText(LocalizableStrings::TANDC_DIALOG_WAIT, m_brand),
                   [](Corvane::OVMediaRequestManager &manager) { return manager.validateEmail(); });
    // Without a status there is no outcome to report: nothing is emitted and the dialog is not
    // closed here.
    if (!status)
        return;
    if (*status != Corvane::Success) {
        handleRequestErrorResult(*status);
        return;
    }
    // Sent before accept(), so directly connected slots run while the dialog is still open. The
    // address is the one stored by the last show call; the request itself is given none.
    emit verifyEmailSuccess(m_emailAddress);
    accept();
}

void VerifyEmailDialog::cancelButtonPressed()
{
    LOG(INFO) << "User dismissed verify email dialog";
    emit requestRejected();
    // Set before reject(), so whatever reacts to the closing reads Success: a dismissal does not
    // count as a failed request.
    m_requestResult = Corvane::Success;
    reject();
}
