#pragma once

#include "qt/http/HttpRequestManager.h"

#include <QObject>

#include <functional>
#include <memory>
#include <string>

namespace Corvane {

// Runs one request synchronously: starts it and spins a private event loop on the calling thread
// until it has completed. A logout or the quit ends the requests in flight on every thread.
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

    // Ends every request in flight, on whatever thread it waits: each completes at once as
    // canceled. What was asked for under a login that ends has no business with the next one.
    static void abortAll();
    // The application quits: every request in flight ends as above, and every later one completes
    // as canceled without going out, so no task waits for an answer the quit would never deliver.
    static void shutDown();
    // Requests go out again: the application that shut them down has ended, and the process goes
    // on (a test's next application).
    static void reopen();
    // Counts the calls of abortAll(). A request decided on before the count moved on is ended as
    // canceled even when it was not yet in flight at the abort (see setAbortGeneration).
    static quint64 abortGeneration();
    // The request made next counts as decided on at this count; 0 for none.
    void setAbortGeneration(quint64 generation) { m_generation = generation; }

signals:
    void requestCompleted();

public slots:
    void onRequestCompleted(Corvane::HttpRequestResult requestResult);

private:
    // Starts the request through start and waits for it; logs failure when it could not start.
    bool perform(const std::function<bool()> &start, const char *failure, HttpRequestResult &result,
                 const std::string &requestId);
    void waitForCompletion(HttpRequestResult &result, const std::string &requestId);
    // Ends the request numbered so, if it still runs; on this handler's thread.
    void abortRequest(quint64 request);

    std::unique_ptr<HttpRequestManager> m_manager;
    HttpRequestResult m_lastResult;
    bool m_completed = false;
    // Counts this handler's requests, so that an abort meant for one never ends a later one.
    quint64 m_request = 0;
    quint64 m_generation = 0;
};

} // namespace Corvane
