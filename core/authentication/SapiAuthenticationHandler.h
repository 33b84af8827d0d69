/*
 * Declares the handler that turns request manager statuses into login results and that the OAuth2
 * handler extends, sharing the configuration and the request manager through protected members.
 */
#pragma once

#include "common/orvium/OVRequestStatus.h"
#include "core/authentication/AuthenticationRequestHandler.h"

#include <memory>

class ClientConfig;

namespace Corvane {
class OVMediaRequestManager;
}

namespace KVX {

// The password login of the REST API.
class SapiAuthenticationHandler : public AuthenticationRequestHandler
{
public:
    // The configuration is not owned and must outlive the handler.
    SapiAuthenticationHandler(ClientConfig &config, std::unique_ptr<Corvane::OVMediaRequestManager> requestManager);
    // Defined in the source file, where OVMediaRequestManager is a complete type; the unique_ptr
    // member could not delete the merely declared class from here.
    ~SapiAuthenticationHandler() override;

    RequestResult performLogin(const Corvane::UserCredentials &credentials, Corvane::OVUserProfile &profile) override;
    RequestResult performLogout() override;
    AuthType authType() const override { return AuthType::Sapi; }
    void saveCredentials(const Corvane::UserCredentials &credentials) override;

    static RequestResult convertToRequestResult(Corvane::OVRequestStatus status);

protected:
    ClientConfig &m_config;
    std::unique_ptr<Corvane::OVMediaRequestManager> m_requestManager;
};

} // namespace KVX
