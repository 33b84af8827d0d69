#pragma once

#include "common/http/HttpAuthentication.h"
#include "common/http/Proxy.h"
#include "qt/http/HttpHeaders.h"
#include "qt/http/HttpMethod.h"
#include "qt/http/HttpRequestStatus.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace Corvane {

class FileInputStream;
class HttpConnectionUploadObserver;
class OutputStream;

// The state and interface shared by HTTP connections. One thread at a time.
class AbstractHttpConnection
{
public:
    AbstractHttpConnection() = default;
    virtual ~AbstractHttpConnection() = default;
    AbstractHttpConnection(const AbstractHttpConnection &) = delete;
    AbstractHttpConnection &operator=(const AbstractHttpConnection &) = delete;

    virtual void close() = 0;
    virtual HttpRequestStatus request(const std::string &url, const HttpMethod &method, FileInputStream &body,
                                      OutputStream &response) = 0;
    virtual HttpRequestStatus request(const std::string &url, const HttpMethod &method, const char *body,
                                      OutputStream &response) = 0;

    virtual void setRequestHeader(const std::string &name, const std::string &value) { m_requestHeaders[name] = value; }
    virtual void setRequestHeaders(const http_headers_t &headers) { m_requestHeaders = headers; }
    // Exact name; empty when absent.
    virtual std::string getResponseHeader(const std::string &name) const;
    virtual http_headers_t getRequestHeaders() const { return m_requestHeaders; }
    virtual http_headers_t getResponseHeaders() const { return m_responseHeaders; }
    // Takes ownership; the previous object goes.
    virtual void setAuthentication(std::unique_ptr<HttpAuthentication> authentication)
    {
        m_authentication = std::move(authentication);
    }
    virtual void setRequestAuthentication() = 0;
    virtual void processAuthenticationResponse() = 0;
    virtual void setCancelable(bool cancelable) { m_cancelable = cancelable; }
    virtual bool isCancelable() const { return m_cancelable; }
    // The requests made from now on count as decided on at this count of aborts of requests in
    // flight: one that came since ends them as canceled before they go out. 0 for none.
    void setAbortGeneration(uint64_t generation) { m_abortGeneration = generation; }
    // The requests made from now on end as timed out when they have not completed within this
    // time, silent or not; 0 for no limit but the idle one.
    void setTimeLimit(std::chrono::milliseconds limit) { m_timeLimit = limit; }

    // Carried for callers; the transport does not consult them.
    void setRequestChunkSize(int32_t size) { m_requestChunkSize = size; }
    int32_t getRequestChunkSize() const { return m_requestChunkSize; }
    void setResponseChunkSize(int32_t size) { m_responseChunkSize = size; }
    int32_t getResponseChunkSize() const { return m_responseChunkSize; }
    // Not owned; may be null.
    void setUploadObserver(HttpConnectionUploadObserver *observer) { m_uploadObserver = observer; }
    HttpConnectionUploadObserver *getUploadObserver() const { return m_uploadObserver; }
    void setProxy(const Proxy &proxy) { m_proxy.setProxy(proxy); }
    const Proxy &getProxy() const { return m_proxy; }

protected:
    http_headers_t m_requestHeaders;
    http_headers_t m_responseHeaders;
    std::unique_ptr<HttpAuthentication> m_authentication;
    int32_t m_requestChunkSize = 10000;
    int32_t m_responseChunkSize = 10000;
    Proxy m_proxy;
    HttpConnectionUploadObserver *m_uploadObserver = nullptr;
    bool m_cancelable = false;
    uint64_t m_abortGeneration = 0;
    std::chrono::milliseconds m_timeLimit{0};
};

} // namespace Corvane
