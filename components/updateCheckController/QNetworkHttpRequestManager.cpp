/*
 * Runs the updater's requests on a QNetworkAccessManager. get and post remember the reply in
 * m_currentReply, and its end arrives in OnRequestCompleted, which emits the result or, after
 * stop, swallows it. Start one request at a time, as a new one takes over the pointer that stop
 * acts on.
 */
#include "components/updateCheckController/QNetworkHttpRequestManager.h"

#include "qt/http/QNetworkHttpRequestManager.h"

#include <easylogging++.h>

#include <chrono>

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

namespace {

QNetworkRequest requestFor(const std::string &url)
{
    QNetworkRequest request(QUrl(QString::fromStdString(url), QUrl::TolerantMode));
    // A silent server ends the request as every other request of the client is ended: a hung
    // check would hold back every later one.
    request.setTransferTimeout(int(std::chrono::duration_cast<std::chrono::milliseconds>(
                                       Corvane::QNetworkHttpRequestManager::watchdogLimits().idle)
                                       .count()));
    return request;
}

} // namespace

QNetworkHttpRequestManager::QNetworkHttpRequestManager()
{
    connect(&m_network, &QNetworkAccessManager::finished, this, &QNetworkHttpRequestManager::OnRequestCompleted);
}

bool QNetworkHttpRequestManager::get(const std::string &url)
{
    const QNetworkRequest request = requestFor(url);
    LOG(INFO) << "Requesting " << request.url().toString().toStdString();
    m_currentReply = m_network.get(request);
    // Says only that the request was handed over; a failure arrives later as networkError.
    return true;
}

bool QNetworkHttpRequestManager::post(const std::string &url, const std::string &body)
{
    QNetworkRequest request = requestFor(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
    // toLatin1 cannot represent characters beyond Latin-1, so the body must arrive already
    // form-encoded.
    m_currentReply = m_network.post(request, QString::fromStdString(body).toLatin1());
    return m_currentReply->error() == QNetworkReply::NoError;
}

void QNetworkHttpRequestManager::stop()
{
    if (!m_currentReply)
        return;
    LOG(INFO) << "stopping request:" << m_currentReply->url().toString().toStdString();
    // Set before abort, which emits finished during the call and so runs OnRequestCompleted before
    // returning.
    m_aborted = true;
    m_currentReply->abort();
}

void QNetworkHttpRequestManager::OnRequestCompleted(QNetworkReply *reply)
{
    if (m_aborted) {
        if (m_currentReply)
            m_currentReply->deleteLater();
        m_currentReply = nullptr;
        // Cleared so that the next request reports its result again.
        m_aborted = false;
        return;
    }
    HttpRequestResult result;
    result.networkError = int(reply->error());
    result.body = reply->readAll();
    emit requestCompleted(result);
    reply->deleteLater();
    // A receiver of requestCompleted may already have started another request; its reply must not
    // be forgotten here.
    if (reply == m_currentReply)
        m_currentReply = nullptr;
}
