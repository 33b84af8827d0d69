#pragma once

#include "common/client/AuthType.h"

#include <cstdint>

namespace Corvane {
class OVUserProfile;
struct UserCredentials;
} // namespace Corvane

namespace KVX {

// The coarse outcome of a login or logout, for the user interface to act on.
enum RequestResult : int32_t {
    RequestSucceeded = 0,
    WrongCredentials = 1,
    AccountNotAuthorized = 2,
    SubscriptionRequired = 3,
    RequestNetworkError = 5,
    RequestNotSupported = 7,
    RequestFailed = 9,
    ProxyCredentialsRequired = 10,
};

// Logging in and out without request statuses or configuration keys. A handler has no lock:
// its owner calls it from one thread at a time.
class AuthenticationRequestHandler
{
public:
    virtual ~AuthenticationRequestHandler() = default;

    // Logs in with the credentials and fills the profile.
    virtual RequestResult performLogin(const Corvane::UserCredentials &credentials,
                                       Corvane::OVUserProfile &profile) = 0;
    // Logs out on the server; the session is cleared and the configuration saved whatever the
    // server answers.
    virtual RequestResult performLogout() = 0;
    virtual AuthType authType() const = 0;
    // Into the configuration object; the caller saves.
    virtual void saveCredentials(const Corvane::UserCredentials &credentials) = 0;
};

} // namespace KVX
