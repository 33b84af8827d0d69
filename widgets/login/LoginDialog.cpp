#include "widgets/login/LoginDialog.h"

#include "app/common/BrandingInterface.h"
#include "common/client/ClientConfig.h"
#include "common/orvium/codec/OVUserProfile.h"

#include <easylogging++.h>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtConcurrent>

LoginDialog::LoginDialog(const BrandingInterface *brand, const Corvane::UserCredentials &credentials,
                         KVX::AuthenticationRequestHandler &authHandler, ClientConfig &config, QWidget *parent)
    : LoginWidget(parent)
    , m_authHandler(authHandler)
    , m_config(config)
    , m_credentials(credentials)
{
    setWindowTitle(tr("Log in to %1").arg(brand->getAppName()));
    auto *layout = new QFormLayout(this);
    m_username = new QLineEdit(QString::fromStdString(credentials.username), this);
    m_username->setObjectName("username");
    m_password = new QLineEdit(this);
    m_password->setObjectName("password");
    m_password->setEchoMode(QLineEdit::Password);
    m_keepLoggedIn = new QCheckBox(tr("Keep me logged in"), this);
    m_keepLoggedIn->setObjectName("keepLoggedIn");
    m_keepLoggedIn->setChecked(true);
    m_error = new QLabel(this);
    m_error->setObjectName("error");
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    m_loginButton = buttons->addButton(tr("Log in"), QDialogButtonBox::AcceptRole);
    m_loginButton->setObjectName("login");
    m_loginButton->setDefault(true);
    layout->addRow(tr("User name:"), m_username);
    layout->addRow(tr("Password:"), m_password);
    layout->addRow(m_keepLoggedIn);
    layout->addRow(m_error);
    layout->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &LoginDialog::logIn);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(&m_watcher, &QFutureWatcher<Outcome>::finished, this, &LoginDialog::loginFinished);
    if (!credentials.username.empty())
        m_password->setFocus();
}

LoginDialog::~LoginDialog()
{
    // The task uses the handler and the configuration.
    m_watcher.waitForFinished();
}

bool LoginDialog::getKeepLoggedIn() const
{
    return m_keepLoggedIn->isChecked();
}

void LoginDialog::logIn()
{
    if (m_watcher.isRunning())
        return;
    m_credentials.username = m_username->text().trimmed().toStdString();
    m_credentials.password = m_password->text().toStdString();
    m_loginButton->setEnabled(false);
    m_error->clear();
    KVX::AuthenticationRequestHandler *handler = &m_authHandler;
    const Corvane::UserCredentials credentials = m_credentials;
    // Off the main thread: the window stays responsive while the server answers.
    m_watcher.setFuture(QtConcurrent::run([handler, credentials] {
        Corvane::OVUserProfile profile;
        Outcome outcome;
        outcome.result = handler->performLogin(credentials, profile);
        outcome.userId = profile.userId.empty() ? credentials.username : profile.userId;
        outcome.firstName = profile.firstName;
        outcome.lastName = profile.lastName;
        return outcome;
    }));
}

void LoginDialog::loginFinished()
{
    m_loginButton->setEnabled(true);
    const Outcome outcome = m_watcher.result();
    LOG(INFO) << "Login request completed with status " << outcome.result;
    if (outcome.result != KVX::RequestSucceeded) {
        switch (outcome.result) {
        case KVX::WrongCredentials:
            m_error->setText(tr("Wrong user name or password."));
            break;
        case KVX::RequestNetworkError:
            m_error->setText(tr("The server cannot be reached."));
            break;
        default:
            m_error->setText(tr("The login failed (%1).").arg(int(outcome.result)));
            break;
        }
        return;
    }
    m_accountChanged = outcome.userId != m_config.getLastLoggedInUser();
    if (!m_config.setUpUser(outcome.userId)) {
        m_error->setText(tr("The account cannot be set up on this computer."));
        return;
    }
    m_config.setUserFirstName(outcome.firstName);
    m_config.setUserLastName(outcome.lastName);
    m_authHandler.saveCredentials(m_credentials);
    accept();
}
