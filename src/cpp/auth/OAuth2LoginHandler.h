#pragma once

#include "auth/LoginHandler.h"

namespace Corvane {

extern const char *const SapiLoginUrlFmt;
extern const char *const SapiLogoutUrlFmt;

// OAuth2 accounts: the credentials travel only in the "Authorization" header that the caller
// asked the connection to set; the logout names the access token.
class OAuth2LoginHandler : public LoginHandler
{
public:
    explicit OAuth2LoginHandler(AbstractSyncConfig *config);

    HttpRequestStatus performLogin(const std::string &baseUrl, AbstractHttpConnection *connection,
                                   std::string &response) override;
    void setCredentials(const UserCredentials &credentials) override;
    void resetCredentials() override;
    HttpRequestStatus performLogout(const std::string &baseUrl, AbstractHttpConnection *connection,
                                    std::string &response) override;
};

} // namespace Corvane
