/*
 * Builds the contacts settings page and keeps its check box in step with the stored setting. The
 * constructor only creates the widgets; setup() must run to show the real state, taken from the
 * connector's availability and the configuration. A click goes to enableContacts(), which first
 * asks allowIfRefresh() and then either restores the box or saves the setting and, when switching
 * on, requests a refresh. Brand, refresh state and configuration are borrowed and must outlive the
 * page.
 */
#include "widgets/contacts/ContactsTab.h"

#include "app/common/BrandingInterface.h"
#include "common/client/ClientConfig.h"
#include "components/contacts/ContactsConnector.h"
#include "components/utils/LocalizableStrings.h"
#include "components/utils/RefreshState.h"
#include "widgets/dialogs/CancelRefreshWaitableDialog.h"

#include <easylogging++.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

ContactsTab::ContactsTab(const BrandingInterface *brand, const RefreshState &refreshState, ClientConfig &config,
                         QWidget *parent)
    : ContactsTabInterface(parent)
    , m_brand(brand)
    , m_refreshState(refreshState)
    , m_config(config)
{
    setObjectName("ContactsTab");
    resize(433, 358);
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(20);
    layout->setContentsMargins(20, 30, 20, 20);
    m_contactAppUnavailableLabel = new QLabel(QObject::tr(LocalizableStrings::SETTINGS_CONTACTS_CONTACTS_PROBLEM), this);
    m_contactAppUnavailableLabel->setObjectName("m_contactAppUnavailableLabel");
    m_contactAppUnavailableLabel->setWordWrap(true);
    m_enableContactsCheckBox = new QCheckBox(QObject::tr(LocalizableStrings::SETTINGS_CONTACTS_ENABLE), this);
    m_enableContactsCheckBox->setObjectName("m_enableContactsCheckBox");
    QString description = QObject::tr(LocalizableStrings::SETTINGS_CONTACTS_DESC);
    // Without a brand the placeholder is replaced by nothing, so the raw "{CLOUDSERVICE}" does not
    // reach the user.
    description.replace("{CLOUDSERVICE}", m_brand ? m_brand->getCloudServiceName() : QString());
    description.replace("{CONTACTSAPP}", "Mac");
    m_contactsDescriptionLabel = new QLabel(description, this);
    m_contactsDescriptionLabel->setObjectName("m_contactsDescriptionLabel");
    m_contactsDescriptionLabel->setWordWrap(true);

    // The Outlook section has no use here and stays hidden.
    m_outlookSetupWidget = new QWidget(this);
    m_outlookSetupWidget->setObjectName("m_outlookSetupWidget");
    auto *outlook = new QVBoxLayout(m_outlookSetupWidget);
    outlook->addWidget(new QLabel("<b>" + QObject::tr(LocalizableStrings::SETTINGS_CONTACTS_OUTLOOK_FOLDER) + "</b>",
                                  m_outlookSetupWidget));
    auto *folder = new QLineEdit(m_outlookSetupWidget);
    folder->setReadOnly(true);
    outlook->addWidget(folder);
    outlook->addWidget(new QPushButton(QObject::tr(LocalizableStrings::SETTINGS_CONTACTS_OUTLOOK_SELECT), m_outlookSetupWidget));
    outlook->addWidget(new QCheckBox(QObject::tr(LocalizableStrings::SETTINGS_CONTACTS_OUTLOOK_SUBFOLDERS), m_outlookSetupWidget));
    // An explicitly hidden widget stays hidden when its parent is shown, and the layout reserves
    // no room for it.
    m_outlookSetupWidget->hide();

    layout->addWidget(m_contactAppUnavailableLabel);
    layout->addWidget(m_enableContactsCheckBox);
    layout->addWidget(m_contactsDescriptionLabel);
    layout->addWidget(m_outlookSetupWidget);
    layout->addStretch();
    // clicked fires for user action only, not for setChecked, so setup() and the restore in
    // enableContacts() do not call the slot again.
    connect(m_enableContactsCheckBox, &QCheckBox::clicked, this, &ContactsTab::enableContacts);
}

ContactsTab::~ContactsTab() = default;

bool ContactsTab::isContactSyncAvailable() const
{
    return ContactsConnector::isContactsAvailable();
}

void ContactsTab::setup()
{
    const bool available = isContactSyncAvailable();
    const bool enabled = m_config.isContactsSyncEnabled();
    LOG(INFO) << "Contact sync setup: " << (available ? "available" : "NOT avaiable") << " - "
              << (enabled ? "enabled" : "disabled");
    // With the setting on but contacts unavailable, the box is shown unchecked and disabled while
    // the stored setting stays on, so it reappears once contacts are available and setup() runs
    // again.
    m_enableContactsCheckBox->setChecked(enabled && available);
    m_contactAppUnavailableLabel->setVisible(!available);
    m_enableContactsCheckBox->setEnabled(available);
    m_contactsDescriptionLabel->setEnabled(available);
}

void ContactsTab::enableContacts(bool enable)
{
    if (!allowIfRefresh()) {
        // The box has already flipped when this slot runs. Switching on gives enable = true, so a
        // refusal sets it back to unchecked and leaves the configuration untouched.
        m_enableContactsCheckBox->setChecked(!enable);
        return;
    }
    m_config.setIsContactsSyncEnabled(enable);
    // Saved before the signal below, so that a refresh started by it finds the new setting.
    // Switching off requests no refresh.
    m_config.save();
    LOG(INFO) << "Contact sync " << (enable ? "enabled" : "disabled");
    if (enable)
        emit refreshRequest();
}

// Returns true at once when no refresh runs; otherwise the user's answer decides, and the call
// blocks until the dialog closes.
bool ContactsTab::allowIfRefresh()
{
    if (!m_refreshState.isRefreshRunning())
        return true;
    LOG(INFO) << "Refresh is running, asking user to cancel or wait";
    CancelRefreshWaitableDialog question(*m_brand, QObject::tr(LocalizableStrings::SETTINGS_CANCEL_RUNNING_UPDATE),
                                         m_refreshState, parentWidget());
    // Passes the dialog's cancel request on as this page's own signal; the page does not stop the
    // refresh itself. The connection ends with the local dialog.
    connect(&question, &CancelRefreshWaitableDialog::refreshCancelRequest, this, &ContactsTab::refreshCancelRequest);
    question.exec();
    return question.isAccepted();
}
