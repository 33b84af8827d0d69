/*
 * Turns one set of credentials into a usable account. performOnlineLogin stores the server URL,
 * has doServerLoginCall query the handler on a pool thread, and after a successful answer lets
 * postLoginAction run the follow-up steps. Those steps pass request results to handleRequestError,
 * which shows a message or sets m_stepAborted. The flag is reset when an attempt starts and read
 * later to choose between logging out and simply stopping. Credentials are saved only once the
 * steps have passed, and loginEnded closes the attempt.
 */
#include "widgets/login/LoginWidget.h"

#include "app/common/BrandingInterface.h"
#include "common/client/ClientConfig.h"
#include "common/orvium/OVMediaRequestManager.h"
#include "common/orvium/codec/OVUserProfile.h"
#include "common/orvium/codec/Subscription.h"
#include "common/orvium/codec/SubscriptionPlan.h"
#include "common/orvium/store/RelativeItemLocalPathConverter.h"
#include "components/profileChecker/ProfileFieldsHelper.h"
#include "components/utils/LocalizableStrings.h"
#include "components/utils/UiText.h"
#include "core/coreFactory/CoreFactory.h"
#include "sync/PathReconstruction.h"
#include "sync/RemoteScanner.h"
#include "sync/SyncItemLists.h"
#include "widgets/dialogs/AddEmailDialog.h"
#include "widgets/dialogs/ProgressDialog.h"
#include "widgets/login/ProxyAuthDialog.h"
#include "widgets/termsAndConditions/TermsAndConditionsDialog.h"
#include "widgets/wizards/FolderUtils.h"

#include <easylogging++.h>

#include <QFutureWatcher>
#include <QIcon>
#include <QtConcurrent>

namespace {

// Common prefix for performRemoteScan: paths are rebuilt below it and then made relative to it, so
// both calls must be given the same value.
const char kFakeRoot[] = "fakeRootFolder";

// Overwrites the password before the copy goes, so that it does not linger in freed memory.
void forgetPassword(Corvane::UserCredentials &credentials)
{
    // The writes go through a volatile pointer because a compiler may otherwise drop stores to
    // memory that is not read again. An empty password gives a null pointer, which ends the loop
    // before its first pass.
    volatile char *bytes = credentials.password.empty() ? nullptr : &credentials.password[0];
    for (size_t i = 0; bytes && i < credentials.password.size(); ++i)
        bytes[i] = 0;
    credentials.password.clear();
}

} // namespace

// The brand may be null here, which gives a blank title and no icon. The configuration and the
// handler are held by reference and must outlive the window, while the request manager and the
// profile helper belong to it.
LoginWidget::LoginWidget(const BrandingInterface *brand, KVX::AuthenticationRequestHandler &authHandler,
                         ClientConfig &config, std::unique_ptr<Corvane::OVMediaRequestManager> requestManager,
                         std::unique_ptr<ProfileFieldsHelper> profileFields, QWidget *parent)
    : RaiseDialog(parent)
    , m_brand(brand)
    , m_config(config)
    , m_authHandler(authHandler)
    , m_requestManager(std::move(requestManager))
    , m_profileFields(std::move(profileFields))
{
    // setWindowFlags hides a widget that is already visible, so the flag is set here, before the
    // window is first shown.
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
    // Named like every other window of the application, so that a person can tell it apart.
    setWindowTitle(m_brand ? m_brand->getAppName() : QStringLiteral(" "));
    if (m_brand)
        setWindowIcon(brandPicture(m_brand->getAppIconPicture()));
}

// Blocks until the logins kept in m_loginTasks have returned: work started with QtConcurrent::run
// cannot be cancelled, and its lambda holds a raw pointer to the handler.
LoginWidget::~LoginWidget()
{
    // A login the user stopped waiting for still uses the handler and the configuration.
    for (QFuture<KVX::RequestResult> &task : m_loginTasks)
        task.waitForFinished();
}

// Returns a copy, so a later scan, which clears the list first, does not change what the caller
// holds.
std::vector<std::string> LoginWidget::getRemoteFolders() const
{
    return m_remoteFolders;
}

// Meaningful after a login that went through; a refused login recomputes the value too, and a
// cancelled one leaves the previous value in place.
bool LoginWidget::isAccountChanged() const
{
    return m_accountChanged;
}

