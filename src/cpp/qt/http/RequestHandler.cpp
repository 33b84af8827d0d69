#include "qt/http/RequestHandler.h"

#include <easylogging++.h>

#include <QEventLoop>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <vector>

namespace Corvane {

namespace {

const std::chrono::microseconds kSpinBeforeSleep(300);

// The handlers whose request is in flight, on any thread; each is listed only while its thread
// waits in perform(), so an abort posted to it under the lock never reaches a handler gone.
struct InFlight
{
    std::mutex mutex;
    std::vector<RequestHandler *> handlers;
    bool shutDown = false;
    quint64 generation = 1;
};

InFlight &inFlight()
{
    static InFlight state;
    return state;
}

HttpRequestResult canceled()
{
    HttpRequestResult result;
    result.networkError = QNetworkReply::OperationCanceledError;
    return result;
}

} // namespace

RequestHandler::RequestHandler(std::unique_ptr<HttpRequestManager> manager, QObject *parent)
    : QObject(parent)
    , m_manager(std::move(manager))
{
    connect(m_manager.get(), &HttpRequestManager::requestCompleted, this, &RequestHandler::onRequestCompleted);
}

RequestHandler::~RequestHandler() = default;

void RequestHandler::abortAll()
{
    InFlight &state = inFlight();
    std::lock_guard<std::mutex> lock(state.mutex);
    ++state.generation;
    if (!state.handlers.empty())
        LOG(INFO) << "Aborting " << state.handlers.size() << " request(s) in flight";
    for (RequestHandler *handler : state.handlers) {
        const quint64 request = handler->m_request;
        // Heard by the handler's own thread, in the event loop it waits in.
        QMetaObject::invokeMethod(handler, [handler, request] { handler->abortRequest(request); },
                                  Qt::QueuedConnection);
    }
}

void RequestHandler::shutDown()
{
    {
        std::lock_guard<std::mutex> lock(inFlight().mutex);
        inFlight().shutDown = true;
    }
    abortAll();
}

void RequestHandler::reopen()
{
    std::lock_guard<std::mutex> lock(inFlight().mutex);
    inFlight().shutDown = false;
}

quint64 RequestHandler::abortGeneration()
{
    std::lock_guard<std::mutex> lock(inFlight().mutex);
    return inFlight().generation;
}

void RequestHandler::abortRequest(quint64 request)
{
    if (request != m_request || m_completed)
        return;
    m_manager->abort();
    if (!m_completed) {
        m_lastResult = canceled();
        m_completed = true;
    }
}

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
    InFlight &state = inFlight();
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        if (state.shutDown) {
            LOG(INFO) << "Request [" << requestId << "] not made: no request goes out any more";
            m_lastResult = canceled();
            result = m_lastResult;
            return true;
        }
        // Decided on before an abort that it was not yet in flight for: it ends as the others did.
        if (m_generation != 0 && m_generation != state.generation) {
            LOG(INFO) << "Request [" << requestId << "] not made: aborted before it went out";
            m_lastResult = canceled();
            result = m_lastResult;
            return true;
        }
        ++m_request;
        state.handlers.push_back(this);
    }
    struct Unlist
    {
        InFlight &state;
        RequestHandler *handler;
        ~Unlist()
        {
            std::lock_guard<std::mutex> lock(state.mutex);
            state.handlers.erase(std::remove(state.handlers.begin(), state.handlers.end(), handler),
                                 state.handlers.end());
        }
    } unlist{state, this};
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
        // The request's steps pass between this thread and Qt's network thread several times
        // (start, each body chunk, progress, completion), each in well under a millisecond on a
        // near server. Sleeping between them would cost a thread wakeup per step, more than the
        // step itself: the loop keeps looking for a short while after the last event before it
        // sleeps until the next one.
        using Clock = std::chrono::steady_clock;
        Clock::time_point lastEvent = Clock::now();
        while (!m_completed) {
            if (loop.processEvents(QEventLoop::AllEvents)) {
                lastEvent = Clock::now();
            } else if (Clock::now() - lastEvent > kSpinBeforeSleep) {
                loop.processEvents(QEventLoop::WaitForMoreEvents);
                lastEvent = Clock::now();
            }
        }
    }
    if (m_lastResult.networkError != QNetworkReply::NoError)
        LOG(INFO) << "Request [" << requestId << "] completed with status: " << int(m_lastResult.networkError)
                  << " (HTTP code " << m_lastResult.httpStatusCode << ")";
    result = m_lastResult;
}

} // namespace Corvane
