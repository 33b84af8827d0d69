#pragma once

#include "common/http/HttpAuthentication.h"

namespace Corvane {

class AbstractSyncConfig;

// OAuth2 accounts: sends the tokens of the configuration as "oauth " + Base64 of the credential
// document (or of the opaque token), and stores refreshed tokens that a response carries back.
// Keeps no token of its own, so every connection over the configuration sends the newest ones.
class OAuth2HttpAuthentication : public HttpAuthentication
{
public:
    // The configuration is not owned and must outlive the object.
    explicit OAuth2HttpAuthentication(AbstractSyncConfig *config);

    std::string getRequestAuthentication(const std::string &requestId) const override;
    void processAuthenticationResponse(const std::string &headerValue, const std::string &requestId) override;

private:
    AbstractSyncConfig *m_config;
};

// The authorization type word looked for in response headers.
extern const char *const ServerHeaderAuthorizationType;

} // namespace Corvane
