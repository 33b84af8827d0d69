/*
 * Builds the authorization value from the configuration's tokens and writes refreshed tokens back
 * to it. A configuration holds either one opaque token or a set of separate credentials, and the
 * opaque token wins in both directions. Token reads and writes here run under one mutex, while the
 * Base64 work is done outside it on local copies.
 */
#include "common/http/OAuth2HttpAuthentication.h"

#include "common/base/oauth2/OAuth2JsonParser.h"
#include "common/spdm/AbstractSyncConfig.h"
#include "common/utils/Base64Utils.h"
#include "common/utils/Obfuscator.h"

#include <easylogging++.h>

#include <cstring>
#include <mutex>

namespace Corvane {

const char *const ServerHeaderAuthorizationType = "oauth";

namespace {

// The tray application sends requests from pool threads over one configuration: a refresh
// stored by one response must not tear the tokens another request is reading.
std::mutex &tokenMutex()
{
    // One mutex serves all instances, since several of them may share a configuration; a mutex per
    // object would not keep those apart. The language makes the first initialization thread-safe.
    static std::mutex mutex;
    return mutex;
}

} // namespace

OAuth2HttpAuthentication::OAuth2HttpAuthentication(AbstractSyncConfig *config)
    : m_config(config)
{
}

std::string OAuth2HttpAuthentication::getRequestAuthentication(const std::string &requestId) const
{
    std::string payload;
    {
        std::lock_guard<std::mutex> lock(tokenMutex());
        // The lock covers all the getters below, so the access token, refresh token and dates come
        // from the same refresh and not from two.
        const std::string token = m_config->getOAuth2Token();
        if (!token.empty()) {
            payload = token;
            LOG(INFO) << "Setting OAuth2 tokens [" << requestId << "] " << Obfuscator::token(token);
        } else {
            const std::string accessToken = m_config->getOAuth2AccessToken();
            const std::string refreshToken = m_config->getOAuth2RefreshToken();
            const std::string clientType = m_config->getOAuth2ClientType();
            const int64_t lastRefreshDate = m_config->getOAuth2AccessTokenLastRefreshDate();
            const std::string expiresIn = m_config->getOAuth2ExpiresIn();
            payload = OAuth2JsonParser().formatOAuth2CredentialData(accessToken, refreshToken, clientType, expiresIn,
                                                                    lastRefreshDate);
            if (payload.empty()) {
                LOG(ERROR) << "getRequestAuthentication"
                           << ": could not set oauth2 session auth params for SAPI request";
                return {};
            }
            LOG(INFO) << "Setting OAuth2 tokens [" << requestId << "] " << Obfuscator::token(accessToken) << ","
                      << Obfuscator::token(refreshToken);
        }
    }
    return "oauth " + Base64Utils::encode(payload);
}

void OAuth2HttpAuthentication::processAuthenticationResponse(const std::string &headerValue,
                                                             const std::string &requestId)
{
    if (headerValue.empty())
        return;
    // The search is case-sensitive and accepts the word at any position. For "oauth abc" found is
    // 0 and start is 0 + 5 + 1 = 6, which leaves "abc". For "oauth " start is 6 and equals the
    // size, so the value is rejected as having no token.
    const size_t found = headerValue.find(ServerHeaderAuthorizationType);
    // One separator character follows the type word.
    const size_t start = found == std::string::npos ? found : found + strlen(ServerHeaderAuthorizationType) + 1;
    if (found == std::string::npos || start >= headerValue.size()) {
        LOG(ERROR) << "processAuthenticationResponse"
                   << ": can't find oauth2 token in server authorization header response";
        return;
    }
    const std::string decoded = Base64Utils::decode(headerValue.substr(start));

    std::lock_guard<std::mutex> lock(tokenMutex());
    // Asked under the same lock as the store, so the choice between the two forms cannot change in
    // between. An opaque token is replaced only by a non-empty one, so a value that decodes to
    // nothing leaves the old token in use.
    if (!m_config->getOAuth2Token().empty()) {
        if (decoded.empty()) {
            LOG(ERROR) << "processAuthenticationResponse" << ": invalid OAuth2 credentials in server response header";
            return;
        }
        LOG(INFO) << "Refreshed OAuth2 tokens [" << requestId << "] " << Obfuscator::token(decoded);
        m_config->setOAuth2Token(decoded);
        return;
    }

    OAuth2Credentials credentials;
    if (!OAuth2JsonParser().parseOAuth2Credentials(decoded, credentials)) {
        LOG(ERROR) << "processAuthenticationResponse"
                   << ": Error parsing OAuth2 credentials in server response header";
        return;
    }
    // A response may renew the access token alone; the stored refresh token is then carried over,
    // or the store below would wipe it.
    if (credentials.refreshToken.empty())
        credentials.refreshToken = m_config->getOAuth2RefreshToken();
    // Checked before the first setter, so an incomplete answer changes nothing in the
    // configuration.
    if (credentials.accessToken.empty() || credentials.expiresIn.empty()) {
        LOG(ERROR) << "processAuthenticationResponse" << ": invalid OAuth2 credentials in server response header";
        return;
    }
    LOG(INFO) << "Refreshed OAuth2 tokens [" << requestId << "] " << Obfuscator::token(credentials.accessToken) << ","
              << Obfuscator::token(credentials.refreshToken);
    m_config->setOAuth2AccessTokenLastRefreshDate(credentials.lastRefreshDate);
    m_config->setOAuth2AccessToken(credentials.accessToken);
    m_config->setOAuth2RefreshToken(credentials.refreshToken);
    m_config->setOAuth2ExpiresIn(credentials.expiresIn);
}

} // namespace Corvane
