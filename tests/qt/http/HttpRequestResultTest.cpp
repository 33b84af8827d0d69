/*
 * Checks how an HTTP code and a Qt network error become one HttpRequestStatus. A table of pairs
 * goes through HttpRequestResult first, then the two static converters are called directly. Every
 * row is checked twice: for the status it yields and for whether the conversion logged that it
 * fell back to a default. Each row has its own log capture, so a message from one row cannot
 * answer for the next.
 */
#include "support/LogCapture.h"

#include "qt/http/HttpRequestResult.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Corvane;

namespace {

TEST(HttpRequestResultTest, ConversionOfCodesAndNetworkErrors)
{
    struct Case
    {
        uint32_t httpCode;
        QNetworkReply::NetworkError error;
        HttpRequestStatus expected;
        // True when neither input has a mapping of its own and a default is used. False is checked
        // just as strictly: a fallback message then fails the row.
        bool logsDefault;
    };
    using E = QNetworkReply::NetworkError;
    // The rows also fix which input wins. 401 with AuthenticationRequiredError gives
    // HttpUnauthorized, but the same error with code 0 gives HttpForbidden, so an HTTP code is
    // preferred when there is one. Codes 206 and 308 have their own statuses, while 300 falls to
    // the default.
    const std::vector<Case> cases = {
        {0, E::NoError, HttpOk, false},
        {200, E::NoError, HttpOk, false},
        {204, E::NoError, HttpOk, false},
        {299, E::NoError, HttpOk, false},
        {206, E::NoError, HttpPartialContent, false},
        {308, E::NoError, HttpResumeIncomplete, false},
        {300, E::NoError, HttpNetworkError, true},
        {406, E::NoError, HttpNetworkError, true},
        {409, E::NoError, HttpNetworkError, true},
        {505, E::NoError, HttpNetworkError, true},
        {400, E::ProtocolInvalidOperationError, HttpBadRequest, false},
        {401, E::AuthenticationRequiredError, HttpUnauthorized, false},
        {402, E::UnknownContentError, HttpPaymentRequired, false},
        {403, E::ContentAccessDenied, HttpForbidden, false},
        {404, E::ContentNotFoundError, HttpNotFound, false},
        {405, E::ContentOperationNotPermittedError, HttpMethodNotAllowed, false},
        {407, E::ProxyAuthenticationRequiredError, HttpProxyAuthRequired, false},
        {408, E::NoError, HttpTimeout, false},
        {500, E::InternalServerError, HttpServerError, false},
        {502, E::NoError, HttpServerError, false},
        {501, E::OperationNotImplementedError, HttpNotImplemented, false},
        {503, E::ServiceUnavailableError, HttpServiceUnavailable, false},
        {503, E::UnknownServerError, HttpServiceUnavailable, false},
        {504, E::NoError, HttpGatewayTimeout, false},
        // The exchange broke off: the network error decides whatever code came first.
        {200, E::RemoteHostClosedError, HttpNetworkError, false},
        {200, E::OperationCanceledError, HttpCanceled, false},
        {404, E::OperationCanceledError, HttpCanceled, false},
        {200, E::TimeoutError, HttpTimeout, false},
        {0, E::NetworkSessionFailedError, HttpNetworkError, true},
        // A success code with any transfer error behind it is not a success.
        {200, E::ProtocolFailure, HttpNetworkError, true},
        {206, E::UnknownNetworkError, HttpNetworkError, false},
        // Without an HTTP answer.
        {0, E::ConnectionRefusedError, HttpNetworkError, false},
        {0, E::HostNotFoundError, HttpNetworkError, false},
        {0, E::SslHandshakeFailedError, HttpNetworkError, false},
        {0, E::TemporaryNetworkFailureError, HttpNetworkError, false},
        {0, E::UnknownNetworkError, HttpNetworkError, false},
        {0, E::ProxyAuthenticationRequiredError, HttpProxyAuthRequired, false},
        {0, E::ContentAccessDenied, HttpForbidden, false},
        {0, E::AuthenticationRequiredError, HttpForbidden, false},
        {0, E::ContentNotFoundError, HttpNotFound, false},
        {0, E::TooManyRedirectsError, HttpNetworkError, true},
        {0, E::ProxyConnectionRefusedError, HttpNetworkError, true},
    };
    for (const Case &c : cases) {
        // EXPECT failures do not stop the loop, so the trace is what tells which row went wrong.
        SCOPED_TRACE(testing::Message() << "HTTP " << c.httpCode << ", Qt error " << int(c.error));
        LogCapture log;
        HttpRequestResult result;
        result.httpStatusCode = c.httpCode;
        result.networkError = c.error;
        EXPECT_EQ(result.getConvertedHttpStatus(), c.expected);
        // Either message counts as a fallback: the first reports an HTTP code without a mapping,
        // the second a Qt error without one.
        const bool logged = log.contains(el::Level::Info, "Use default NetworkError status for http status code: ")
            || log.contains(el::Level::Info, "Use default Http connection status for qt error network error: ");
        EXPECT_EQ(logged, c.logsDefault);
    }

    // Compares the whole Info output, so an extra message would fail as well as a missing one.
    LogCapture log;
    EXPECT_EQ(HttpRequestResult::getErrorFromHttpStatusCode(406), HttpNetworkError);
    EXPECT_EQ(log.messages(el::Level::Info),
              std::vector<std::string>{"Use default NetworkError status for http status code: 406"});
    // Drops the 406 message, which would otherwise stand first in the next comparison.
    log.clear();
    EXPECT_EQ(HttpRequestResult::getErrorFromNetworkReply(QNetworkReply::NetworkSessionFailedError), HttpNetworkError);
    EXPECT_EQ(log.messages(el::Level::Info),
              std::vector<std::string>{"Use default Http connection status for qt error network error: 8"});
}

} // namespace
