/*
 * Logs in and out with OAuth2 credentials kept in the configuration in one of two forms: a single
 * token text, or separate fields for access token, refresh token, expiry and refresh date.
 * setCredentials() stores the form it is given, and performLogout() prefers the single text when
 * there is one. Login itself adds no token to the request.
 */
#include "auth/OAuth2LoginHandler.h"

#include "common/base/oauth2/OAuth2JsonParser.h"
#include "common/spdm/AbstractSyncConfig.h"
#include "common/utils/StringsUtils.h"
#include "qt/http/HttpMethod.h"

#include <easylogging++.h>

namespace Corvane {

const char *const SapiLoginUrlFmt = "%s/sapi/login?action=login&responsetime=true";
// Filled in this order: base URL, client type, access token. The arguments in performLogout() must
// match it in number and order, as with printf.
const char *const SapiLogoutUrlFmt = "%s/sapi/login/oauth?action=logout&platform=%s&keytype=accesstoken&key=%s";

OAuth2LoginHandler::OAuth2LoginHandler(AbstractSyncConfig *config)
    : LoginHandler(config)
{
}

HttpRequestStatus OAuth2LoginHandler::performLogin(const std::string &baseUrl, AbstractHttpConnection *connection,
                                                   std::string &response)
{
    if (!connection)
        return HttpInvalidParam;
    std::string url;
    StringsUtils::stdStringPrintf(url, SapiLoginUrlFmt, baseUrl.c_str());
    LOG(INFO) << "Performing oauth2 login with url: " << url;
    return send(*connection, url, POST, nullptr, response);
}

void OAuth2LoginHandler::setCredentials(const UserCredentials &credentials)
{
    // The single text excludes the rest: the separate fields then keep what they held before.
    if (!credentials.oauth2Token.empty()) {
        m_config->setOAuth2Token(credentials.oauth2Token);
        return;
    }
    m_config->setOAuth2AccessToken(credentials.accessToken);
    m_config->setOAuth2RefreshToken(credentials.refreshToken);
    m_config->setOAuth2ExpiresIn(credentials.expiresIn);
    m_config->setOAuth2AccessTokenLastRefreshDate(credentials.lastRefreshDate);
}

void OAuth2LoginHandler::resetCredentials()
{
    // The refresh token and the last refresh date are left alone. The token text has to be cleared
    // as well, because performLogout() looks at it first.
    m_config->setOAuth2AccessToken("");
    m_config->setOAuth2ExpiresIn("0");
    m_config->setOAuth2Token("");
}

HttpRequestStatus OAuth2LoginHandler::performLogout(const std::string &baseUrl, AbstractHttpConnection *connection,
                                                    std::string &response)
{
    if (!connection)
        return HttpInvalidParam;
    std::string accessToken;
    const std::string token = m_config->getOAuth2Token();
    if (!token.empty()) {
        OAuth2Credentials credentials;
        // A token text that cannot be parsed ends the logout without a request; the separate
        // access token is not tried instead.
        if (!OAuth2JsonParser().parseOAuth2Credentials(token, credentials)) {
            LOG(ERROR) << "Unable to parse OAuth2 token";
            return HttpInvalidParam;
        }
        accessToken = credentials.accessToken;
    } else {
        accessToken = m_config->getOAuth2AccessToken();
    }
    // Tokens may hold "+", "/" or "=": unencoded they would change or cut the query.
    std::string url;
    StringsUtils::stdStringPrintf(url, SapiLogoutUrlFmt, baseUrl.c_str(),
                                  StringsUtils::urlEncode(m_config->getOAuth2ClientType()).c_str(),
                                  StringsUtils::urlEncode(accessToken).c_str());
    return send(*connection, url, POST, nullptr, response);
}

} // namespace Corvane
