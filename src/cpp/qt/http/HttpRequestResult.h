#pragma once

#include "qt/http/HttpRequestStatus.h"

#include <QMetaType>
#include <QNetworkReply>

#include <cstdint>

namespace Corvane {

// The raw outcome of one request: the HTTP status the server sent (0 without a response) and
// the Qt network error of the reply.
struct HttpRequestResult
{
    uint32_t httpStatusCode = 0;
    QNetworkReply::NetworkError networkError = QNetworkReply::NoError;

    HttpRequestStatus getConvertedHttpStatus() const;

    static HttpRequestStatus getErrorFromHttpStatusCode(uint32_t httpStatusCode);
    static HttpRequestStatus getErrorFromNetworkReply(QNetworkReply::NetworkError networkError);
};

} // namespace Corvane

Q_DECLARE_METATYPE(Corvane::HttpRequestResult)
