/*
 * Logs password accounts in and out with requests to the sapi/login path under the given base URL.
 * The user name and password live in the configuration object: setCredentials stores them there
 * and performLogin reads them back for its form body, so they must be set before a login. Login
 * and logout both return the status of send.
 */
#include "auth/SapiLoginHandler.h"

#include "common/spdm/AbstractSyncConfig.h"
#include "common/utils/StringsUtils.h"
#include "qt/http/HttpMethod.h"

#include <easylogging++.h>

namespace Corvane {

SapiLoginHandler::SapiLoginHandler(AbstractSyncConfig *config)
    : LoginHandler(config)
{
}

// Encoding keeps an '&' or '=' inside a value from splitting the form: user joe with password p&q
// gives "login=joe&password=p%26q". The password is the first parameter although it comes last in
// the result.
std::string SapiLoginHandler::prepareAuthToken(const std::string &password, const std::string &username)
{
    const std::string encodedPassword = StringsUtils::urlEncode(password);
    const std::string encodedUsername = StringsUtils::urlEncode(username);
    if (encodedPassword.empty() || encodedUsername.empty()) {
        LOG(ERROR) << "prepareAuthToken" << ": error encoding authentication parameters";
        return {};
    }
    return "login=" + encodedUsername + "&password=" + encodedPassword;
}

HttpRequestStatus SapiLoginHandler::performLogin(const std::string &baseUrl, AbstractHttpConnection *connection,
                                                 std::string &response)
{
    if (!connection)
        return HttpInvalidParam;
    std::string url;
    StringsUtils::stdStringPrintf(url, "%s/sapi/login?action=login&responsetime=true", baseUrl.c_str());
    LOG(INFO) << "Performing login with url: " << url;
    const std::string body = prepareAuthToken(m_config->getPassword(), m_config->getUsername());
    // An empty body means a credential was missing or could not be encoded, so no request is sent.
    if (body.empty())
        return HttpInvalidParam;
    return send(*connection, url, POST, body.c_str(), response);
}

void SapiLoginHandler::setCredentials(const UserCredentials &credentials)
{
    m_config->setUsername(credentials.username);
    m_config->setPassword(credentials.password);
}

void SapiLoginHandler::resetCredentials()
{
    m_config->setUsername("");
    m_config->setPassword("");
}

HttpRequestStatus SapiLoginHandler::performLogout(const std::string &baseUrl, AbstractHttpConnection *connection,
                                                  std::string &response)
{
    // The request manager always passes its own connection; a null one must still not crash.
    if (!connection)
        return HttpInvalidParam;
    std::string url;
    StringsUtils::stdStringPrintf(url, "%s/sapi/login?action=logout&responsetime=true", baseUrl.c_str());
    return send(*connection, url, GET, nullptr, response);
}

} // namespace Corvane
