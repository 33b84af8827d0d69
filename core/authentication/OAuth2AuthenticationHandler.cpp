/*
 * Hands the OAuth2 tokens of a login to the configuration, in place of the username and password
 * the parent class stores.
 */
#include "core/authentication/OAuth2AuthenticationHandler.h"

#include "auth/UserCredentials.h"
#include "common/client/ClientConfig.h"

namespace KVX {

void OAuth2AuthenticationHandler::saveCredentials(const Corvane::UserCredentials &credentials)
{
    // The early return leaves the access token, refresh token, refresh date and lifetime already
    // configured as they were.
    if (!credentials.oauth2Token.empty()) {
        m_config.setOAuth2Token(credentials.oauth2Token);
        return;
    }
    m_config.setOAuth2AccessToken(credentials.accessToken);
    m_config.setOAuth2RefreshToken(credentials.refreshToken);
    m_config.setOAuth2AccessTokenLastRefreshDate(credentials.lastRefreshDate);
    m_config.setOAuth2ExpiresIn(credentials.expiresIn);
}

} // namespace KVX
