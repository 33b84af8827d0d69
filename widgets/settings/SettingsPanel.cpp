/*
 * Builds the settings panel, pages behind a row of tab buttons, and turns its clicks into
 * configuration changes, dialogs and requests. Work done elsewhere leaves as signals:
 * refreshRequest, refreshCancelRequest and moveRootFolder, whose outcome comes back through
 * rootFolderMoved. Logging out and moving the root folder both pass allowIfRefresh first, so a
 * running refresh is dealt with before they start. The constructor makes the widgets and
 * connections; setup must follow to fill in the stored values and hand over the selective sync
 * manager, without which the folder dialog does not open.
 */
#include "widgets/settings/SettingsPanel.h"

#include "app/common/BrandingInterface.h"
#include "common/client/ClientConfig.h"
#include "common/utils/FileSystem.h"
#include "common/utils/Obfuscator.h"
#include "common/utils/PathUtils.h"
#include "components/contacts/ContactsProductConfig.h"
#include "components/selectiveSyncManager/SelectiveSyncManager.h"
#include "components/utils/LocalizableStrings.h"
#include "components/utils/RefreshState.h"
#include "components/utils/UiText.h"
#include "widgets/contacts/ContactsTab.h"
#include "widgets/dialogs/CancelRefreshWaitableDialog.h"
#include "widgets/dialogs/ErrorMessageBox.h"
#include "widgets/dialogs/ProgressDialog.h"
#include "widgets/selectiveSync/SelectiveSyncDialog.h"
#include "widgets/sendLog/SendLogDialog.h"

#include <easylogging++.h>

#include <QButtonGroup>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QString bold(const QString &text)
{
    return "<b>" + text + "</b>";
}

QString joined(const std::vector<std::string> &paths)
{
    std::string text;
    for (const std::string &path : Obfuscator::filePathes(paths))
        text += (text.empty() ? "" : ", ") + path;
    return QString::fromStdString(text);
}

QToolButton *tabButton(const QString &name, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    // Checkable, so that the exclusive group can keep the button of the current page pressed.
    button->setCheckable(true);
    button->setIconSize(QSize(32, 32));
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    return button;
}

QLabel *label(const QString &name, QWidget *parent, bool wrap = false)
{
    auto *result = new QLabel(parent);
    result->setObjectName(name);
    result->setWordWrap(wrap);
    return result;
}

QPushButton *button(const QString &name, QWidget *parent)
{
    auto *result = new QPushButton(parent);
    result->setObjectName(name);
    return result;
}

// A button at the right edge of its row.
QHBoxLayout *rightAligned(QWidget *widget)
{
    // The row has no parent yet: the caller adds it to a page's layout, which then owns it.
    auto *row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(widget);
    return row;
}

} // namespace

