/*
 * Builds the login form and supplies what was typed to the base class, which performs the login.
 * The constructor creates the widgets, fills in known credentials and the configured server, then
 * connects the signals and sets the texts. Editing either credential re-evaluates the login
 * button, whose press starts performOnlineLogin. The server field stays hidden until the logo has
 * been clicked ten times, but its text is used throughout, also for the brand's web pages.
 */
#include "widgets/login/LoginDialog.h"

#include "app/common/BrandingInterface.h"
#include "common/client/ClientConfig.h"
#include "common/orvium/OVMediaRequestManager.h"
#include "components/profileChecker/ProfileFieldsHelper.h"
#include "components/utils/LocalizableStrings.h"
#include "components/utils/UiText.h"
#include "widgets/dialogs/ClickableLabel.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

LoginDialog::LoginDialog(const BrandingInterface *brand, const Corvane::UserCredentials &credentials,
                         KVX::AuthenticationRequestHandler &authHandler, ClientConfig &config,
                         std::unique_ptr<Corvane::OVMediaRequestManager> requestManager,
                         std::unique_ptr<ProfileFieldsHelper> profileFields, QWidget *parent)
    : LoginWidget(brand, authHandler, config, std::move(requestManager), std::move(profileFields), parent)
    , m_form(std::make_unique<Form>())
{
    setObjectName("LoginDialog");
    resize(280, 400);
    setMinimumSize(280, 400);
    auto *layout = new QVBoxLayout(this);
    // The layout keeps the dialog at its size hint, so the window grows by itself when the server
    // field appears.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    Form &f = *m_form;
    f.m_logoLabel = new ClickableLabel(this);
    f.m_logoLabel->setObjectName("m_logoLabel");
    f.m_logoLabel->setAlignment(Qt::AlignCenter);
    f.m_usernameLineEdit = new QLineEdit(this);
    f.m_usernameLineEdit->setObjectName("m_usernameLineEdit");
    f.m_passwordLineEdit = new QLineEdit(this);
    f.m_passwordLineEdit->setObjectName("m_passwordLineEdit");
    f.m_passwordLineEdit->setEchoMode(QLineEdit::Password);
    f.m_serverLineEdit = new QLineEdit(this);
    f.m_serverLineEdit->setObjectName("m_serverLineEdit");
    f.m_keepLoggedIn = new QCheckBox(this);
    f.m_keepLoggedIn->setObjectName("m_keepLoggedIn");
    f.m_keepLoggedIn->setChecked(true);
    f.m_loginButton = new QPushButton(this);
    f.m_loginButton->setObjectName("m_loginButton");
    f.m_loginButton->setDefault(true);
    f.m_statusLabel = new QLabel(this);
    f.m_statusLabel->setObjectName("m_statusLabel");
    f.m_statusLabel->setAlignment(Qt::AlignCenter);
    f.m_statusLabel->setWordWrap(true);
    f.m_addAccountLabel = new ClickableLabel(this);
    f.m_addAccountLabel->setObjectName("m_addAccountLabel");
    f.m_forgotLabel = new ClickableLabel(this);
    f.m_forgotLabel->setObjectName("m_forgotLabel");
    for (ClickableLabel *label : {f.m_logoLabel, f.m_addAccountLabel, f.m_forgotLabel})
        label->setCursor(Qt::PointingHandCursor);

    auto *upper = new QVBoxLayout;
    for (QWidget *widget : std::initializer_list<QWidget *>{f.m_logoLabel, f.m_usernameLineEdit, f.m_passwordLineEdit,
                                                             f.m_serverLineEdit, f.m_keepLoggedIn, f.m_loginButton})
        upper->addWidget(widget);
    layout->addLayout(upper);
    layout->addWidget(f.m_statusLabel);
    auto *links = new QHBoxLayout;
    links->addWidget(f.m_addAccountLabel);
    links->addStretch();
    links->addWidget(f.m_forgotLabel);
    layout->addLayout(links);

    if (brand)
        f.m_logoLabel->setPixmap(brandPicture(brand->getLoginLogoPicture()));
    // Undoes the hand cursor set in the loop above: the logo takes clicks but does not look like a
    // link.
    f.m_logoLabel->setCursor(Qt::ArrowCursor);
    if (!credentials.username.empty())
        f.m_usernameLineEdit->setText(QString::fromUtf8(credentials.username.c_str()));
    connect(f.m_logoLabel, &ClickableLabel::clicked, this, &LoginDialog::logoLabelClicked);
    connect(f.m_usernameLineEdit, &QLineEdit::textChanged, this, &LoginDialog::onCredentialEntered);
    if (!credentials.password.empty())
        f.m_passwordLineEdit->setText(QString::fromUtf8(credentials.password.c_str()));
    connect(f.m_passwordLineEdit, &QLineEdit::textChanged, this, &LoginDialog::onCredentialEntered);
    const std::string syncUrl = config.getSyncURL();
    if (!syncUrl.empty())
        f.m_serverLineEdit->setText(QString::fromUtf8(syncUrl.c_str()));
    f.m_serverLineEdit->hide();
    // Two blank lines reserve the height of a two-line message, so showing one does not shift the
    // form.
    f.m_statusLabel->setText(QStringLiteral(" \n "));
    f.m_loginButton->setEnabled(false);
    connect(f.m_loginButton, &QPushButton::pressed, this, &LoginWidget::performOnlineLogin);
    // The link is shown only when the brand has a page for it, so a click on it has an address to
    // open. The sign-up link below follows the same rule.
    f.m_forgotLabel->setVisible(brand && !brand->getForgotCredentialsUrl().isEmpty());
    connect(f.m_forgotLabel, &ClickableLabel::clicked, this, &LoginDialog::forgotCredentialsLabelClicked);
    f.m_addAccountLabel->setVisible(brand && !brand->getRegisterAccountUrl().isEmpty());
    connect(f.m_addAccountLabel, &ClickableLabel::clicked, this, &LoginDialog::registerAccountLabelClicked);
    translateUI();
}

