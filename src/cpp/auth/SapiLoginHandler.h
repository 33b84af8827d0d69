#pragma once

#include "auth/LoginHandler.h"

namespace Corvane {

// Password accounts: a form with the user name and password logs in.
class SapiLoginHandler : public LoginHandler
{
public:
    explicit SapiLoginHandler(AbstractSyncConfig *config);

    HttpRequestStatus performLogin(const std::string &baseUrl, AbstractHttpConnection *connection,
                                   std::string &response) override;
    void setCredentials(const UserCredentials &credentials) override;
    void resetCredentials() override;
    HttpRequestStatus performLogout(const std::string &baseUrl, AbstractHttpConnection *connection,
                                    std::string &response) override;

    // "login=<user>&password=<password>", both percent-encoded; empty when either is empty.
    static std::string prepareAuthToken(const std::string &password, const std::string &username);
};

} // namespace Corvane
