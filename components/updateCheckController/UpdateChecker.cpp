/*
 * Sends the update request through the HttpRequestManager it owns and translates the result into
 * an UpdateCheckStatusInfo. startCheck() only hands over the request; the outcome comes later
 * through requestCompleted, where onUpdateCheckCompleted() parses a successful body or maps the
 * network error to a status, and then emits updateCheckCompleted.
 */
#include "components/updateCheckController/UpdateChecker.h"

#include <QNetworkReply>

UpdateChecker::UpdateChecker(const std::string &checkUrl, std::unique_ptr<HttpRequestManager> requestManager)
    : m_checkUrl(checkUrl)
    , m_requestManager(std::move(requestManager))
{
    connect(m_requestManager.get(), &HttpRequestManager::requestCompleted, this, &UpdateChecker::onUpdateCheckCompleted);
}

bool UpdateChecker::startCheck()
{
    // False means that the request manager did not take the request, and updateCheckStarted is
    // then not emitted.
    const bool started = m_requestManager->get(m_checkUrl);
    if (started)
        emit updateCheckStarted();
    return started;
}

void UpdateChecker::stop()
{
    m_requestManager->stop();
}

void UpdateChecker::onUpdateCheckCompleted(const HttpRequestResult &result)
{
    UpdateCheckStatusInfo info;
    // The status starts out as Received, so each branch other than a successful parse has to set
    // its own. A cancelled request ends up as ConnectionFailure, so a listener cannot tell it from
    // a broken connection by the status alone.
    switch (result.networkError) {
    case QNetworkReply::NoError:
        if (m_parser.parse(result.body.toStdString(), info.receipt))
            info.status = UpdateCheckStatusInfo::Received;
        else
            info = UpdateCheckStatusInfo{UpdateCheckStatusInfo::InvalidAnswer, {}};
        break;
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError:
    case QNetworkReply::SslHandshakeFailedError:
    case QNetworkReply::ContentAccessDenied:
    case QNetworkReply::ContentOperationNotPermittedError:
    case QNetworkReply::AuthenticationRequiredError:
        info.status = UpdateCheckStatusInfo::ConnectionFailure;
        break;
    case QNetworkReply::ContentNotFoundError:
        // The server has no update information: nothing to offer, not a failure.
        info.status = UpdateCheckStatusInfo::NoUpdateOffered;
        break;
    default:
        info.status = UpdateCheckStatusInfo::OtherFailure;
        break;
    }
    emit updateCheckCompleted(info);
}
