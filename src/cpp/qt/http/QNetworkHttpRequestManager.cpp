#include "qt/http/QNetworkHttpRequestManager.h"

#include "common/http/HttpConnectionUploadObserver.h"
#include "common/spdm/AbstractSyncConfig.h"
#include "common/utils/FileSystemOS.h"

#include <easylogging++.h>

#include <QAuthenticator>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThreadStorage>
#include <QUrl>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

namespace Corvane {

namespace {

std::atomic<int64_t> s_idleLimitUs{90LL * 1000 * 1000};
std::atomic<int64_t> s_idleAfterUploadLimitUs{300LL * 1000 * 1000};
std::atomic<int64_t> s_checkIntervalMs{1500};
const qint64 kReadBufferSize = 1024 * 1024;

std::chrono::time_point<std::chrono::steady_clock, std::chrono::microseconds> nowUs()
{
    // Idle time is measured on the monotonic clock: a wall-clock jump must not end a transfer.
    return std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::steady_clock::now());
}

// Stores no cookie: a session cookie from one answer must not ride along on later requests.
class NoCookieJar : public QNetworkCookieJar
{
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    bool setCookiesFromUrl(const QList<QNetworkCookie> &, const QUrl &) override { return false; }
    QList<QNetworkCookie> cookiesForUrl(const QUrl &) const override { return {}; }
};

// What the last look at the process's descriptors found: their number and the TCP sockets set
// to send at once (descriptor, inode).
struct SeenSockets
{
    std::mutex mutex;
    long descriptors = -1;
    std::vector<std::pair<int, std::uint64_t>> sockets;
    int looksSinceScan = 0;
};

SeenSockets &seenSockets()
{
    static SeenSockets seen;
    return seen;
}

// Qt leaves Nagle's algorithm on for its HTTP connections and sends a request's body after its
// header: on a reused connection the body then waits for the peer's delayed acknowledgement
// (40 ms a request). Qt gives no access to its sockets, so the process's TCP sockets are set
// to send at once; they all carry requests of this kind. Walking every descriptor after each
// request would cost more than a small request itself: the walk is made when the number of
// descriptors changed or a socket seen before is gone (a new connection), and every 64 looks.
void sendTcpAtOnce()
{
    SeenSockets &seen = seenSockets();
    std::lock_guard<std::mutex> lock(seen.mutex);
    const long descriptors = Corvane::FileSystemOS::openDescriptorCount();
    if (descriptors > 0 && descriptors == seen.descriptors && ++seen.looksSinceScan < 64) {
        const bool same = std::all_of(seen.sockets.begin(), seen.sockets.end(), [](const auto &socket) {
            return Corvane::FileSystemOS::socketInode(socket.first) == socket.second;
        });
        if (same)
            return;
    }
    seen.descriptors = descriptors;
    seen.looksSinceScan = 0;
    seen.sockets.clear();

    for (const int fd : Corvane::FileSystemOS::openDescriptors()) {
        int value = 0;
        socklen_t length = sizeof value;
        if (::getsockopt(fd, SOL_SOCKET, SO_TYPE, &value, &length) != 0 || value != SOCK_STREAM)
            continue;
        length = sizeof value;
        if (::getsockopt(fd, SOL_SOCKET, SO_DOMAIN, &value, &length) != 0 || (value != AF_INET && value != AF_INET6))
            continue;
        length = sizeof value;
        if (::getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &value, &length) == 0 && value == 0) {
            value = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &value, sizeof value);
        }
        if (const std::uint64_t inode = Corvane::FileSystemOS::socketInode(fd))
            seen.sockets.emplace_back(fd, inode);
    }
    // The listing's own descriptor is closed again: the next look counts without it.
    if (descriptors > 0)
        seen.descriptors = Corvane::FileSystemOS::openDescriptorCount();
}

} // namespace

QNetworkAccessManager &QNetworkHttpRequestManager::threadNetworkAccessManager()
{
    // Deleted by Qt when the thread ends (for the main thread: with the application object).
    static QThreadStorage<QNetworkAccessManager *> managers;
    if (!managers.hasLocalData()) {
        auto *manager = new QNetworkAccessManager;
        manager->setCookieJar(new NoCookieJar(manager));
        managers.setLocalData(manager);
    }
    return *managers.localData();
}

