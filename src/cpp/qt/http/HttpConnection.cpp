/*
 * Runs one GET or POST at a time: it sets the standard headers, builds a request manager that
 * writes the response body into the caller's stream, lets a RequestHandler perform the exchange
 * and reduces the outcome to one status. The request id is created on first use and shared by the
 * X-request-id header, the log line and the authentication object until close() drops it. Request
 * headers persist between calls, so Content-Length is removed and set anew for each request. The
 * caller sets the authentication before a request and processes the answer to it afterwards.
 */
#include "qt/http/HttpConnection.h"

#include "common/http/HttpAuthentication.h"
#include "common/ioStream/FileInputStream.h"
#include "common/ioStream/OutputStream.h"
#include "common/spdm/AbstractSyncConfig.h"
#include "common/utils/Obfuscator.h"
#include "qt/http/OutputStreamHttpResponsePayloadHandler.h"
#include "qt/http/QNetworkHttpRequestManager.h"
#include "qt/http/RequestHandler.h"

#include <easylogging++.h>

#include <QFile>
#include <QString>
#include <QUuid>

namespace Corvane {

namespace {

const char *const kContentLength = "Content-Length";

} // namespace

HttpConnection::HttpConnection(const AbstractSyncConfig *config)
    : m_config(config)
{
}

HttpConnection::~HttpConnection() = default;

void HttpConnection::close()
{
    m_requestId.clear();
    m_responseHeaders.clear();
    m_requestHeaders.clear();
}

std::string HttpConnection::generateRequestId()
{
    // An id made early, by setRequestAuthentication, is the one the following request sends and
    // logs.
    if (m_requestId.empty())
        m_requestId = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
    return m_requestId;
}

// For "/a?x=1&key=abc&validationkey=9" the first step cuts "&validationkey=9" and the second
// replaces "abc" with its masked form.
std::string HttpConnection::urlForLog(const std::string &url)
{
    std::string text = url;
    // The validation key and everything after it stay out of the log.
    const size_t query = text.find('?');
    if (query != std::string::npos) {
        for (const char *marker : {"&validationkey", "?validationkey"}) {
            const size_t at = text.find(marker, query);
            if (at != std::string::npos) {
                text.erase(at);
                break;
            }
        }
    }
    // A token travelling as the "key" parameter (the OAuth2 logout) is masked.
    const size_t start = text.find('?');
    // Searched again because the cut above takes the question mark too when the validation key is
    // the first parameter; nothing is left to mask then.
    if (start == std::string::npos)
        return text;
    size_t position = start + 1;
    while (position < text.size()) {
        size_t end = text.find('&', position);
        if (end == std::string::npos)
            end = text.size();
        // The comparison is made at the start of a parameter, so a name that merely ends in "key"
        // is left alone.
        if (text.compare(position, 4, "key=") == 0) {
            const std::string masked = Obfuscator::token(text.substr(position + 4, end - position - 4));
            text.replace(position + 4, end - position - 4, masked);
            // The mask may differ in length from the token, so the end is worked out again before
            // stepping over the "&".
            end = position + 4 + masked.size();
        }
        position = end + 1;
    }
    return text;
}

void HttpConnection::logRequest(const std::string &url)
{
    const std::string requestId = generateRequestId();
    setRequestHeader("X-request-id", requestId);
    LOG(INFO) << "Performing request [" << requestId << "] " << urlForLog(url);
}

void HttpConnection::setStandardHeaders(const std::string &url)
{
    logRequest(url);
    setRequestHeader("User-Agent", m_config ? m_config->getUserAgent() : std::string());
    setRequestHeader("X-deviceid", m_config ? m_config->getDevID() : std::string());
    // A length left from an earlier request of this exchange would make the server wait for a
    // body that never comes.
    m_requestHeaders.erase(kContentLength);
}

// The manager works on references to this connection's response headers and to the stream, so both
// must outlive it.
std::unique_ptr<HttpRequestManager> HttpConnection::getHttpRequestManager(OutputStream &response)
{
    auto manager = std::make_unique<QNetworkHttpRequestManager>(
        std::make_unique<OutputStreamHttpResponsePayloadHandler>(response), m_responseHeaders, m_uploadObserver,
        m_config, m_cancelable);
    manager->setTimeLimit(m_timeLimit);
    return manager;
}

HttpRequestStatus HttpConnection::finish(bool started, const RequestHandler &handler, const HttpRequestResult &result)
{
    if (!started)
        return HttpRequestError;
    // Checked before the status: the manager aborts the reply after a failed write, which would
    // otherwise be reported as HttpCanceled.
    if (handler.payloadFailed())
        return HttpRequestError;
    return result.getConvertedHttpStatus();
}

HttpRequestStatus HttpConnection::request(const std::string &url, const HttpMethod &method, const char *body,
                                          OutputStream &response)
{
    setStandardHeaders(url);
    // A null body counts as empty, and an empty one leaves Content-Length unset. In the length
    // below a stray byte counts as three: "a" plus one such byte is 2 bytes here but is announced
    // as 4, matching the same conversion in the manager's post().
    const std::string text = body ? std::string(body) : std::string();
    // The body goes out as UTF-8 (a stray byte becomes U+FFFD): announce the length of what is
    // sent, or the server would cut the body short.
    if (method == POST && !text.empty())
        setRequestHeader(kContentLength,
                         std::to_string(QString::fromUtf8(text.data(), int(text.size())).toUtf8().size()));

    RequestHandler handler(getHttpRequestManager(response));
    handler.setAbortGeneration(m_abortGeneration);
    HttpRequestResult result;
    bool started = false;
    if (method == POST)
        started = handler.performPostRequest(url, text, m_requestHeaders, result, m_requestId);
    else
        started = handler.performGetRequest(url, m_requestHeaders, result, m_requestId);
    return finish(started, handler, result);
}

HttpRequestStatus HttpConnection::request(const std::string &url, const HttpMethod &method, FileInputStream &body,
                                          OutputStream &response)
{
    setStandardHeaders(url);
    // Only the bytes after the current position are announced: a 1000-byte body resumed at 400
    // gives 600. A negative result leaves the handle null, which ends a POST with
    // HttpInvalidParam.
    const int64_t remaining = body.getTotalSize() - body.getPosition();
    FILE *handle = nullptr;
    if (remaining >= 0) {
        handle = body.getStreamHandle();
        if (method == POST)
            setRequestHeader(kContentLength, std::to_string(remaining));
    }

    // Declared before the handler, so that the request (and its reply) ends before the body.
    QFile device;
    RequestHandler handler(getHttpRequestManager(response));
    handler.setAbortGeneration(m_abortGeneration);
    HttpRequestResult result;
    // A GET ignores the body, so a missing handle is no error for it.
    if (method != POST)
        return finish(handler.performGetRequest(url, m_requestHeaders, result, m_requestId), handler, result);

    if (!handle) {
        LOG(ERROR) << "request" << ": upload data stream is null";
        // The length may have been set above even though the handle is null, and headers outlive
        // this call.
        m_requestHeaders.erase(kContentLength);
        return HttpInvalidParam;
    }
    // Reading starts at the handle's position, where a resumed upload has put it.
    if (!device.open(handle, QIODevice::ReadOnly, QFileDevice::DontCloseHandle)) {
        LOG(ERROR) << "request" << ": can't open upload data stream";
        return HttpRequestError;
    }
    const bool started = handler.performPostRequest(url, &device, m_requestHeaders, result, m_requestId);
    // This closes only the QFile; DontCloseHandle leaves the FILE open for the body stream.
    device.close();
    return finish(started, handler, result);
}

// Has to run before request(), which sends the headers set so far. Without an authentication
// object, or with an empty value, the headers stay as they are.
void HttpConnection::setRequestAuthentication()
{
    if (!m_authentication)
        return;
    const std::string value = m_authentication->getRequestAuthentication(generateRequestId());
    if (!value.empty())
        setRequestHeader("Authorization", value);
}

// Has to run after the request has filled the response headers and before close(), which clears
// them and the request id.
void HttpConnection::processAuthenticationResponse()
{
    if (!m_authentication)
        return;
    const std::string value = getResponseHeader("Authorization");
    if (!value.empty())
        m_authentication->processAuthenticationResponse(value, m_requestId);
}

} // namespace Corvane
