/*
 * Shows the terms of use with a link to their text and sends the user's acceptance to the server.
 * Accepting waits in runRequest(), and only a successful answer emits termsAndConditionsAccepted
 * and closes the dialog as accepted. Declining needs no request: it emits requestRejected and
 * closes the dialog at once.
 */
#include "widgets/termsAndConditions/TermsAndConditionsDialog.h"

#include "app/common/BrandingInterface.h"
#include "common/client/ClientConfig.h"
#include "common/orvium/OVMediaRequestManager.h"
#include "components/utils/LocalizableStrings.h"
#include "components/utils/UiText.h"

#include <easylogging++.h>

#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

TermsAndConditionsDialog::TermsAndConditionsDialog(const BrandingInterface *brand, ClientConfig *config,
                                                   std::unique_ptr<Corvane::OVMediaRequestManager> requestManager,
                                                   QWidget *parent)
    : RequestDialog(brand, config, std::move(requestManager), parent)
    , m_form(std::make_unique<Form>())
{
    setObjectName("TermsAndConditionsDialog");
    resize(366, 156);
    auto *layout = new QVBoxLayout(this);
    m_form->m_termsAndConditionsTextLabel = new QLabel(this);
    m_form->m_termsAndConditionsTextLabel->setObjectName("m_termsAndConditionsTextLabel");
    m_form->m_termsAndConditionsTextLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_form->m_termsAndConditionsTextLabel->setWordWrap(true);
    m_form->m_termsAndConditionsLinkLabel = new QLabel(this);
    m_form->m_termsAndConditionsLinkLabel->setObjectName("m_termsAndConditionsLinkLabel");
    m_form->m_termsAndConditionsLinkLabel->setTextFormat(Qt::RichText);
    m_form->m_termsAndConditionsLinkLabel->setAlignment(Qt::AlignCenter);
    // The label opens the address itself, so no linkActivated handler is needed.
    m_form->m_termsAndConditionsLinkLabel->setOpenExternalLinks(true);
    m_form->m_termsAndConditionsLinkLabel->setTextInteractionFlags(Qt::LinksAccessibleByMouse
                                                                   | Qt::LinksAccessibleByKeyboard);
    m_form->m_buttonBox = new QDialogButtonBox(this);
    m_form->m_buttonBox->setObjectName("m_buttonBox");
    layout->addWidget(m_form->m_termsAndConditionsTextLabel);
    layout->addWidget(m_form->m_termsAndConditionsLinkLabel);
    layout->addWidget(m_form->m_buttonBox);

    const QString appName = brand ? brand->getAppName() : QString();
    setWindowTitle(appName + " - " + uiText(LocalizableStrings::TANDC_DIALOG_TITLE, brand));
    addAcceptRoleButton(m_form->m_buttonBox, uiText(LocalizableStrings::ACCEPT, brand));
    addRejectRoleButton(m_form->m_buttonBox, uiText(LocalizableStrings::DECLINE, brand));
    m_form->m_termsAndConditionsTextLabel->setText(uiText(LocalizableStrings::TANDC_DIALOG_DISCLAIMER, brand));
    // The brand's address may contain {SERVER_URL}, which is replaced by the configured sync URL.
    // Without a config the placeholder stays in the address; without a brand the address is empty
    // and the label is hidden below.
    QString link = brand ? brand->getTermsAndConditionsUrl() : QString();
    if (config)
        link.replace(QLatin1String("{SERVER_URL}"), QString::fromUtf8(config->getSyncURL().c_str()), Qt::CaseSensitive);
    m_form->m_termsAndConditionsLinkLabel->setText("<a href=\"" + link + "\">"
                                                   + uiText(LocalizableStrings::TANDC_DIALOG_VIEW, brand) + "</a>");
    // A link that leads nowhere is not offered.
    m_form->m_termsAndConditionsLinkLabel->setVisible(!link.isEmpty());
}

TermsAndConditionsDialog::~TermsAndConditionsDialog() = default;

void TermsAndConditionsDialog::acceptButtonPressed()
{
    LOG(INFO) << "Accepting terms and conditions..";
    // The closure captures nothing, so the request uses only the manager it is given and no member
    // of the dialog.
    const std::optional<Corvane::OVRequestStatus> status =
        runRequest(uiText(LocalizableStrings::TANDC_DIALOG_WAIT, m_brand),
                   [](Corvane::OVMediaRequestManager &manager) { return manager.acceptTerms(); });
    // No answer is neither an acceptance nor an error: no signal is emitted and the dialog is not
    // closed here.
    if (!status)
        return;
    if (*status != Corvane::Success) {
        handleRequestErrorResult(*status);
        return;
    }
    LOG(INFO) << "Terms and conditions successfully accepted";
    // Emitted before accept(), so listeners run while the dialog is still open.
    emit termsAndConditionsAccepted();
    accept();
}

void TermsAndConditionsDialog::cancelButtonPressed()
{
    LOG(INFO) << "User dismissed terms and conditions";
    emit requestRejected();
    // Declining is a choice and not a failed request, so the result is Success. Callers must tell
    // a decline by requestRejected or by the dialog's result code, not by this value. It is set
    // before reject() so that it is in place when the dialog finishes.
    m_requestResult = Corvane::Success;
    reject();
}
