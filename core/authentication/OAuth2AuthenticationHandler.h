#pragma once

#include "core/authentication/SapiAuthenticationHandler.h"

namespace KVX {

// The OAuth2 login: logs in and out as the password handler does; keeps tokens, not passwords.
class OAuth2AuthenticationHandler : public SapiAuthenticationHandler
{
public:
    using SapiAuthenticationHandler::SapiAuthenticationHandler;

    AuthType authType() const override { return AuthType::OAuth2; }
    // An authorisation code token alone, or else the access and refresh tokens.
    void saveCredentials(const Corvane::UserCredentials &credentials) override;
};

} // namespace KVX
