#include "qt/http/RequestHandler.h"

#include <easylogging++.h>

#include <QEventLoop>

namespace Corvane {

RequestHandler::RequestHandler(std::unique_ptr<HttpRequestManager> manager, QObject *parent)
    : QObject(parent)
    , m_manager(std::move(manager))
{
    connect(m_manager.get(), &HttpRequestManager::requestCompleted, this, &RequestHandler::onRequestCompleted);
}

RequestHandler::~RequestHandler() = default;

void RequestHandler::onRequestCompleted(Corvane::HttpRequestResult requestResult)
{
    m_lastResult = requestResult;
    m_completed = true;
    emit requestCompleted();
}

bool RequestHandler::performGetRequest(const std::string &url, const http_headers_t &headers,
                                       HttpRequestResult &result, const std::string &requestId)
{
    return perform([&] { return m_manager->get(url, headers); },
                   "performGetRequest: error setting up get request", result, requestId);
}

bool RequestHandler::performPostRequest(const std::string &url, const std::string &body,
                                        const http_headers_t &headers, HttpRequestResult &result,
                                        const std::string &requestId)
{
    return perform([&] { return m_manager->post(url, body, headers); },
                   "performPostRequest: error setting up post request", result, requestId);
}

bool RequestHandler::performPostRequest(const std::string &url, QIODevice *body, const http_headers_t &headers,
                                        HttpRequestResult &result, const std::string &requestId)
{
    return perform([&] { return m_manager->post(url, body, headers); },
                   "performPostRequest: error setting up post request", result, requestId);
}

bool RequestHandler::perform(const std::function<bool()> &start, const char *failure, HttpRequestResult &result,
                             const std::string &requestId)
{
    m_completed = false;
    if (!start()) {
        LOG(ERROR) << failure;
        return false;
    }
    waitForCompletion(result, requestId);
    return true;
}

void RequestHandler::waitForCompletion(HttpRequestResult &result, const std::string &requestId)
{
    if (!m_completed) {
        QEventLoop loop;
        connect(this, &RequestHandler::requestCompleted, &loop, &QEventLoop::quit);
        loop.exec();
    }
    if (m_lastResult.networkError != QNetworkReply::NoError)
        LOG(INFO) << "Request [" << requestId << "] completed with status: " << int(m_lastResult.networkError)
                  << " (HTTP code " << m_lastResult.httpStatusCode << ")";
    result = m_lastResult;
}

} // namespace Corvane
