#pragma once

#include "auth/UserCredentials.h"
#include "qt/http/HttpRequestStatus.h"

#include <string>

namespace Corvane {

class AbstractHttpConnection;
class AbstractSyncConfig;

// How one kind of account logs in to and out of the server, and where it keeps its credentials
// in the configuration. The caller prepares the connection's headers and parses the answers.
class LoginHandler
{
public:
    // The configuration is not owned and must outlive the handler.
    explicit LoginHandler(AbstractSyncConfig *config);
    virtual ~LoginHandler() = default;
    LoginHandler(const LoginHandler &) = delete;
    LoginHandler &operator=(const LoginHandler &) = delete;

    // The status of the one request sent, or HttpInvalidParam without a request; the response
    // body, whatever the status, goes to response.
    virtual HttpRequestStatus performLogin(const std::string &baseUrl, AbstractHttpConnection *connection,
                                           std::string &response) = 0;
    virtual void setCredentials(const UserCredentials &credentials) = 0;
    virtual void resetCredentials() = 0;
    virtual HttpRequestStatus performLogout(const std::string &baseUrl, AbstractHttpConnection *connection,
                                            std::string &response) = 0;

    // Keeps the new session: session id, then validation key, then one save.
    void updateConfig(const std::string &sessionId, const std::string &validationKey);

protected:
    // One request whose answer is collected as text.
    static HttpRequestStatus send(AbstractHttpConnection &connection, const std::string &url, int method,
                                  const char *body, std::string &response);

    AbstractSyncConfig *m_config;
};

} // namespace Corvane
