/*
 * Runs the password login and logout through the request manager and reduces each detailed request
 * status to the coarse result the user interface acts on. A login is two requests in a fixed
 * order, the login itself and then the profile, and one status variable carries the outcome of
 * whichever ran last. Credentials take a separate path: they reach the configuration only through
 * saveCredentials.
 */
#include "core/authentication/SapiAuthenticationHandler.h"

#include "auth/UserCredentials.h"
#include "common/client/ClientConfig.h"
#include "common/orvium/OVMediaRequestManager.h"
#include "common/orvium/codec/OVUserProfile.h"

namespace KVX {

SapiAuthenticationHandler::SapiAuthenticationHandler(ClientConfig &config,
                                                     std::unique_ptr<Corvane::OVMediaRequestManager> requestManager)
    : m_config(config)
    , m_requestManager(std::move(requestManager))
{
}

SapiAuthenticationHandler::~SapiAuthenticationHandler() = default;

RequestResult SapiAuthenticationHandler::convertToRequestResult(Corvane::OVRequestStatus status)
{
    // An unreadable answer counts as a network failure, and a status without a case of its own
    // becomes RequestFailed.
    switch (status) {
    case Corvane::Success:
        return RequestSucceeded;
    case Corvane::AccessDenied:
        return WrongCredentials;
    case Corvane::Forbidden:
        return AccountNotAuthorized;
    case Corvane::PaymentRequired:
        return SubscriptionRequired;
    case Corvane::InvalidResponse:
    case Corvane::NetworkError:
        return RequestNetworkError;
    case Corvane::NotSupported:
        return RequestNotSupported;
    case Corvane::ProxyAuthenticationRequired:
        return ProxyCredentialsRequired;
    default:
        return RequestFailed;
    }
}

RequestResult SapiAuthenticationHandler::performLogin(const Corvane::UserCredentials &credentials,
                                                      Corvane::OVUserProfile &profile)
{
    // No old session may travel with the new login.
    Corvane::OVMediaRequestManager::resetSessionID();
    long serverTime = 0;
    Corvane::OVRequestStatus status = m_requestManager->login(credentials, &serverTime);
    // The profile is asked for only after a successful login, and its failure fails the whole
    // call: Success followed by Forbidden gives AccountNotAuthorized.
    if (status == Corvane::Success)
        status = m_requestManager->getUserProfile(profile);
    return convertToRequestResult(status);
}

RequestResult SapiAuthenticationHandler::performLogout()
{
    const Corvane::OVRequestStatus status = m_requestManager->logout();
    // Runs before the status is looked at, so a failed logout request does not skip the save.
    m_config.save();
    return convertToRequestResult(status);
}

void SapiAuthenticationHandler::saveCredentials(const Corvane::UserCredentials &credentials)
{
    m_config.setUsername(credentials.username);
    m_config.setPassword(credentials.password);
}

} // namespace KVX