SettingsPanel::SettingsPanel(const BrandingInterface *brand, RefreshState *refreshState, ClientConfig &config,
                             LogoutFunction logout, QWidget *parent)
    : QWidget(parent)
    , m_brand(brand)
    , m_refreshState(refreshState)
    , m_config(config)
    , m_logout(std::move(logout))
{
    // The dialog keeps a reference to the state, so a null pointer has to be replaced by an object
    // that outlives it. The static one lasts until the program ends and is shared by the panels
    // created without a state.
    static RefreshState idle;
    // One dialog serves every opening; as a child of the panel it is deleted with it.
    m_selectiveSyncDialog = new SelectiveSyncDialog(brand, m_refreshState ? *m_refreshState : idle, this);

    setObjectName("SettingsPanel");
    resize(450, 415);
    setMinimumWidth(450);
    auto *verticalLayout = new QVBoxLayout(this);
    verticalLayout->setObjectName("verticalLayout");
    verticalLayout->setSpacing(0);
    verticalLayout->setContentsMargins(0, 0, 0, 0);

    auto *topBar = new QWidget(this);
    topBar->setObjectName("m_buttonBackGroundWgt");
    auto *horizontalLayout = new QHBoxLayout(topBar);
    horizontalLayout->setObjectName("horizontalLayout");
    horizontalLayout->setSpacing(10);
    horizontalLayout->setContentsMargins(10, 0, 10, 0);
    m_generalButton = tabButton("m_generalButton", topBar);
    m_contactsButton = tabButton("m_contactsButton", topBar);
    m_advancedButton = tabButton("m_advancedButton", topBar);
    horizontalLayout->addWidget(m_generalButton);
    horizontalLayout->addWidget(m_contactsButton);
    horizontalLayout->addWidget(m_advancedButton);
    horizontalLayout->addStretch();
    verticalLayout->addWidget(topBar);

    m_stackedWidget = new QStackedWidget(this);
    m_stackedWidget->setObjectName("m_stackedWidget");
    verticalLayout->addWidget(m_stackedWidget);

    auto *advancedPage = new QWidget(m_stackedWidget);
    advancedPage->setObjectName("m_advancedPage");
    auto *advanced = new QVBoxLayout(advancedPage);
    advanced->setObjectName("verticalLayout_4");
    advanced->setContentsMargins(20, 30, 20, 20);
    m_troubleshootingLabel = label("m_troubleshootingLabel", advancedPage);
    m_sendLogDescriptionLabel = label("m_sendLogDescriptionLabel", advancedPage, true);
    m_sendLogDescriptionLabel->setTextFormat(Qt::RichText);
    m_sendLogsButton = button("m_sendLogsButton", advancedPage);
    advanced->addWidget(m_troubleshootingLabel);
    advanced->addWidget(m_sendLogDescriptionLabel);
    advanced->addLayout(rightAligned(m_sendLogsButton));
    advanced->addStretch();
    // The order of the addWidget calls fixes the page indexes: advanced 0, general 1, contacts 2.
    // The ids given to the tab buttons below must stay equal to them.
    m_stackedWidget->addWidget(advancedPage);

    auto *generalPage = new QWidget(m_stackedWidget);
    generalPage->setObjectName("m_generalPage");
    auto *general = new QVBoxLayout(generalPage);
    general->setObjectName("verticalLayout_3");
    general->setContentsMargins(20, 30, 20, 20);
    m_productLabel = label("m_productLabel", generalPage);
    m_productDescLabel = label("m_productDescLabel", generalPage, true);
    m_selectiveSyncButton = button("m_selectiveSyncButton", generalPage);
    general->addWidget(m_productLabel);
    general->addWidget(m_productDescLabel);
    general->addLayout(rightAligned(m_selectiveSyncButton));
    general->addSpacing(12);
    m_moveRootFolderTitleLabel = label("m_moveRootFolderTitleLabel", generalPage);
    m_moveRootFolderDescLabel = label("m_moveRootFolderDescLabel", generalPage, true);
    m_moveRootFolderPathLineEdit = new QLineEdit(generalPage);
    m_moveRootFolderPathLineEdit->setObjectName("m_moveRootFolderPathLineEdit");
    m_moveRootFolderPathLineEdit->setReadOnly(true);
    m_moveRootFolderButton = button("m_moveRootFolderButton", generalPage);
    auto *pathRow = new QHBoxLayout;
    pathRow->setObjectName("horizontalLayout_3");
    pathRow->addWidget(m_moveRootFolderPathLineEdit);
    pathRow->addWidget(m_moveRootFolderButton);
    general->addWidget(m_moveRootFolderTitleLabel);
    general->addWidget(m_moveRootFolderDescLabel);
    general->addLayout(pathRow);
    general->addSpacing(12);
    m_accountLabel = label("m_accountLabel", generalPage);
    m_accountName = label("m_accountName", generalPage);
    m_logoutButton = button("m_logoutButton", generalPage);
    auto *accountRow = new QHBoxLayout;
    accountRow->setObjectName("horizontalLayout_2");
    accountRow->addWidget(m_accountName);
    accountRow->addSpacing(30);
    accountRow->addStretch();
    accountRow->addWidget(m_logoutButton);
    general->addWidget(m_accountLabel);
    general->addLayout(accountRow);
    general->addSpacing(12);
    m_autoStartCheckBox = new QCheckBox(generalPage);
    m_autoStartCheckBox->setObjectName("m_autoStartCheckBox");
    m_autoStartLabel = label("m_autoStartLabel", generalPage, true);
    auto *autostartRow = new QHBoxLayout;
    autostartRow->setObjectName("horizontalLayout_4");
    autostartRow->addWidget(m_autoStartCheckBox);
    autostartRow->addWidget(m_autoStartLabel, 1);
    general->addLayout(autostartRow);
    general->addStretch();
    m_stackedWidget->addWidget(generalPage);

    setWindowFlags((windowFlags() & ~(Qt::WindowMaximizeButtonHint | Qt::WindowContextHelpButtonHint))
                   | Qt::CustomizeWindowHint);
    if (m_brand) {
        setWindowIcon(brandPicture(m_brand->getAppIconPicture()));
        setWindowTitle(m_brand->getAppName());
    }
    // The contacts page needs support in the configuration as well as a brand that enables it.
    // Testing m_brand before the call on it keeps a missing brand from being dereferenced.
    if (m_config.isContactsSyncSupported() && m_brand && m_brand->isContactsSyncEnabled())
        m_contactsTab = ContactsProductConfig::getContactsTab(m_brand, m_refreshState ? *m_refreshState : idle,
                                                              m_config, m_stackedWidget);
    // The contacts page is added third, so it gets index 2. Without it the button is hidden, and
    // no click can ask for a page that is not there.
    if (m_contactsTab) {
        m_stackedWidget->addWidget(m_contactsTab);
        // Signals connected to signals: the panel only passes the page's requests on to its own
        // listeners.
        connect(m_contactsTab, &ContactsTabInterface::refreshCancelRequest, this, &SettingsPanel::refreshCancelRequest);
        connect(m_contactsTab, &ContactsTabInterface::refreshRequest, this, &SettingsPanel::refreshRequest);
    } else {
        m_contactsButton->hide();
    }

    connect(m_logoutButton, &QPushButton::clicked, this, &SettingsPanel::logoutButtonPressed);
    // The clicked signal reports only the user's clicks. setAutoStarted ticks the box from code,
    // so loading the stored value in setup does not write it back to the configuration.
    connect(m_autoStartCheckBox, &QCheckBox::clicked, this, &SettingsPanel::autostartChanged);
    connect(m_selectiveSyncButton, &QPushButton::clicked, this, &SettingsPanel::showSelectiveSyncDialog);
    connect(m_selectiveSyncDialog, &SelectiveSyncDialog::syncFoldersChanged, this,
            &SettingsPanel::saveSelectiveSyncFolders);
    connect(m_selectiveSyncDialog, &SelectiveSyncDialog::refreshCancelRequest, this,
            &SettingsPanel::refreshCancelRequest);
    connect(m_sendLogsButton, &QPushButton::clicked, this, &SettingsPanel::showSendLogDialog);
    connect(m_moveRootFolderButton, &QPushButton::clicked, this, &SettingsPanel::showSelectRootFolderDialog);

    // Page and button are set separately, because the group reports only clicks: index 1 and the
    // general button belong together.
    m_stackedWidget->setCurrentIndex(1);
    m_generalButton->setChecked(true);
    m_tabs = new QButtonGroup(this);
    m_tabs->setExclusive(true);
    m_tabs->addButton(m_advancedButton, 0);
    m_tabs->addButton(m_generalButton, 1);
    m_tabs->addButton(m_contactsButton, 2);
    // The button's id arrives in tabActivated and is used there directly as the page index.
    connect(m_tabs, &QButtonGroup::idClicked, this, &SettingsPanel::tabActivated);

    // The texts must be in place before the sizes below are worked out, since the height of the
    // wrapped labels depends on them.
    translateUI();
    // Only reported here; the panel stays usable, and logoutButtonPressed tests again before it
    // calls the function.
    if (!m_logout)
        LOG(ERROR) << "Logout Action not set. Logout will not work";
    // The box has no text of its own, so its size hint is little more than the indicator. The
    // label beside it holds the text, because a label can wrap and takes the rest of the row.
    m_autoStartCheckBox->setFixedSize(m_autoStartCheckBox->sizeHint());
    // Wrapped descriptions need their full height at the window's width.
    setMinimumHeight(qMax(415, verticalLayout->totalHeightForWidth(450)));
    // If the layout needs 500 at a width of 450, the minimum height is 500; if it needs 380, the
    // minimum stays 415. The window opens at exactly that minimum.
    resize(450, minimumHeight());
}

