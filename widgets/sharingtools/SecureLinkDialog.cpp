/*
 * Lets the user choose an expiry and a password for a folder's link and saves the link with them.
 * loadLinkPermissions() fills the widgets from the server's answer and notes in m_passwordSet
 * whether a password exists; updateAcceptButton() and acceptButtonPressed() rely on that note to
 * accept an empty password field. Both requests go through runRequest() with copied values and a
 * shared result, and the item store is locked afresh at each use, because a logout during a wait
 * may free it. Every wait is counted in m_busy and followed by waitEnded.
 */
#include "widgets/sharingtools/SecureLinkDialog.h"

#include "app/common/BrandingInterface.h"
#include "common/orvium/OVMediaRequestManager.h"
#include "common/utils/FileSystem.h"
#include "components/utils/LocalizableStrings.h"
#include "components/utils/UiText.h"
#include "core/coreUtils/CoreUtils.h"

#include <easylogging++.h>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// The spin box counts days, while the permissions hold the expiry in minutes.
const uint32_t minutesPerDay = 1440;

} // namespace

SecureLinkDialog::SecureLinkDialog(const QString &itemPath, std::weak_ptr<KVX::CoreUtils> coreUtils,
                                   const BrandingInterface *brand,
                                   ClientConfig *config, std::unique_ptr<Corvane::OVMediaRequestManager> requestManager,
                                   QWidget *parent)
    : RequestDialog(brand, config, std::move(requestManager), parent)
    , m_itemPath(itemPath)
    , m_coreUtils(std::move(coreUtils))
{
    setObjectName("SecureLinkDialog");
    resize(409, 155);
    auto *layout = new QVBoxLayout(this);
    m_descLabel = new QLabel(this);
    m_descLabel->setObjectName("m_descLabel");
    layout->addWidget(m_descLabel);
    auto *grid = new QGridLayout();
    m_expireCheckBox = new QCheckBox(this);
    m_expireCheckBox->setObjectName("m_expireCheckBox");
    m_expireCheckBox->setMinimumHeight(25);
    m_expireSpinBox = new QSpinBox(this);
    m_expireSpinBox->setObjectName("m_expireSpinBox");
    // The minimum is 1 because an expiry of 0 stands for none. The maximum of 99999 days makes
    // 143998560 minutes, which fits 32 bits.
    m_expireSpinBox->setRange(1, 99999);
    m_passwdCheckBox = new QCheckBox(this);
    m_passwdCheckBox->setObjectName("m_passwdCheckBox");
    m_passwdCheckBox->setMinimumHeight(25);
    m_passwdLineEdit = new QLineEdit(this);
    m_passwdLineEdit->setObjectName("m_passwdLineEdit");
    m_passwdLineEdit->setEchoMode(QLineEdit::Password);
    grid->addWidget(m_expireCheckBox, 0, 0);
    grid->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 0, 1);
    grid->addWidget(m_expireSpinBox, 0, 2);
    grid->addWidget(m_passwdCheckBox, 1, 0);
    grid->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 1, 1);
    grid->addWidget(m_passwdLineEdit, 1, 2);
    layout->addLayout(grid);
    m_buttonBox = new QDialogButtonBox(this);
    m_buttonBox->setObjectName("m_buttonBox");
    layout->addWidget(m_buttonBox);

    setWindowTitle((brand ? brand->getAppName() : QString()) + " - " + uiText(LocalizableStrings::SECURE_LINK_TITLE, brand));
    m_descLabel->setText(itemNameText(LocalizableStrings::SECURE_LINK_DESC));
    m_expireCheckBox->setText(uiText(LocalizableStrings::SECURE_LINK_EXPIRATION, brand));
    m_passwdCheckBox->setText(uiText(LocalizableStrings::SECURE_LINK_PASSWORD, brand));
    m_passwdLineEdit->setPlaceholderText(uiText(LocalizableStrings::SECURE_LINK_PASSWORD_PLACEHOLDER, brand));

    m_acceptButton = addAcceptRoleButton(m_buttonBox, uiText(LocalizableStrings::SECURE_LINK_OK, brand));
    addRejectRoleButton(m_buttonBox, uiText(LocalizableStrings::SECURE_LINK_CANCEL, brand));

    // The number of days reads as part of the sentence: "Disable this link in [3 days]".
    const QString oneDay = uiText(LocalizableStrings::SECURE_LINK_ONE_DAY, brand);
    const QString days = uiText(LocalizableStrings::SECURE_LINK_DAYS, brand);
    // Splits the sentence around its number, so that the spin box's own digits fill the gap. For
    // "in {days} days" the placeholder starts at 3 and is 6 characters long, which gives the
    // prefix "in " and the suffix " days". The one-day text is split at its first "1" instead, and
    // a text without a number becomes the suffix as a whole.
    const auto sayDays = [this, oneDay, days](int value) {
        const QString text = value == 1 ? oneDay : days;
        const int at = text.indexOf(value == 1 ? QStringLiteral("1") : QStringLiteral("{days}"));
        m_expireSpinBox->setPrefix(at < 0 ? QString() : text.left(at));
        m_expireSpinBox->setSuffix(at < 0 ? text : text.mid(at + (value == 1 ? 1 : 6)));
    };
    connect(m_expireSpinBox, qOverload<int>(&QSpinBox::valueChanged), this, sayDays);
    // valueChanged does not fire for the value the box already has, so the first text is set by
    // hand.
    sayDays(m_expireSpinBox->value());
    connect(m_expireCheckBox, &QCheckBox::stateChanged, this,
            [this](int state) { m_expireSpinBox->setEnabled(state == Qt::Checked); });
    auto passwordState = [this](int state) {
        m_passwdLineEdit->setEnabled(state == Qt::Checked);
        updateAcceptButton();
    };
    connect(m_passwdCheckBox, &QCheckBox::stateChanged, this, passwordState);
    connect(m_passwdLineEdit, &QLineEdit::textChanged, this, [this] { updateAcceptButton(); });

    // The same holds for stateChanged: both fields get their first enabled state here, from boxes
    // that nobody has toggled yet.
    m_expireSpinBox->setEnabled(m_expireCheckBox->isChecked());
    passwordState(m_passwdCheckBox->checkState());
    adjustSize();
}

