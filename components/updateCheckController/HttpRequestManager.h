#pragma once

#include "components/updateCheckController/HttpRequestResult.h"

#include <QObject>

#include <string>

// One asynchronous request at a time for the updater: no credentials, no cookies, no time limit.
class HttpRequestManager : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~HttpRequestManager() override = default;

    virtual bool get(const std::string &url) = 0;
    virtual bool post(const std::string &url, const std::string &body) = 0;
    // Aborts the request in flight; no requestCompleted follows for it.
    virtual void stop() = 0;

signals:
    void requestCompleted(const HttpRequestResult &result);
};
