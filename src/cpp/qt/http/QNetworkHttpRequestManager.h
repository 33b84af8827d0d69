#pragma once

#include "qt/http/HttpRequestManager.h"
#include "qt/http/HttpResponsePayloadHandler.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <memory>

class QAuthenticator;
class QNetworkReply;
class QNetworkRequest;

namespace Corvane {

class AbstractSyncConfig;
class HttpConnectionUploadObserver;

// Runs one request on Qt network: streams the body into the payload handler, fills the
// connection's response headers, stops transfers that stay silent too long, stops cancelable
// transfers when the refresh is aborted, and answers a proxy's challenge once.
class QNetworkHttpRequestManager : public HttpRequestManager
{
    Q_OBJECT
public:
    // How long a request may stay silent. Production values are the defaults; tests shorten them.
    struct WatchdogLimits
    {
        std::chrono::microseconds idle = std::chrono::seconds(90);
        // Once upload progress was seen: the server may take its time to store a large body.
        std::chrono::microseconds idleAfterUpload = std::chrono::seconds(300);
        std::chrono::milliseconds checkInterval = std::chrono::milliseconds(1500);
    };
    static void setWatchdogLimits(const WatchdogLimits &limits);
    static WatchdogLimits watchdogLimits();
    static void resetWatchdogLimits();

    // The access manager of the calling thread, made at its first request and kept until the
    // thread ends: its connections stay open between requests. It keeps no cookies, so every
    // request carries only the headers its caller set, as with a manager of its own.
    static QNetworkAccessManager &threadNetworkAccessManager();

    // The response headers, the observer and the configuration are not owned.
    QNetworkHttpRequestManager(std::unique_ptr<HttpResponsePayloadHandler> payloadHandler,
                               http_headers_t &responseHeaders, HttpConnectionUploadObserver *uploadObserver,
                               const AbstractSyncConfig *config, bool cancelable);
    ~QNetworkHttpRequestManager() override;

    bool get(const std::string &url, const http_headers_t &headers) override;
    bool post(const std::string &url, const std::string &body, const http_headers_t &headers) override;
    bool post(const std::string &url, QIODevice *body, const http_headers_t &headers) override;
    bool payloadFailed() const override { return m_payloadFailed; }
    void abort() override;
    // The request ends as timed out when it has not completed this long after its start; 0 for
    // no limit but the idle one.
    void setTimeLimit(std::chrono::milliseconds limit) { m_timeLimit = limit; }

    static void setRequestHeaders(QNetworkRequest &request, const http_headers_t &headers);
    void setupNetworkReply(QNetworkReply *reply);

private slots:
    void OnHttpReadyRead();
    void OnRequestCompleted();
    void OnHttpDataUploaded(qint64 bytesSent);
    void checkConnection();
    void timeLimitReached();
    void proxyAuthenticationHandler(const QNetworkProxy &proxy, QAuthenticator *authenticator);

private:
    bool started(QNetworkReply *reply);
    // The thread's last finished reply whose deletion waits for the thread's next request.
    static QPointer<QNetworkReply> &finishedReplyToDelete();
    void touch();

    // The calling thread's manager, kept for the thread's life so that connections are reused.
    QNetworkAccessManager &m_networkAccessManager;
    QPointer<QNetworkReply> m_reply;
    // The reply once completed, until its deferred deletion.
    QPointer<QNetworkReply> m_finishedReply;
    std::unique_ptr<HttpResponsePayloadHandler> m_payloadHandler;
    QString m_errorBody;
    HttpConnectionUploadObserver *m_uploadObserver = nullptr;
    http_headers_t &m_responseHeaders;
    const AbstractSyncConfig *m_config = nullptr;
    bool m_cancelable = false;
    int m_httpStatus = 0;
    std::unique_ptr<QTimer> m_timer;
    std::chrono::milliseconds m_timeLimit{0};
    std::unique_ptr<QTimer> m_limitTimer;
    std::atomic<bool> m_timedOut{false};
    int m_proxyAuthTried = 0;
    bool m_uploadProgressSeen = false;
    std::chrono::time_point<std::chrono::steady_clock, std::chrono::microseconds> m_lastActivity{};
    bool m_payloadFailed = false;
    // The request's body is read from the caller's device, which goes when the request ends.
    bool m_deviceBody = false;
    // Body bytes handed to the payload handler.
    qint64 m_bodyBytes = 0;
};

} // namespace Corvane