SecureLinkDialog::~SecureLinkDialog() = default;

// Gives an empty string once the user's services are gone, so callers need no check of their own
// for a logout.
std::string SecureLinkDialog::itemGuid() const
{
    const std::shared_ptr<KVX::CoreUtils> coreUtils = m_coreUtils.lock();
    return coreUtils ? coreUtils->getItemGuid(m_itemPath.toUtf8().toStdString()) : std::string();
}

QString SecureLinkDialog::itemNameText(const char *source) const
{
    const QString name = QString::fromUtf8(Corvane::FileSystem::baseName(m_itemPath.toUtf8().toStdString()).c_str());
    return uiText(source, m_brand).replace("{itemName}", name);
}

void SecureLinkDialog::updateAcceptButton()
{
    if (!m_acceptButton)
        return;
    // The field is enabled only while the password box is ticked; without a password there is
    // nothing to wait for.
    if (!m_passwdLineEdit->isEnabled()) {
        m_acceptButton->setEnabled(true);
        return;
    }
    // A link that has a password keeps it with an empty field; a new one needs one typed.
    m_acceptButton->setEnabled(!(m_passwdLineEdit->text().isEmpty() && !m_passwordSet));
}

void SecureLinkDialog::loadLinkPermissions()
{
    const std::string guid = itemGuid();
    // Without a guid there is no folder to ask about. No wait has begun, so waitEnded is not
    // emitted on this path.
    if (guid.empty()) {
        showErrorMessage(uiText(LocalizableStrings::SECURE_LINK_GET_INFO_ERROR, m_brand));
        reject();
        return;
    }
    LOG(INFO) << "Getting link permissions information for folder " << guid;
    // On a pool thread like every other request of a dialog, so that a logout can end the wait.
    auto links = std::make_shared<std::vector<Corvane::FolderLink>>();
    // A count instead of a flag, so that the end of one wait does not hide another that is still
    // running.
    ++m_busy;
    const std::optional<Corvane::OVRequestStatus> answer =
        runRequest(uiText(LocalizableStrings::SECURE_LINK_GET_INFO_WAIT, m_brand),
                   [guid, links](Corvane::OVMediaRequestManager &manager) {
                       return manager.getFolderLinksByFolderIds({guid}, *links);
                   });
    --m_busy;
    // The wait ended without an answer: the widgets are left as they are, and only waitEnded is
    // told.
    if (!answer) {
        emit waitEnded();
        return;
    }
    const Corvane::OVRequestStatus status = *answer;
    if (status != Corvane::Success) {
        handleRequestErrorResult(status);
        reject();
    } else if (!links->empty()) {
        // One folder was asked for, so the first link is the one shown. With an empty list the
        // widgets keep their initial state.
        const Corvane::LinkPermissions &permissions = links->front().permissions;
        m_expireCheckBox->setChecked(permissions.expires != 0);
        // Whole days plus one: 4319 minutes give 3, 4320 give 4, and 0 gives the minimum of 1.
        // QSpinBox clamps anything above its maximum.
        m_expireSpinBox->setValue(int(uint32_t(permissions.expires) / minutesPerDay + 1));
        // Set before the check box, whose handler reads it through updateAcceptButton().
        m_passwordSet = permissions.passwordRequired;
        m_passwdCheckBox->setChecked(m_passwordSet);
        if (m_passwordSet) {
            // Shows that a password exists without knowing it: as many mask characters as the
            // placeholder has letters, in an empty field.
            m_passwdLineEdit->setText(m_passwdLineEdit->placeholderText());
            // In password mode displayText() returns the masked form of the current text, which is
            // why the placeholder had to be put into the field first.
            m_passwdLineEdit->setPlaceholderText(m_passwdLineEdit->displayText());
            m_passwdLineEdit->clear();
        }
        updateAcceptButton();
    }
    emit waitEnded();
}

