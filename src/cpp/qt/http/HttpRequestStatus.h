#pragma once

#include <cstdint>

namespace Corvane {

// What one HTTP exchange came to, as everything above the transport sees it.
enum HttpRequestStatus : int32_t {
    HttpOk = 0,
    HttpCanceled = 1,
    HttpRequestError = 2,
    HttpInvalidParam = 3,
    HttpNetworkError = 4,
    HttpTimeout = 5,
    HttpUnauthorized = 6,
    HttpServerError = 7,
    HttpPartialContent = 8,
    HttpResumeIncomplete = 9,
    HttpForbidden = 10,
    HttpPaymentRequired = 11,
    HttpServiceUnavailable = 12,
    HttpNotFound = 13,
    HttpNotImplemented = 14,
    HttpProxyAuthRequired = 15,
    HttpGatewayTimeout = 16,
    HttpBadRequest = 17,
    HttpMethodNotAllowed = 18,
};

} // namespace Corvane
