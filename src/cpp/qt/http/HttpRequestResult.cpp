/*
 * Reduces a reply's HTTP code and Qt network error to the one status that callers act on.
 * getConvertedHttpStatus decides which of the two counts: the network error when no code arrived,
 * the exchange broke off or a 2xx transfer failed, otherwise the HTTP code. The static mappings
 * then translate the chosen value; one without an entry is logged and becomes HttpNetworkError.
 */
#include "qt/http/HttpRequestResult.h"

#include <easylogging++.h>

namespace Corvane {

namespace {

// Errors that mean the exchange itself broke off: whatever HTTP code came first, the transfer
// did not complete as that code says.
bool isConnectionError(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
        return true;
    default:
        return false;
    }
}

} // namespace

HttpRequestStatus HttpRequestResult::getConvertedHttpStatus() const
{
    // A 404 with ContentNotFoundError passes on to the code mapping and gives HttpNotFound, while
    // a 404 whose reply timed out gives HttpTimeout here.
    if (httpStatusCode == 0 || isConnectionError(networkError))
        return getErrorFromNetworkReply(networkError);
    // A success code with a broken transfer behind it must not pass as success: Qt reports
    // 4xx/5xx codes together with content errors, but a 2xx answer only errs when the body
    // did not arrive whole.
    if (httpStatusCode >= 200 && httpStatusCode <= 299 && networkError != QNetworkReply::NoError)
        return getErrorFromNetworkReply(networkError);
    return getErrorFromHttpStatusCode(httpStatusCode);
}

HttpRequestStatus HttpRequestResult::getErrorFromHttpStatusCode(uint32_t httpStatusCode)
{
    if (httpStatusCode >= 200 && httpStatusCode <= 299)
        return httpStatusCode == 206 ? HttpPartialContent : HttpOk;
    switch (httpStatusCode) {
    // Read as an unfinished resumable upload, not as a permanent redirect.
    case 308:
        return HttpResumeIncomplete;
    case 400:
        return HttpBadRequest;
    case 401:
        return HttpUnauthorized;
    case 402:
        return HttpPaymentRequired;
    case 403:
        return HttpForbidden;
    case 404:
        return HttpNotFound;
    case 405:
        return HttpMethodNotAllowed;
    case 407:
        return HttpProxyAuthRequired;
    case 408:
        return HttpTimeout;
    case 500:
    case 502:
        return HttpServerError;
    case 501:
        return HttpNotImplemented;
    case 503:
        return HttpServiceUnavailable;
    case 504:
        return HttpGatewayTimeout;
    // Redirects such as 302 end here too, as do unlisted client errors such as 409.
    default:
        LOG(INFO) << "Use default NetworkError status for http status code: " << httpStatusCode;
        return HttpNetworkError;
    }
}

HttpRequestStatus HttpRequestResult::getErrorFromNetworkReply(QNetworkReply::NetworkError networkError)
{
    switch (networkError) {
    case QNetworkReply::NoError:
        return HttpOk;
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::SslHandshakeFailedError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::UnknownNetworkError:
        return HttpNetworkError;
    // The request manager sets this error itself when its idle or time limit aborts a reply, so
    // that such an end is told apart from a cancel.
    case QNetworkReply::TimeoutError:
        return HttpTimeout;
    case QNetworkReply::OperationCanceledError:
        return HttpCanceled;
    case QNetworkReply::ProxyAuthenticationRequiredError:
        return HttpProxyAuthRequired;
    // An authentication error gives HttpForbidden only when no HTTP code decides; a reply carrying
    // 401 is mapped by its code to HttpUnauthorized.
    case QNetworkReply::ContentAccessDenied:
    case QNetworkReply::ContentOperationNotPermittedError:
    case QNetworkReply::AuthenticationRequiredError:
        return HttpForbidden;
    case QNetworkReply::ContentNotFoundError:
        return HttpNotFound;
    default:
        LOG(INFO) << "Use default Http connection status for qt error network error: " << int(networkError);
        return HttpNetworkError;
    }
}

} // namespace Corvane
