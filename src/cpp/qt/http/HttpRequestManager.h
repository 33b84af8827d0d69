#pragma once

#include "qt/http/HttpHeaders.h"
#include "qt/http/HttpRequestResult.h"

#include <QObject>

#include <string>

class QIODevice;

namespace Corvane {

// Starts one request and reports its outcome with requestCompleted.
class HttpRequestManager : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~HttpRequestManager() override = default;

    // Each returns true when the request was started.
    virtual bool get(const std::string &url, const http_headers_t &headers) = 0;
    virtual bool post(const std::string &url, const std::string &body, const http_headers_t &headers) = 0;
    // The device is not owned and must stay open until completion.
    virtual bool post(const std::string &url, QIODevice *body, const http_headers_t &headers) = 0;

    // True when the response body could not be handed on whole (e.g. the disk is full).
    virtual bool payloadFailed() const { return false; }
    // Ends the request in flight at once; it completes as canceled.
    virtual void abort() {}

signals:
    void requestCompleted(Corvane::HttpRequestResult result);
};

} // namespace Corvane