// Belongs on the GUI thread, since it opens dialogs with nested event loops and returns only when
// the attempt is over.
void LoginWidget::performOnlineLogin()
{
    // Read before setSyncURL replaces it, because the account comparison below needs the URL that
    // was configured until now.
    const std::string previousUrl = m_config.getSyncURL();
    m_config.setSyncURL(getServerUrl().toUtf8().toStdString());
    Corvane::UserCredentials credentials = getUserCredentials();
    m_stepAborted = false;
    LOG(INFO) << "Performing login to server " << m_config.getSyncURL();
    Corvane::OVUserProfile profile;
    bool cancelled = false;
    const KVX::RequestResult result = doServerLoginCall(credentials, profile, cancelled);
    if (cancelled) {
        forgetPassword(credentials);
        LOG(INFO) << "Login request cancelled by the user";
        loginEnded();
        return;
    }

    const std::string lastUser = m_config.getLastLoggedInUser();
    // A different server counts as a different account even for the same user id. With an
    // unchanged URL and last user "u1", a profile "u1" gives false, while "u2" gives true, as does
    // having no last user.
    m_accountChanged = lastUser.empty() || m_config.getSyncURL() != previousUrl || profile.userId != lastUser;

    switch (result) {
    case KVX::RequestSucceeded:
        // Only a login that went through has a profile: one aborted or refused has none.
        updateUserId(profile);
        if (postLoginAction(profile)) {
            m_authHandler.saveCredentials(credentials);
        } else if (!m_stepAborted) {
            // The server has already accepted the login, so a step that failed or was declined is
            // followed by a logout. An aborted step skips this and sends no further request.
            ProgressDialog progress(this);
            progress.setLabelText(uiText(LocalizableStrings::LOGIN_DIALOG_WAIT, m_brand));
            progress.open();
            m_authHandler.performLogout();
            progress.close();
        }
        break;
    case KVX::WrongCredentials:
        setErrorMessage(uiText(LocalizableStrings::LOGIN_DIALOG_REMOTE_AUTH_ERR, m_brand));
        break;
    case KVX::AccountNotAuthorized:
        setErrorMessage(uiText(LocalizableStrings::LOGIN_DIALOG_FORBIDDEN_ERR, m_brand));
        break;
    case KVX::SubscriptionRequired:
        setErrorMessage(uiText(LocalizableStrings::LOGIN_DIALOG_PAYMENT_REQUIRED_ERR, m_brand));
        break;
    case KVX::RequestNetworkError:
        setErrorMessage(uiText(LocalizableStrings::LOGIN_DIALOG_NETWORK_ERR, m_brand));
        break;
    // Once new proxy credentials are stored, the whole attempt starts again, as often as the proxy
    // asks. The local password copy is wiped first because the nested call fetches its own, and
    // the early return keeps loginEnded from running twice. Declining the prompt ends the attempt
    // without a message.
    case KVX::ProxyCredentialsRequired: {
        ProxyAuthDialog proxyDialog(*m_brand, this);
        if (proxyDialog.exec() == QDialog::Accepted) {
            m_config.setProxyUser(proxyDialog.getUsername());
            m_config.setProxyPassword(proxyDialog.getPassword());
            forgetPassword(credentials);
            performOnlineLogin();
            return;
        }
        break;
    }
    default:
        setErrorMessage(uiText(LocalizableStrings::LOGIN_DIALOG_GENERIC_ERR, m_brand));
        break;
    }
    forgetPassword(credentials);
    loginEnded();
}

// Waits in the progress dialog's nested event loop, so the window keeps painting while the worker
// runs. Either the finished task or the cancel button closes the dialog. The state of the task
// then decides, not the way the dialog was closed: an answer that arrives just as the user cancels
// is still used.
KVX::RequestResult LoginWidget::doServerLoginCall(const Corvane::UserCredentials &credentials,
                                                  Corvane::OVUserProfile &profile, bool &cancelled)
{
    ProgressDialog progress(this);
    progress.setLabelText(uiText(LocalizableStrings::LOGIN_DIALOG_WAIT, m_brand));
    progress.setCancelButtonText(uiText(LocalizableStrings::CANCEL, m_brand));
    QFutureWatcher<KVX::RequestResult> watcher;
    connect(&watcher, &QFutureWatcher<KVX::RequestResult>::finished, &progress, &QWidget::close);
    connect(&progress, &QProgressDialog::canceled, &progress, &QWidget::close);

    // The lambda shares ownership of the mutex and the result and has its own copy of the
    // credentials, since it may still run after this function's locals are gone. The handler is a
    // raw pointer, which the wait in the destructor keeps valid.
    auto mutex = m_loginMutex;
    KVX::AuthenticationRequestHandler *handler = &m_authHandler;
    auto result = std::make_shared<Corvane::OVUserProfile>();
    QFuture<KVX::RequestResult> task =
        QtConcurrent::run([mutex, handler, copy = Corvane::UserCredentials(credentials), result]() mutable {
            // A new attempt started while an abandoned one is still running waits here, on the
            // pool thread, with its progress dialog open and cancellable.
            std::lock_guard<std::mutex> lock(*mutex);
            const KVX::RequestResult status = handler->performLogin(copy, *result);
            forgetPassword(copy);
            return status;
        });
    watcher.setFuture(task);
    progress.exec();

    if (!task.isFinished()) {
        // The user stopped waiting; the request keeps its own limits and its answer is dropped.
        cancelled = true;
        // Finished futures are dropped first, so that repeated cancelling does not make the list
        // grow. The current one is kept for the destructor to wait on.
        m_loginTasks.erase(std::remove_if(m_loginTasks.begin(), m_loginTasks.end(),
                                          [](const QFuture<KVX::RequestResult> &f) { return f.isFinished(); }),
                           m_loginTasks.end());
        m_loginTasks.append(task);
        return KVX::RequestFailed;
    }
    cancelled = false;
    // The worker has finished by now, so the shared profile is read without taking the mutex.
    profile = *result;
    const KVX::RequestResult status = task.result();
    LOG(INFO) << "Login ended with result " << int(status);
    return status;
}