SettingsPanel::~SettingsPanel() = default;

// Needs the widgets of both built-in pages and all tab buttons to exist. The account name and the
// root path are not set here but in setup.
void SettingsPanel::translateUI()
{
    auto text = [this](const char *source) { return uiText(source, m_brand); };
    m_generalButton->setText(text(LocalizableStrings::SETTINGS_GENERAL_TITLE));
    m_productLabel->setText(bold(text(LocalizableStrings::SETTINGS_PROD_LABEL)));
    m_productDescLabel->setText(text(LocalizableStrings::SETTINGS_PROD_DESCRIPTION));
    m_selectiveSyncButton->setText(text(LocalizableStrings::SETTINGS_SELSYNC_BUTTON));
    m_accountLabel->setText(bold(text(LocalizableStrings::SETTINGS_ACCOUNT)));
    m_logoutButton->setText(text(LocalizableStrings::SETTINGS_LOGOUT_BUTTON));
    m_moveRootFolderTitleLabel->setText(bold(text(LocalizableStrings::SETTINGS_MOVE_ROOT_FOLDER_TITLE)));
    m_moveRootFolderDescLabel->setText(text(LocalizableStrings::SETTINGS_MOVE_ROOT_FOLDER_DESC));
    m_moveRootFolderButton->setText(text(LocalizableStrings::SETTINGS_MOVE_ROOT_FOLDER_BUTTON));
    m_autoStartLabel->setText(text(LocalizableStrings::SETTINGS_AUTOSTART));
    m_contactsButton->setText(text(LocalizableStrings::SETTINGS_CONTACTS));
    m_advancedButton->setText(text(LocalizableStrings::SETTINGS_ADVANCED_TITLE));
    m_troubleshootingLabel->setText(bold(text(LocalizableStrings::SETTINGS_TROUBLESHOOTING)));
    m_sendLogDescriptionLabel->setText(text(LocalizableStrings::SETTINGS_SENDLOG_DESC));
    m_sendLogsButton->setText(text(LocalizableStrings::SETTINGS_SENDLOG_BUTTON));
}

