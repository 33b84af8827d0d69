#pragma once

#include "common/base/oauth2/OAuth2Credentials.h"
#include "common/orvium/codec/ESMPStatus.h"

#include <cstdint>
#include <string>

namespace Corvane {

// Writes and reads the small JSON documents of the OAuth2 login: the credential document sent
// with every request, the mobile-connect validation request and answer, the token endpoint's
// answer and the decoded parts of an ID token. One parser per call; nothing here throws.
class OAuth2JsonParser
{
public:
    OAuth2JsonParser() = default;
    virtual ~OAuth2JsonParser() = default;

    // {"data":{"code":...,"state":...}}; false when either is empty.
    bool formatMobileConnectValidateData(std::string &output, const std::string &state, const std::string &code);

    // {"data":{"accesstoken","lastrefreshdate","expiresin","refreshtoken","platform"[,"msisdn"]}};
    // empty when the access token, the platform or a wanted msisdn is empty.
    std::string formatOAuth2CredentialData(const std::string &accessToken, const std::string &refreshToken,
                                           const std::string &platform, const std::string &expiresIn,
                                           int64_t lastRefreshDate);
    std::string formatOAuth2CredentialData(const std::string &accessToken, const std::string &refreshToken,
                                           const std::string &platform, const std::string &expiresIn,
                                           int64_t lastRefreshDate, const std::string &msisdn);
    std::string formatOAuth2CredentialData(const std::string &accessToken, const std::string &refreshToken,
                                           const std::string &platform, const std::string &expiresIn,
                                           int64_t lastRefreshDate, const std::string &msisdn, bool withMsisdn);

    // Reads a credential document into the record; members that are absent leave their fields
    // as they were. False for an empty or unreadable text, an "error" member or no "data".
    bool parseOAuth2Credentials(const std::string &text, OAuth2Credentials &credentials);

    // The token endpoint's answer. The outputs are emptied first.
    bool parseAccessTokenResponse(const std::string &text, std::string &accessToken, std::string &refreshToken,
                                  std::string &expiresIn, std::string &idToken, ESMPStatus &status);
    // The mobile-connect validation answer. The outputs are emptied first.
    bool parseValidateResponse(const std::string &text, std::string &accessToken, std::string &refreshToken,
                               std::string &expiresIn, int64_t &lastRefreshDate, std::string &msisdn,
                               std::string &platform, ESMPStatus &status);
    // The decoded payload and header of an ID token.
    bool parseIdTokenNonce(const std::string &text, std::string &nonce, ESMPStatus &status);
    bool parseIdTokenHeader(const std::string &text, std::string &algorithm, std::string &keyId,
                            ESMPStatus &status);

private:
    std::string m_errorCode;
    std::string m_errorText;
};

} // namespace Corvane