// Runs the steps in a fixed order and stops at the first that does not pass, leaving the window
// open. An aborted step is not logged as an error, because handleRequestError has already noted
// it.
bool LoginWidget::postLoginAction(const Corvane::OVUserProfile &profile)
{
    LOG(INFO) << "Performing post login actions...";
    ProgressDialog progress(this);
    progress.setLabelText(uiText(LocalizableStrings::LOGIN_DIALOG_WAIT, m_brand));
    progress.open();

    // The && stops at the first step that does not pass, so declining one prompt means the other
    // is not shown. Both steps get the progress dialog because they must close it while they ask.
    const bool passed = checkEmailBeforeTAndC() ? emailStep(profile, &progress) && termsStep(profile, &progress)
                                                : termsStep(profile, &progress) && emailStep(profile, &progress);
    if (!passed)
        return false;
    if (!hasSubscriptionPlan()) {
        if (!m_stepAborted)
            LOG(ERROR) << "Error while checking subscriptions...";
        return false;
    }
    if (!performFoldersCreation()) {
        if (!m_stepAborted)
            LOG(ERROR) << "Error while creating folders...";
        return false;
    }
    if (!performRemoteScan()) {
        if (!m_stepAborted)
            LOG(ERROR) << "Error while performing remote folders scan...";
        return false;
    }
    LOG(INFO) << "Post login actions completed with success";
    progress.close();
    accept();
    return true;
}

// Passes without asking when the brand has no such step, when the first address is filled in, or
// when the profile's e-mail cannot be edited, as the user could not complete the prompt then. Only
// the first entry counts: a list that starts with an empty address still leads to the prompt.
bool LoginWidget::emailStep(const Corvane::OVUserProfile &profile, QWidget *progress)
{
    if (!m_brand || !m_brand->isEmailStepEnabled())
        return true;
    if (!profile.emails.empty() && !profile.emails.front().address.empty())
        return true;
    if (!m_profileFields || !m_profileFields->isEmailEditable())
        return true;
    LOG(INFO) << "Email address not set, ask user to add it...";
    progress->close();
    if (!askEmailAddress())
        return false;
    // open() is a member of QDialog, not of QWidget, so the cast relies on the caller passing a
    // dialog, as postLoginAction does.
    static_cast<QDialog *>(progress)->open();
    return true;
}

// After a refusal the progress dialog stays closed, since the attempt is over; after acceptance it
// opens again for the remaining steps.
bool LoginWidget::termsStep(const Corvane::OVUserProfile &profile, QWidget *progress)
{
    if (termsAndConditionsAreAccepted(profile))
        return true;
    progress->close();
    LOG(INFO) << "Terms and conditions not yet accepted, ask for acceptance to the user...";
    if (!askTermsAndConditions())
        return false;
    static_cast<QDialog *>(progress)->open();
    return true;
}

// Without a brand or a terms URL there is nothing to accept, which counts as accepted. Otherwise
// the profile received with this login decides.
bool LoginWidget::termsAndConditionsAreAccepted(const Corvane::OVUserProfile &profile)
{
    if (!m_brand || m_brand->getTermsAndConditionsUrl().isEmpty()) {
        LOG(INFO) << "Terms and conditions check skipped, terms and condition url is empty";
        return true;
    }
    return profile.acceptedTermsAndConditions;
}

// When the dialog ends without acceptance, its request result goes to handleRequestError: a
// network error shows a message, while Success shows none and the step still returns false.
bool LoginWidget::askTermsAndConditions()
{
    KVX::CoreFactory factory(m_config);
    auto dialog = std::make_unique<TermsAndConditionsDialog>(m_brand, &m_config, factory.getMediaRequestManager(), this);
    dialog->setWindowModality(Qt::WindowModal);
    const bool accepted = dialog->exec() == QDialog::Accepted;
    if (!accepted)
        handleRequestError(dialog->getRequestResult());
    return accepted;
}