void QNetworkHttpRequestManager::setWatchdogLimits(const WatchdogLimits &limits)
{
    s_idleLimitUs = limits.idle.count();
    s_idleAfterUploadLimitUs = limits.idleAfterUpload.count();
    s_checkIntervalMs = limits.checkInterval.count();
}

QNetworkHttpRequestManager::WatchdogLimits QNetworkHttpRequestManager::watchdogLimits()
{
    WatchdogLimits limits;
    limits.idle = std::chrono::microseconds(s_idleLimitUs.load());
    limits.idleAfterUpload = std::chrono::microseconds(s_idleAfterUploadLimitUs.load());
    limits.checkInterval = std::chrono::milliseconds(s_checkIntervalMs.load());
    return limits;
}

void QNetworkHttpRequestManager::resetWatchdogLimits()
{
    setWatchdogLimits(WatchdogLimits());
}

QNetworkHttpRequestManager::QNetworkHttpRequestManager(std::unique_ptr<HttpResponsePayloadHandler> payloadHandler,
                                                       http_headers_t &responseHeaders,
                                                       HttpConnectionUploadObserver *uploadObserver,
                                                       const AbstractSyncConfig *config, bool cancelable)
    : m_networkAccessManager(threadNetworkAccessManager())
    , m_payloadHandler(std::move(payloadHandler))
    , m_uploadObserver(uploadObserver)
    , m_responseHeaders(responseHeaders)
    , m_config(config)
    , m_cancelable(cancelable)
    , m_timer(std::make_unique<QTimer>())
    , m_limitTimer(std::make_unique<QTimer>())
{
    qRegisterMetaType<Corvane::HttpRequestResult>();
    connect(&m_networkAccessManager, &QNetworkAccessManager::proxyAuthenticationRequired, this,
            &QNetworkHttpRequestManager::proxyAuthenticationHandler);
    m_timer->setInterval(int(s_checkIntervalMs.load()));
    connect(m_timer.get(), &QTimer::timeout, this, &QNetworkHttpRequestManager::checkConnection);
    m_limitTimer->setSingleShot(true);
    connect(m_limitTimer.get(), &QTimer::timeout, this, &QNetworkHttpRequestManager::timeLimitReached);
}

QNetworkHttpRequestManager::~QNetworkHttpRequestManager()
{
    m_timer->stop();
    m_limitTimer->stop();
    // A reply still running would report to a manager that is half gone.
    if (m_reply) {
        disconnect(m_reply, nullptr, this, nullptr);
        m_reply->abort();
        delete m_reply;
    }
    if (!m_finishedReply)
        return;
    // The thread's access manager outlives this request: a finished reply still waiting for its
    // deferred deletion could otherwise go on reading an upload body its caller is about to free.
    if (m_deviceBody) {
        delete m_finishedReply.data();
        return;
    }
    // A reply whose body Qt holds itself is deleted once the thread's next request is on its
    // way, while that request waits for the server, rather than before the caller goes on.
    QPointer<QNetworkReply> &previous = finishedReplyToDelete();
    delete previous.data();
    previous = m_finishedReply;
}

QPointer<QNetworkReply> &QNetworkHttpRequestManager::finishedReplyToDelete()
{
    thread_local QPointer<QNetworkReply> reply;
    return reply;
}

void QNetworkHttpRequestManager::setRequestHeaders(QNetworkRequest &request, const http_headers_t &headers)
{
    for (const auto &header : headers)
        request.setRawHeader(QByteArray::fromStdString(header.first), QByteArray::fromStdString(header.second));
}

