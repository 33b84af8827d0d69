#pragma once

#include "auth/UserCredentials.h"
#include "common/orvium/OVRequestStatus.h"
#include "core/authentication/AuthenticationRequestHandler.h"
#include "widgets/dialogs/RaiseDialog.h"

#include <QFuture>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

class BrandingInterface;
class ClientConfig;
class ProfileFieldsHelper;

namespace Corvane {
class OVMediaRequestManager;
class OVUserProfile;
} // namespace Corvane

// The login window's common part: one set of credentials becomes a logged-in account that has
// passed the e-mail, terms, subscription and root-folder steps, with the list of its remote
// folders. The window is accepted only at the end of a fully successful attempt; a failure leaves
// it open with a message for another attempt.
class LoginWidget : public RaiseDialog
{
    Q_OBJECT

public:
    LoginWidget(const BrandingInterface *brand, KVX::AuthenticationRequestHandler &authHandler, ClientConfig &config,
                std::unique_ptr<Corvane::OVMediaRequestManager> requestManager,
                std::unique_ptr<ProfileFieldsHelper> profileFields, QWidget *parent = nullptr);
    ~LoginWidget() override;

    virtual bool getKeepLoggedIn() const = 0;
    virtual QString getServerUrl() const = 0;
    virtual Corvane::UserCredentials getUserCredentials() const = 0;
    virtual void setErrorMessage(const QString &message) = 0;
    virtual bool checkEmailBeforeTAndC() = 0;

    // One attempt with the window's credentials and server URL.
    void performOnlineLogin();
    // Root-relative paths ("./...") of the account's folders, filled by the last successful attempt.
    std::vector<std::string> getRemoteFolders() const;
    bool isAccountChanged() const;

protected:
    // Runs the login on a pool thread while a busy indicator with a cancel button paints over the
    // window. Sets cancelled when the user gave up waiting; the request then ends on its own,
    // within the transport's limits, and its result is dropped.
    KVX::RequestResult doServerLoginCall(const Corvane::UserCredentials &credentials, Corvane::OVUserProfile &profile,
                                         bool &cancelled);
    bool postLoginAction(const Corvane::OVUserProfile &profile);
    bool termsAndConditionsAreAccepted(const Corvane::OVUserProfile &profile);
    bool askTermsAndConditions();
    bool askEmailAddress();
    bool hasSubscriptionPlan();
    bool performFoldersCreation();
    bool performRemoteScan();
    void updateUserId(const Corvane::OVUserProfile &profile);
    // A message in the window for a failed step; a step whose request was aborted (the
    // application quits) is no failure: nothing is shown, and the attempt stops.
    void handleRequestError(Corvane::OVRequestStatus status);
    // Called once an attempt has ended, whatever its outcome.
    virtual void loginEnded() {}

    const BrandingInterface *m_brand = nullptr;
    ClientConfig &m_config;
    KVX::AuthenticationRequestHandler &m_authHandler;

private:
    bool emailStep(const Corvane::OVUserProfile &profile, QWidget *progress);
    bool termsStep(const Corvane::OVUserProfile &profile, QWidget *progress);

    std::vector<std::string> m_remoteFolders;
    bool m_accountChanged = false;
    // A step of this attempt had its request aborted.
    bool m_stepAborted = false;
    std::unique_ptr<Corvane::OVMediaRequestManager> m_requestManager;
    std::unique_ptr<ProfileFieldsHelper> m_profileFields;
    // The handler serves one login at a time, also when the user gave up waiting for the last.
    std::shared_ptr<std::mutex> m_loginMutex = std::make_shared<std::mutex>();
    QList<QFuture<KVX::RequestResult>> m_loginTasks;
};