bool LoginWidget::askEmailAddress()
{
    KVX::CoreFactory factory(m_config);
    auto dialog = std::make_unique<AddEmailDialog>(m_brand, &m_config, factory.getMediaRequestManager(), this);
    dialog->setWindowModality(Qt::WindowModal);
    const bool accepted = dialog->exec() == QDialog::Accepted;
    if (!accepted)
        handleRequestError(dialog->getRequestResult());
    return accepted;
}

// Passes when the server lists no plans, or when the request for the current subscription
// succeeds. The subscription's content is not examined; the request status alone decides.
bool LoginWidget::hasSubscriptionPlan()
{
    std::vector<SubscriptionPlan> plans;
    Corvane::OVRequestStatus status = m_requestManager->getSubcriptionPlans(plans);
    if (status != Corvane::Success) {
        if (status != Corvane::OperationCanceled)
            LOG(ERROR) << "Error " << status << " while retrieving subscription plans";
        handleRequestError(status);
        return false;
    }
    if (plans.empty())
        return true;
    Subscription subscription;
    status = m_requestManager->getCurrentSubsciption(subscription);
    if (status != Corvane::Success) {
        if (status != Corvane::OperationCanceled)
            LOG(ERROR) << "Error " << status << " while retrieving current subscription";
        handleRequestError(status);
        return false;
    }
    return true;
}

bool LoginWidget::performFoldersCreation()
{
    LOG(INFO) << "Performing root folder creation";
    KVX::CoreFactory factory(m_config);
    FolderUtils folders(factory.getMediaRequestManager());
    const Corvane::OVRequestStatus status = folders.createFolders();
    // Called for every status, because handleRequestError returns at once on Success.
    handleRequestError(status);
    return status == Corvane::Success;
}

// Empties the list first, so a failed scan leaves no folders from an earlier attempt. Items
// without a name or a resulting path are left out and do not fail the scan.
bool LoginWidget::performRemoteScan()
{
    LOG(INFO) << "Scanning remote folders";
    m_remoteFolders.clear();
    KVX::CoreFactory factory(m_config);
    std::unique_ptr<Sync::RemoteScanner> scanner = factory.getRemoteScanner();
    Sync::RemoteItemList folders;
    const Corvane::OVRequestStatus status = scanner->getFolders(folders);
    if (status == Corvane::Success) {
        Sync::PathReconstruction::GuidItemList byGuid = Sync::PathReconstruction::convertToGuidFolderList(folders);
        Sync::PathReconstruction::GuidItemList none;
        std::vector<Sync::WatchFolder> noWatchFolders;
        for (Sync::RemoteSyncItem *item : folders.getItems()) {
            if (item->getName().empty()) {
                LOG(ERROR) << "Skipping item - name is empty. GUID: " << item->getGuid();
                continue;
            }
            // The item's own path is preferred; if it is empty, the path is rebuilt with the help
            // of the scanned folders in byGuid.
            std::string path = item->getPath();
            if (path.empty())
                path = Sync::PathReconstruction::getRemoteItemPath(*item, byGuid, none, kFakeRoot, noWatchFolders);
            if (path.empty())
                continue;
            const std::string relative = RelativeItemLocalPathConverter::convertToRelativePath(kFakeRoot, path);
            if (!relative.empty())
                m_remoteFolders.push_back(relative);
        }
    }
    handleRequestError(status);
    return status == Corvane::Success;
}

// Runs after performOnlineLogin has read the last user, which the comparison needs, and before the
// follow-up steps, which create their factories from this configuration.
void LoginWidget::updateUserId(const Corvane::OVUserProfile &profile)
{
    m_config.setUpUser(profile.userId);
    m_config.setUserFirstName(profile.firstName);
    m_config.setUserLastName(profile.lastName);
}

// Only reports: callers have to return false themselves. The flag set for OperationCanceled later
// makes performOnlineLogin skip the logout.
void LoginWidget::handleRequestError(Corvane::OVRequestStatus status)
{
    switch (status) {
    case Corvane::Success:
        return;
    case Corvane::OperationCanceled:
        LOG(INFO) << "Login step aborted: the attempt ends here";
        m_stepAborted = true;
        return;
    case Corvane::AccessDenied:
        setErrorMessage(uiText(LocalizableStrings::LOGIN_DIALOG_REMOTE_AUTH_ERR, m_brand));
        return;
    case Corvane::NetworkError:
        setErrorMessage(uiText(LocalizableStrings::LOGIN_DIALOG_NETWORK_ERR, m_brand));
        return;
    case Corvane::Forbidden:
        setErrorMessage(uiText(LocalizableStrings::LOGIN_DIALOG_FORBIDDEN_ERR, m_brand));
        return;
    default:
        setErrorMessage(uiText(LocalizableStrings::LOGIN_DIALOG_GENERIC_ERR, m_brand));
        return;
    }
}