void QNetworkHttpRequestManager::setupNetworkReply(QNetworkReply *reply)
{
    // Without a bound Qt keeps reading while the body is written out, so a slow disk would pile a
    // large download up in memory, and a cancel would only be seen once all of it had arrived.
    // A text answer is taken in as it comes: the bound would only cost Qt's network thread a
    // wakeup per read.
    if (m_payloadHandler->isBlob())
        reply->setReadBufferSize(kReadBufferSize);
    connect(reply, &QNetworkReply::readyRead, this, &QNetworkHttpRequestManager::OnHttpReadyRead);
    // The access manager is shared by the thread's requests: completion is taken from the reply.
    connect(reply, &QNetworkReply::finished, this, &QNetworkHttpRequestManager::OnRequestCompleted);
    connect(reply, &QNetworkReply::uploadProgress, this,
            [this](qint64 bytesSent, qint64) { OnHttpDataUploaded(bytesSent); });
}

bool QNetworkHttpRequestManager::get(const std::string &url, const http_headers_t &headers)
{
    QNetworkRequest request(QUrl(QString::fromUtf8(url.c_str()), QUrl::TolerantMode));
    setRequestHeaders(request, headers);
    return started(m_networkAccessManager.get(request));
}

bool QNetworkHttpRequestManager::post(const std::string &url, const std::string &body, const http_headers_t &headers)
{
    QNetworkRequest request(QUrl(QString::fromUtf8(url.c_str()), QUrl::TolerantMode));
    setRequestHeaders(request, headers);
    const QByteArray data = QString::fromUtf8(body.data(), int(body.size())).toUtf8();
    return started(m_networkAccessManager.post(request, data));
}

bool QNetworkHttpRequestManager::post(const std::string &url, QIODevice *body, const http_headers_t &headers)
{
    if (url.empty()) {
        LOG(ERROR) << "post" << ": invalid empty url parameter";
        return false;
    }
    if (!body) {
        LOG(ERROR) << "post" << ": invalid null upload data stream";
        return false;
    }
    if (!body->isOpen()) {
        LOG(ERROR) << "post" << ": upload data stream is not opened";
        return false;
    }
    if (!body->isReadable()) {
        LOG(ERROR) << "post" << ": upload data stream can't be read";
        return false;
    }
    QNetworkRequest request(QUrl(QString::fromUtf8(url.c_str()), QUrl::TolerantMode));
    setRequestHeaders(request, headers);
    m_deviceBody = true;
    return started(m_networkAccessManager.post(request, body));
}

bool QNetworkHttpRequestManager::started(QNetworkReply *reply)
{
    if (!reply)
        return false;
    m_reply = reply;
    setupNetworkReply(reply);
    if (reply->error() != QNetworkReply::NoError)
        return false;
    m_timer->start();
    if (m_timeLimit.count() > 0)
        m_limitTimer->start(int(m_timeLimit.count()));
    touch();
    m_uploadProgressSeen = false;
    QPointer<QNetworkReply> &previous = finishedReplyToDelete();
    delete previous.data();
    previous = nullptr;
    return true;
}

void QNetworkHttpRequestManager::abort()
{
    // The reply reports its end (canceled) before abort() returns.
    if (m_reply && !m_reply->isFinished())
        m_reply->abort();
}

void QNetworkHttpRequestManager::touch()
{
    m_lastActivity = nowUs();
}

void QNetworkHttpRequestManager::OnHttpReadyRead()
{
    touch();
    if (!m_reply)
        return;
    if (m_httpStatus == 0)
        m_httpStatus = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Only a success answer carries file content: a redirect's page (redirects are not followed)
    // would otherwise end up in a partial file that a later download continues.
    if (m_payloadHandler->isBlob() && m_httpStatus >= 300) {
        m_errorBody += QString::fromUtf8(m_reply->readAll());
        return;
    }
    const QByteArray chunk = m_reply->readAll();
    m_bodyBytes += chunk.size();
    if (!chunk.isEmpty() && !m_payloadFailed && !m_payloadHandler->handleDataChunk(chunk)) {
        // Going on would report a body as received that never reached its target.
        LOG(ERROR) << "OnHttpReadyRead" << ": the response body could not be written, aborting";
        m_payloadFailed = true;
        m_reply->abort();
        return;
    }
    if (m_cancelable && m_config && m_config->isToAbort()) {
        LOG(INFO) << "Canceling download...";
        m_reply->abort();
    }
}