// The body runs before the members and child widgets are destroyed, so the form and its password
// field can still be used here.
LoginDialog::~LoginDialog()
{
    m_form->m_passwordLineEdit->clear();
}

// Needs the widgets to exist, hence the call at the end of the constructor. It sets labels and
// placeholders only, so calling it again keeps what the user has typed.
void LoginDialog::translateUI()
{
    Form &f = *m_form;
    f.m_usernameLineEdit->setPlaceholderText(uiText(LocalizableStrings::LOGIN_DIALOG_USERNAME_PLACEHOLDER, m_brand));
    f.m_passwordLineEdit->setPlaceholderText(uiText(LocalizableStrings::LOGIN_DIALOG_PASSWORD_PLACEHOLDER, m_brand));
    f.m_forgotLabel->setText(uiText(LocalizableStrings::LOGIN_DIALOG_FORGOT, m_brand));
    f.m_addAccountLabel->setText(uiText(LocalizableStrings::LOGIN_DIALOG_SIGNUP, m_brand));
    f.m_loginButton->setText(uiText(LocalizableStrings::LOGIN_DIALOG_LOGIN, m_brand));
    f.m_keepLoggedIn->setText(uiText(LocalizableStrings::LOGIN_DIALOG_KEEP_LOGGED_IN, m_brand));
}

bool LoginDialog::getKeepLoggedIn() const
{
    return m_form->m_keepLoggedIn->isChecked();
}

// The hidden field still holds the configured address, so this returns that one until the user
// edits it.
QString LoginDialog::getServerUrl() const
{
    return m_form->m_serverLineEdit->text();
}

// Encodes as UTF-8, matching the fromUtf8 calls in the constructor, so stored credentials survive
// the round trip: "ü" is one character in the field and two bytes here.
Corvane::UserCredentials LoginDialog::getUserCredentials() const
{
    Corvane::UserCredentials credentials;
    credentials.username = m_form->m_usernameLineEdit->text().toUtf8().toStdString();
    credentials.password = m_form->m_passwordLineEdit->text().toUtf8().toStdString();
    credentials.lastRefreshDate = 0;
    return credentials;
}

void LoginDialog::setErrorMessage(const QString &message)
{
    m_form->m_statusLabel->setText(message);
}

// After any other result the password stays in the field, so a failed attempt can be corrected
// without typing it all again.
void LoginDialog::loginEnded()
{
    // A logged-in account has no more use for the typed password.
    if (result() == QDialog::Accepted)
        m_form->m_passwordLineEdit->clear();
}

void LoginDialog::onCredentialEntered()
{
    // Only the length counts: a single space in each field is enough to enable the button.
    m_form->m_loginButton->setEnabled(!m_form->m_usernameLineEdit->text().isEmpty()
                                      && !m_form->m_passwordLineEdit->text().isEmpty());
}

void LoginDialog::logoLabelClicked()
{
    // The count is never reset, so the clicks need not be quick: after nine the field is still
    // hidden, the tenth shows it. The connection is then dropped, as further clicks have nothing
    // left to do.
    if (++m_logoClicks >= 10) {
        m_form->m_serverLineEdit->show();
        disconnect(m_form->m_logoLabel, &ClickableLabel::clicked, this, &LoginDialog::logoLabelClicked);
    }
}

// Replaces each "{SERVER_URL}" with the current text of the server field, even while that field is
// hidden; a template without the placeholder is opened as it stands. Tolerant parsing accepts
// small irregularities such as a space, which becomes "%20".
void LoginDialog::openBrandPage(const QString &urlTemplate)
{
    QString url = urlTemplate;
    url.replace(QLatin1String("{SERVER_URL}"), getServerUrl(), Qt::CaseSensitive);
    QDesktopServices::openUrl(QUrl(url, QUrl::TolerantMode));
}

// Without a brand the link is hidden; the null test here and in the next method covers a direct
// call.
void LoginDialog::registerAccountLabelClicked()
{
    openBrandPage(m_brand ? m_brand->getRegisterAccountUrl() : QString());
}

void LoginDialog::forgotCredentialsLabelClicked()
{
    openBrandPage(m_brand ? m_brand->getForgotCredentialsUrl() : QString());
}
