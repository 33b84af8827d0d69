#pragma once

#include <cstdint>
#include <string>

namespace Corvane {

// The credentials handed to a login: user name and password for a password account, the token
// set for an OAuth2 account.
struct UserCredentials
{
    std::string username;
    std::string password;
    std::string accessToken;
    std::string refreshToken;
    std::string expiresIn;  // the access token's lifetime as the server wrote it
    int64_t lastRefreshDate = 0;
    // An opaque token; when set it stands for the four values above.
    std::string oauth2Token;
};

// The token set read back from a credential document is the same record.
using OAuth2Credentials = UserCredentials;

} // namespace Corvane