void SecureLinkDialog::acceptButtonPressed()
{
    Corvane::LinkPermissions permissions;
    // Three days are saved as 3 * 1440 = 4320 minutes; an unticked box saves 0.
    permissions.expires = m_expireCheckBox->isChecked() ? uint32_t(m_expireSpinBox->value()) * minutesPerDay : 0;
    // A ticked box with typed text sets that password. A ticked box with an empty field sends
    // passwordRequired with an empty password if the link already had one, which stands for
    // keeping it. An unticked box sends false and no password, whatever the field holds.
    const bool requirePassword = m_passwdCheckBox->isChecked();
    const QString typed = m_passwdLineEdit->text();
    permissions.password = requirePassword ? typed.toUtf8().toStdString() : std::string();
    if (requirePassword && !typed.isEmpty())
        permissions.passwordRequired = true;
    else if (m_passwordSet)
        permissions.passwordRequired = !requirePassword;
    else
        permissions.passwordRequired = false;

    // The pool task gets values only: a logout during the wait frees the item store.
    const std::string guid = itemGuid();
    // Shared with the pool task, which may still write to it after a logout has ended the wait
    // here.
    auto link = std::make_shared<Corvane::LinkInfo>();
    link->id = -1;
    ++m_busy;
    const std::optional<Corvane::OVRequestStatus> answer = runRequest(
        itemNameText(LocalizableStrings::SECURE_LINK_GET_LINK_WAIT),
        [guid, permissions, link](Corvane::OVMediaRequestManager &manager) {
            return manager.saveFolderLink(*link, guid, true, permissions);
        });
    --m_busy;
    if (!answer) {
        emit waitEnded();
        return;
    }
    const Corvane::OVRequestStatus status = *answer;
    if (status == Corvane::Success) {
        // Locked again instead of being kept across the wait: the user may have left since the
        // guid was read.
        if (const std::shared_ptr<KVX::CoreUtils> coreUtils = m_coreUtils.lock())
            coreUtils->updateFolderLinkId(m_itemPath.toUtf8().toStdString(), link->id);
    }

    if (status != Corvane::Success) {
        handleRequestErrorResult(status);
    } else {
        // The dialog is closed before the signal, so listeners that show the link do so with this
        // window already hidden.
        accept();
        emit getLinkRequestCompleted(Corvane::Success, m_itemPath, QString::fromUtf8(link->url.c_str()));
    }
    // Comes last, when m_busy is down and the answer has been dealt with.
    emit waitEnded();
}

void SecureLinkDialog::cancelButtonPressed()
{
    emit requestRejected();
    reject();
}
