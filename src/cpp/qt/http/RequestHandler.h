#pragma once

#include "qt/http/HttpRequestManager.h"

#include <QObject>

#include <functional>
#include <memory>
#include <string>

namespace Corvane {

// Runs one request synchronously: starts it and spins a private event loop on the calling thread
// until it has completed.
class RequestHandler : public QObject
{
    Q_OBJECT
public:
    explicit RequestHandler(std::unique_ptr<HttpRequestManager> manager, QObject *parent = nullptr);
    ~RequestHandler() override;

    // False when the request could not be started; the result is then left as it was.
    bool performGetRequest(const std::string &url, const http_headers_t &headers, HttpRequestResult &result,
                           const std::string &requestId);
    bool performPostRequest(const std::string &url, const std::string &body, const http_headers_t &headers,
                            HttpRequestResult &result, const std::string &requestId);
    bool performPostRequest(const std::string &url, QIODevice *body, const http_headers_t &headers,
                            HttpRequestResult &result, const std::string &requestId);

    bool payloadFailed() const { return m_manager->payloadFailed(); }

signals:
    void requestCompleted();

public slots:
    void onRequestCompleted(Corvane::HttpRequestResult requestResult);

private:
    // Starts the request through start and waits for it; logs failure when it could not start.
    bool perform(const std::function<bool()> &start, const char *failure, HttpRequestResult &result,
                 const std::string &requestId);
    void waitForCompletion(HttpRequestResult &result, const std::string &requestId);

    std::unique_ptr<HttpRequestManager> m_manager;
    HttpRequestResult m_lastResult;
    bool m_completed = false;
};

} // namespace Corvane