void QNetworkHttpRequestManager::OnHttpDataUploaded(qint64 bytesSent)
{
    touch();
    m_uploadProgressSeen = true;
    if (m_uploadObserver)
        m_uploadObserver->uploadProgress(bytesSent);
    if (m_cancelable && m_config && m_config->isToAbort() && m_reply) {
        LOG(INFO) << "Canceling upload...";
        m_reply->abort();
    }
}

void QNetworkHttpRequestManager::checkConnection()
{
    const int64_t idle = (nowUs() - m_lastActivity).count();
    const int64_t limit = m_uploadProgressSeen ? s_idleAfterUploadLimitUs.load() : s_idleLimitUs.load();
    if (idle <= limit)
        return;
    m_timer->stop();
    if (m_reply && !m_reply->isFinished()) {
        LOG(INFO) << "Reply timeout, last active: " << idle / 1000000 << "s , aborting...";
        m_timedOut.exchange(true);
        m_reply->abort();
    }
}

void QNetworkHttpRequestManager::timeLimitReached()
{
    m_timer->stop();
    if (m_reply && !m_reply->isFinished()) {
        LOG(INFO) << "Reply not completed within " << m_timeLimit.count() << " ms, aborting...";
        m_timedOut.exchange(true);
        m_reply->abort();
    }
}

void QNetworkHttpRequestManager::OnRequestCompleted()
{
    m_timer->stop();
    m_limitTimer->stop();
    m_proxyAuthTried = 0;

    HttpRequestResult result;
    QNetworkReply *reply = m_reply.data();
    if (m_timedOut.load()) {
        LOG(INFO) << "Request completed with network timeout";
        result.networkError = QNetworkReply::TimeoutError;
    } else if (reply) {
        result.networkError = reply->error();
    }
    if (reply) {
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        result.httpStatusCode = status.isValid() ? status.toUInt() : 0;
        for (const QNetworkReply::RawHeaderPair &header : reply->rawHeaderPairs())
            m_responseHeaders[header.first.toStdString()] = header.second.toStdString();
        // Qt may take an answer whose connection closed early for complete; the announced length
        // tells (Qt drops it for bodies it decompresses).
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (result.networkError == QNetworkReply::NoError && result.httpStatusCode >= 200
            && result.httpStatusCode <= 299 && result.httpStatusCode != 204 && length.isValid()
            && length.toLongLong() != m_bodyBytes) {
            LOG(ERROR) << "OnRequestCompleted" << ": " << m_bodyBytes << " of " << length.toLongLong()
                       << " announced bytes received";
            result.networkError = QNetworkReply::RemoteHostClosedError;
        }
    }
    if (!m_errorBody.isEmpty()) {
        const auto contentType = m_responseHeaders.find("Content-Type");
        const std::string type = contentType == m_responseHeaders.end() ? std::string() : contentType->second;
        if (type.find("html") == std::string::npos)
            LOG(ERROR) << "Payload was not handled because of error: " << m_errorBody.toUtf8().constData();
    }
    if (reply) {
        disconnect(reply, nullptr, this, nullptr);
        reply->deleteLater();
    }
    m_finishedReply = reply;
    m_reply = nullptr;
    // The connection stays open for the thread's next request.
    sendTcpAtOnce();
    emit requestCompleted(result);
}

void QNetworkHttpRequestManager::proxyAuthenticationHandler(const QNetworkProxy &proxy, QAuthenticator *authenticator)
{
    LOG(INFO) << "Proxy auth required: " << proxy.hostName().toStdString() << ":" << proxy.port();
    if (m_proxyAuthTried)
        return;
    m_proxyAuthTried = 1;
    const QString user = m_config ? QString::fromStdString(m_config->getProxyUsername()) : QString();
    const QString password = m_config ? QString::fromStdString(m_config->getProxyPassword()) : QString();
    authenticator->setUser(user);
    authenticator->setPassword(password);
    QNetworkProxy withCredentials(proxy);
    withCredentials.setUser(user);
    withCredentials.setPassword(password);
    QNetworkProxy::setApplicationProxy(withCredentials);
}

} // namespace Corvane
