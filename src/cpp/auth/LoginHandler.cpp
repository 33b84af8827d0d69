/*
 * Holds what the login handlers share: storing a new session in the configuration, and sending one
 * request whose answer is gathered in a string stream and handed back as text.
 */
#include "auth/LoginHandler.h"

#include "common/http/AbstractHttpConnection.h"
#include "common/ioStream/StringOutputStream.h"
#include "common/spdm/AbstractSyncConfig.h"

#include <easylogging++.h>

namespace Corvane {

LoginHandler::LoginHandler(AbstractSyncConfig *config)
    : m_config(config)
{
}

void LoginHandler::updateConfig(const std::string &sessionId, const std::string &validationKey)
{
    LOG(INFO) << "Updating session ID and validation key";
    m_config->setSessionId(sessionId);
    m_config->setValidationKey(validationKey);
    m_config->save();
}

HttpRequestStatus LoginHandler::send(AbstractHttpConnection &connection, const std::string &url, int method,
                                     const char *body, std::string &response)
{
    StringOutputStream answer;
    const HttpRequestStatus status = connection.request(url, HttpMethod(method), body, answer);
    // Replaces whatever the caller's string held, also when the request failed.
    response = answer.getString();
    return status;
}

} // namespace Corvane