void SettingsPanel::setup(std::unique_ptr<SelectiveSyncManager> manager)
{
    setUsername(QString::fromStdString(m_config.getUserId()));
    setAutoStarted(m_config.getAutostart());
    // Moved before the next line tests the member: the argument is null afterwards. A null manager
    // is allowed and leaves the folder button disabled, as does a configuration with sync switched
    // off.
    m_selectiveSyncManager = std::move(manager);
    enableSelectiveSync(m_selectiveSyncManager && !m_config.isSyncDisabled());
    if (m_contactsTab)
        m_contactsTab->setup();
    // Native separators are for display only; the configuration keeps its own form of the path.
    // The field's text is also the folder in which the chooser for a new root opens.
    m_moveRootFolderPathLineEdit->setText(QDir::toNativeSeparators(QString::fromStdString(m_config.getRootFolderPath())));
}

void SettingsPanel::setUsername(const QString &name)
{
    m_accountName->setText(name);
}

void SettingsPanel::setAutoStarted(bool started)
{
    m_autoStartCheckBox->setChecked(started);
}

void SettingsPanel::enableSelectiveSync(bool enable)
{
    m_selectiveSyncButton->setEnabled(enable);
}

void SettingsPanel::tabActivated(int id)
{
    m_stackedWidget->setCurrentIndex(id);
}

void SettingsPanel::autostartChanged(bool enabled)
{
    LOG(INFO) << "Autostart " << (enabled ? "enabled" : "disabled");
    m_config.setAutostart(enabled);
}

void SettingsPanel::showSelectiveSyncDialog()
{
    if (!m_selectiveSyncManager) {
        LOG(ERROR) << "Selective sync is not setup";
        return;
    }
    // Read at every opening, before the three lists are taken from the manager. If it fails, the
    // dialog is not shown at all rather than with lists that were not refreshed.
    if (!m_selectiveSyncManager->readCache(false)) {
        LOG(ERROR) << "Unable to read selective sync cache!";
        return;
    }
    LOG(INFO) << "Showing selective sync dialog";
    // The dialog object is reused, so it must be set up again before it is shown, or it would come
    // up with the choice of its last use.
    m_selectiveSyncDialog->setup(m_config.getRootFolderPath(), m_selectiveSyncManager->getEnabledEntriesPath(),
                                 m_selectiveSyncManager->getDisabledEntriesPath(),
                                 m_selectiveSyncManager->getInvalidEntriesPath());
    // Set before show, since a change of modality has no effect on a visible window. show returns
    // at once: the choice comes back later through syncFoldersChanged.
    m_selectiveSyncDialog->setWindowModality(Qt::WindowModal);
    m_selectiveSyncDialog->show();
    m_selectiveSyncDialog->raise();
    m_selectiveSyncDialog->activateWindow();
}

