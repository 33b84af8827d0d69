#pragma once

#include "common/http/AbstractHttpConnection.h"
#include "qt/http/HttpRequestManager.h"

#include <memory>
#include <string>

namespace Corvane {

class AbstractSyncConfig;
class RequestHandler;

// The HTTP connection on Qt network. Each request runs to its end on the calling thread. Headers
// set on the connection stay until close(), which also gives the next request a new request id.
class HttpConnection : public AbstractHttpConnection
{
public:
    // The configuration is not owned and must outlive the connection.
    explicit HttpConnection(const AbstractSyncConfig *config);
    ~HttpConnection() override;

    void close() override;
    HttpRequestStatus request(const std::string &url, const HttpMethod &method, FileInputStream &body,
                              OutputStream &response) override;
    HttpRequestStatus request(const std::string &url, const HttpMethod &method, const char *body,
                              OutputStream &response) override;
    void setRequestAuthentication() override;
    void processAuthenticationResponse() override;

    std::unique_ptr<HttpRequestManager> getHttpRequestManager(OutputStream &response);
    std::string generateRequestId();
    void logRequest(const std::string &url);

    // The URL as it may be written to a log: no validation key, no token.
    static std::string urlForLog(const std::string &url);

private:
    void setStandardHeaders(const std::string &url);
    HttpRequestStatus finish(bool started, const RequestHandler &handler, const HttpRequestResult &result);

    const AbstractSyncConfig *m_config;
    std::string m_requestId;
};

} // namespace Corvane
