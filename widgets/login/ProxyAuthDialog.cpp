/*
 * Builds the proxy credentials prompt in code and keeps its OK button in step with the two fields.
 * Each edit by the user reaches onCredentialEntered, which enables OK only while both fields hold
 * text, so an accepted dialog has two non-empty values for the getters to return.
 */
#include "widgets/login/ProxyAuthDialog.h"

#include "app/common/BrandingInterface.h"
#include "components/utils/LocalizableStrings.h"
#include "components/utils/UiText.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

ProxyAuthDialog::ProxyAuthDialog(const BrandingInterface &brand, QWidget *parent)
    : RaiseDialog(parent)
    , m_form(std::make_unique<Form>())
{
    setObjectName("ProxyAuthDialog");
    resize(331, 154);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(12);
    m_form->m_descriptionLabel = new QLabel(this);
    m_form->m_descriptionLabel->setObjectName("m_descriptionLabel");
    m_form->m_usernameEdit = new QLineEdit(this);
    m_form->m_usernameEdit->setObjectName("m_usernameEdit");
    m_form->m_passwordEdit = new QLineEdit(this);
    m_form->m_passwordEdit->setObjectName("m_passwordEdit");
    m_form->m_passwordEdit->setEchoMode(QLineEdit::Password);
    m_form->m_okButton = new QPushButton(this);
    m_form->m_okButton->setObjectName("m_okButton");
    // A person who does not know the proxy's credentials can say so without closing the window.
    m_form->m_cancelButton = new QPushButton(this);
    m_form->m_cancelButton->setObjectName("m_cancelButton");
    // Push buttons in a dialog are auto-default, which would let Enter trigger Cancel; switching
    // that off leaves the key to OK.
    m_form->m_cancelButton->setAutoDefault(false);
    auto *buttons = new QDialogButtonBox(this);
    // The roles let the button box order the buttons as the platform expects. Accepting and
    // rejecting are wired to the buttons themselves further down, not to the box's signals.
    buttons->addButton(m_form->m_cancelButton, QDialogButtonBox::RejectRole);
    buttons->addButton(m_form->m_okButton, QDialogButtonBox::AcceptRole);
    layout->addWidget(m_form->m_descriptionLabel);
    layout->addWidget(m_form->m_usernameEdit);
    layout->addWidget(m_form->m_passwordEdit);
    layout->addWidget(buttons);

    setWindowIcon(brandPicture(brand.getAppIconPicture()));
    setWindowTitle(brand.getAppName());
    m_form->m_descriptionLabel->setText("<b>" + uiText(LocalizableStrings::PROXYDIALOG_DESCRIPTION, &brand) + "</b>");
    m_form->m_usernameEdit->setPlaceholderText(uiText(LocalizableStrings::PROXYDIALOG_USERNAME_PLACEHOLDER, &brand));
    m_form->m_passwordEdit->setPlaceholderText(uiText(LocalizableStrings::PROXYDIALOG_PASSWORD_PLACEHOLDER, &brand));
    m_form->m_okButton->setText(uiText(LocalizableStrings::OK_, &brand));
    m_form->m_cancelButton->setText(uiText(LocalizableStrings::CANCEL, &brand));
    // textEdited reports typing but not setText, so code that fills a field must also call
    // onCredentialEntered.
    connect(m_form->m_usernameEdit, &QLineEdit::textEdited, this, &ProxyAuthDialog::onCredentialEntered);
    connect(m_form->m_passwordEdit, &QLineEdit::textEdited, this, &ProxyAuthDialog::onCredentialEntered);
    // Both fields start empty, so OK starts disabled, matching the rule in onCredentialEntered.
    m_form->m_okButton->setEnabled(false);
    connect(m_form->m_okButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_form->m_cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

ProxyAuthDialog::~ProxyAuthDialog() = default;

// Gives the text as UTF-8 without trimming, so spaces around the name are kept.
std::string ProxyAuthDialog::getUsername() const
{
    return m_form->m_usernameEdit->text().toUtf8().toStdString();
}

std::string ProxyAuthDialog::getPassword() const
{
    return m_form->m_passwordEdit->text().toUtf8().toStdString();
}

void ProxyAuthDialog::onCredentialEntered()
{
    // A user name with an empty password, or the reverse, keeps OK disabled. Clearing a field
    // disables it again.
    m_form->m_okButton->setEnabled(!m_form->m_usernameEdit->text().isEmpty()
                                   && !m_form->m_passwordEdit->text().isEmpty());
}
