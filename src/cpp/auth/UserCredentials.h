#pragma once

#include <cstdint>
#include <string>

namespace Corvane {

// Credentials handed to the request manager by the login dialogs and the application core. A
// non-empty OAuth2 token replaces the four separate OAuth2 values.
struct UserCredentials
{
    std::string username;
    std::string password;
    std::string accessToken;
    std::string refreshToken;
    std::string expiresIn;
    int64_t lastRefreshDate = 0;
    std::string oauth2Token;
};

} // namespace Corvane