void SettingsPanel::saveSelectiveSyncFolders()
{
    // Runs when the dialog reports a changed choice, so the lists are read from the dialog, not
    // from the manager.
    if (!m_selectiveSyncManager)
        return;
    const std::vector<std::string> enabled = m_selectiveSyncDialog->getEnabledDirList();
    const std::vector<std::string> disabled = m_selectiveSyncDialog->getDisabledDirList();
    LOG(INFO) << "Selective sync folders changed:";
    LOG(INFO) << "Enabled folders: " << joined(enabled).toStdString();
    LOG(INFO) << "Disabled folders: " << joined(disabled).toStdString();
    // Both lists go in before saveCache, or the cache would be written with half of the choice.
    // The refresh is requested last, so that it starts after the new choice is saved. The invalid
    // list is not written back.
    m_selectiveSyncManager->setEnabledEntriesByPath(enabled);
    m_selectiveSyncManager->setDisabledEntriesByPath(disabled);
    m_selectiveSyncManager->saveCache(false);
    emit refreshRequest();
}

void SettingsPanel::showSendLogDialog()
{
    LOG(INFO) << "Showing send log dialog";
    SendLogDialog dialog(m_brand, &m_config, this);
    // Starts the reading and returns; the event loop inside exec then delivers its end to the
    // dialog, which is already visible by then or about to be.
    dialog.loadLogs();
    dialog.setWindowModality(Qt::WindowModal);
    dialog.exec();
}

void SettingsPanel::logoutButtonPressed()
{
    // Asked before anything else, so a user who keeps the refresh running stays logged in.
    if (!allowIfRefresh())
        return;
    if (!m_logout) {
        LOG(ERROR) << "Logout Action not set. Logout will not work";
        return;
    }
    LOG(INFO) << "Performing logout";
    ProgressDialog progress(this);
    progress.setWindowModality(Qt::WindowModal);
    progress.setLabelText(uiText(LocalizableStrings::SETTINGS_LOGOUT_WAIT, m_brand));
    QFutureWatcher<KVX::RequestResult> watcher;
    // Connected before the future is set, so that the end of a quick logout also closes the
    // progress window.
    connect(&watcher, &QFutureWatcher<KVX::RequestResult>::finished, &progress, &QWidget::close);
    watcher.setFuture(m_logout());
    // The logout may have ended before the loop starts.
    if (!watcher.isFinished())
        progress.exec();
    if (!watcher.isFinished()) {
        // The application quits meanwhile, which ends the request and waits for the task: this
        // window waits for nothing.
        LOG(INFO) << "Logout left to end with the application";
        return;
    }
    // The task has finished, so result does not block. The value is only logged: loggedOut is sent
    // whatever it is, and listeners that need the outcome do not get it from this signal.
    LOG(INFO) << "Logout ended with result " << int(watcher.result());
    emit loggedOut();
}

