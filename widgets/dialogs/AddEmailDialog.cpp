/*
 * Asks for an email address and has the request manager save it. The Add button is enabled only
 * while the text looks like an address; pressing it sends the address through the base class's
 * runRequest. Success announces the address and closes the dialog, while a failure goes to
 * handleRequestErrorResult(), which treats an address already in use itself and leaves the rest to
 * the base class. Dismissing emits requestRejected and closes.
 */
#include "widgets/dialogs/AddEmailDialog.h"

#include "app/common/BrandingInterface.h"
#include "common/orvium/OVMediaRequestManager.h"
#include "components/utils/LocalizableStrings.h"
#include "components/utils/UiText.h"

#include <easylogging++.h>

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegExpValidator>
#include <QVBoxLayout>

// The request manager is moved into the base class, so the parameter must not be used in the body.
// The brand may be null; the title then lacks the application name and the icon stays empty.
AddEmailDialog::AddEmailDialog(const BrandingInterface *brand, ClientConfig *config,
                               std::unique_ptr<Corvane::OVMediaRequestManager> requestManager, QWidget *parent)
    : RequestDialog(brand, config, std::move(requestManager), parent)
    , m_form(std::make_unique<Form>())
{
    setObjectName("AddEmailDialog");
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
    m_form->m_emailAddressLineEdit = new QLineEdit(this);
    m_form->m_emailAddressLineEdit->setObjectName("m_emailAddressLineEdit");
    m_form->m_buttonBox = new QDialogButtonBox(this);
    m_form->m_buttonBox->setObjectName("m_buttonBox");
    layout->addWidget(m_form->m_titleLabel);
    layout->addStretch();
    layout->addWidget(m_form->m_iconLabel);
    layout->addStretch();
    layout->addWidget(m_form->m_descLabel);
    layout->addWidget(m_form->m_emailAddressLineEdit);
    layout->addStretch();
    layout->addWidget(m_form->m_buttonBox);

    const QString title = uiText(LocalizableStrings::ADD_EMAIL_ADDRESS_TITLE, brand);
    setWindowTitle((brand ? brand->getAppName() : QString()) + " - " + title);
    m_form->m_titleLabel->setText("<b>" + title + "</b>");
    if (brand)
        m_form->m_iconLabel->setPixmap(brandPicture(brand->getEmailPicture()));
    m_form->m_descLabel->setText(uiText(LocalizableStrings::ADD_EMAIL_ADDRESS_DESC, brand));

    auto *validator = new QRegExpValidator(QRegExp(".+@.+\\..+", Qt::CaseSensitive), this);
    m_form->m_emailAddressLineEdit->setValidator(validator);
    QPushButton *add = addAcceptRoleButton(m_form->m_buttonBox, uiText(LocalizableStrings::ADD_EMAIL_ADDRESS_ADD, brand));
    if (add) {
        // An empty field has emitted no textChanged yet, so the initial state is set by hand.
        add->setEnabled(false);
        QLineEdit *edit = m_form->m_emailAddressLineEdit;
        // With the button as context the connection ends when the button is destroyed, so the
        // lambda cannot reach a dead pointer.
        connect(edit, &QLineEdit::textChanged, add, [add, edit] { add->setEnabled(edit->hasAcceptableInput()); });
    }
    // Only the caption differs: the button has the reject role even when it reads as the OK text.
    const bool asked = brand && brand->isMissingEmailRequested();
    addRejectRoleButton(m_form->m_buttonBox,
                        uiText(asked ? LocalizableStrings::ADD_EMAIL_ADDRESS_CANCEL : LocalizableStrings::ADD_EMAIL_ADDRESS_OK,
                               brand));
}

AddEmailDialog::~AddEmailDialog() = default;

void AddEmailDialog::acceptButtonPressed()
{
    LOG(INFO) << "User added email address, saving email...";
    const QString address = m_form->m_emailAddressLineEdit->text();
    const std::string utf8 = address.toUtf8().toStdString();
    // The lambda holds its own copy of the UTF-8 text, so it does not depend on the line edit.
    const std::optional<Corvane::OVRequestStatus> status =
        runRequest(uiText(LocalizableStrings::TANDC_DIALOG_WAIT, m_brand),
                   [utf8](Corvane::OVMediaRequestManager &manager) { return manager.saveEmail(utf8); });
    // No status means there is no result to act on: nothing is emitted and the dialog is not
    // closed here.
    if (!status)
        return;
    if (*status == Corvane::Success) {
        // Emitted before accept(), so directly connected receivers have the address before the
        // dialog reports that it finished.
        emit emailAddSuccess(address);
        accept();
        return;
    }
    handleRequestErrorResult(*status);
}

void AddEmailDialog::handleRequestErrorResult(Corvane::OVRequestStatus status)
{
    if (status == Corvane::EmailAlreadyExisting) {
        // The status is kept for later readers, and this branch does not close the dialog, so
        // another address can be tried.
        m_requestResult = status;
        showErrorMessage(uiText(LocalizableStrings::ADD_EMAIL_ADDRESS_ALREADY_EXISTING_ERROR, m_brand));
        return;
    }
    RequestDialog::handleRequestErrorResult(status);
}

void AddEmailDialog::cancelButtonPressed()
{
    LOG(INFO) << "User dismissed add email dialog";
    emit requestRejected();
    // Replaces a status left by an earlier attempt: after EmailAlreadyExisting and then a
    // dismissal, the stored result is Success, while the dialog itself still ends as rejected.
    m_requestResult = Corvane::Success;
    reject();
}
