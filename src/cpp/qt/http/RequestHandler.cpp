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
    m_completed = false;
    if (!m_manager->get(url, headers)) {
        LOG(ERROR) << "performGetRequest" << ": error setting up get request";
        return false;
    }
    waitForCompletion(result, requestId);
    return true;
}

bool RequestHandler::performPostRequest(const std::string &url, const std::string &body,
                                        const http_headers_t &headers, HttpRequestResult &result,
                                        const std::string &requestId)
{
    m_completed = false;
    if (!m_manager->post(url, body, headers)) {
        LOG(ERROR) << "performPostRequest" << ": error setting up post request";
        return false;
    }
    waitForCompletion(result, requestId);
    return true;
}

bool RequestHandler::performPostRequest(const std::string &url, QIODevice *body, const http_headers_t &headers,
                                        HttpRequestResult &result, const std::string &requestId)
{
    m_completed = false;
    if (!m_manager->post(url, body, headers)) {
        LOG(ERROR) << "performPostRequest" << ": error setting up post request";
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