void SettingsPanel::showSelectRootFolderDialog()
{
    LOG(INFO) << "Showing root folder selection dialog";
    const QString appName = m_brand ? m_brand->getAppName() : QString();
    const QString chosen = QFileDialog::getExistingDirectory(
        this, uiText(LocalizableStrings::SETTINGS_MOVE_ROOT_FOLDER_CHOOSE_ROOT_FOLDER_TITLE, m_brand),
        m_moveRootFolderPathLineEdit->text(), QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
    // An empty path means that the chooser was cancelled.
    if (chosen.isEmpty()) {
        LOG(INFO) << "Root folder selection dialog dismissed";
        return;
    }
    // Without trailing slashes the name test and the append below work on a plain path. For an
    // application called App, "/data" becomes "/data/App" and "/data/App" stays as it is. The
    // slash in the test matters: "/data/MyApp" does not count as ending in the name and becomes
    // "/data/MyApp/App".
    QString destination = QString::fromStdString(PathUtils::removeTrailingSlashes(chosen.toStdString()));
    if (!destination.endsWith("/" + appName))
        destination += "/" + appName;
    const std::string target = destination.toStdString();
    const std::string root = m_config.getRootFolderPath();

    // Ties one reason for refusal to its log line and to the message for the user.
    struct Check
    {
        bool refused;
        const char *log;
        const char *message;
    };
    // The conditions are all evaluated while the array is filled; the loop then reports the first
    // that holds. The order therefore picks the message: choosing the current root may also meet
    // the last test, that the folder exists, but the user is told that it is the same folder.
    const Check checks[] = {
        {PathUtils::isEqualPathes(target, root), "User selected same root folder",
         LocalizableStrings::SETTINGS_MOVE_ROOT_FOLDER_ERROR_SAME_FOLDER},
        {PathUtils::isParentAndChild(root, target), "User selected subfolder of root folder",
         LocalizableStrings::SETTINGS_MOVE_ROOT_FOLDER_ERROR_MOVE_IN_SUBFOLDER},
        {Corvane::FileSystem::isNetworkDrivePath(target), "User selected root folder on a network drive",
         LocalizableStrings::ROOT_FOLDER_SELECTION_NETWORK_DRIVE_ERROR},
        {Corvane::FileSystem::isRemovableDrivePath(target), "User selected root folder on a removable drive",
         LocalizableStrings::ROOT_FOLDER_SELECTION_REMOVABLE_DRIVE_ERROR},
        {Corvane::FileSystem::exists(target), "User selected already existing folder as root folder",
         LocalizableStrings::SETTINGS_MOVE_ROOT_FOLDER_ERROR_FOLDER_EXISTS},
    };
    for (const Check &check : checks) {
        if (check.refused) {
            LOG(INFO) << check.log;
            showErrorMessage(uiText(check.message, m_brand));
            return;
        }
    }

    LOG(INFO) << "Asking move confirmation to user";
    QString question = uiText(LocalizableStrings::SETTINGS_MOVE_ROOT_FOLDER_CONFIRMATION, m_brand);
    // Filled in after the text has been looked up, because the lookup needs the source text with
    // its placeholder.
    question.replace("{destinationPath}", QDir::toNativeSeparators(destination));
    QuestionMessageBox confirm(m_brand, question, QObject::tr(LocalizableStrings::OK_),
                               QObject::tr(LocalizableStrings::CANCEL), this);
    confirm.exec();
    // Anything but the default button counts as a refusal, and nothing has been changed up to
    // here.
    if (!confirm.defaultButtonClicked()) {
        LOG(INFO) << "User refused to continue root folder move";
        return;
    }
    // Asked after the confirmation, so a user who backs out does not cancel a refresh for nothing,
    // and a refresh that began while the dialogs were open is still noticed.
    if (!allowIfRefresh()) {
        LOG(INFO) << "User refused to continue root folder move while refresh in progress";
        return;
    }
    ProgressDialog progress(this);
    progress.setWindowModality(Qt::WindowModal);
    progress.setLabelText(uiText(LocalizableStrings::SETTINGS_MOVE_ROOT_FOLDER_WAIT, m_brand));
    connect(this, &SettingsPanel::closeProgressDialog, &progress, &QWidget::close);
    // The receiver of this signal does the moving. Its answer through rootFolderMoved is expected
    // while exec runs, because closeProgressDialog is what closes the window and ends that loop.
    emit moveRootFolder(destination);
    progress.exec();
}

void SettingsPanel::rootFolderMoved(bool success)
{
    LOG(INFO) << "Root folder move operation complete with " << (success ? "success" : "error");
    // Closes the progress window before an error box can open. Without a waiting window the signal
    // has no effect.
    emit closeProgressDialog();
    // The new path is read from the configuration, so the mover must have stored it there before
    // reporting success. After an error the field keeps the old path.
    if (success)
        m_moveRootFolderPathLineEdit->setText(QDir::toNativeSeparators(QString::fromStdString(m_config.getRootFolderPath())));
    else
        showErrorMessage(uiText(LocalizableStrings::SETTINGS_MOVE_ROOT_FOLDER_ERROR_MOVE_RESULT, m_brand));
    // Requested after a failure too: a refresh may have been cancelled to let the move start.
    emit refreshRequest();
}

bool SettingsPanel::allowIfRefresh()
{
    // Without a state object there is nothing to wait for, so the action goes ahead.
    if (!m_refreshState || !m_refreshState->isRefreshRunning())
        return true;
    LOG(INFO) << "Refresh is running, asking user to cancel or wait";
    CancelRefreshWaitableDialog question(*m_brand, QObject::tr(LocalizableStrings::SETTINGS_CANCEL_RUNNING_UPDATE),
                                         *m_refreshState, this);
    // The dialog cancels nothing itself: the wish is passed on through the panel's own signal.
    connect(&question, &CancelRefreshWaitableDialog::refreshCancelRequest, this, &SettingsPanel::refreshCancelRequest);
    question.exec();
    // False makes both callers return before they have changed anything.
    return question.isAccepted();
}

void SettingsPanel::showErrorMessage(const QString &text)
{
    ErrorMessageBox box(m_brand, text, QObject::tr(LocalizableStrings::OK_), this);
    // Blocks until the box is closed, so what follows in the caller waits for the user, such as
    // the refresh request in rootFolderMoved.
    box.exec();
}
