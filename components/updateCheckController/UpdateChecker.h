#pragma once

#include "components/updateCheckController/HttpRequestManager.h"
#include "components/updateCheckController/UpdateCheckResponseParser.h"
#include "components/updateCheckController/UpdateCheckStatusInfo.h"

#include <QObject>

#include <memory>
#include <string>

// Sends one update-information request and turns its reply into a status.
class UpdateChecker : public QObject
{
    Q_OBJECT

public:
    UpdateChecker(const std::string &checkUrl, std::unique_ptr<HttpRequestManager> requestManager);

    bool startCheck();
    // The address as it stands now: the server may have been set after this was made.
    void setCheckUrl(const std::string &checkUrl) { m_checkUrl = checkUrl; }
    void stop();

public slots:
    void onUpdateCheckCompleted(const HttpRequestResult &result);

signals:
    void updateCheckStarted();
    void updateCheckCompleted(const UpdateCheckStatusInfo &info);

private:
    std::string m_checkUrl;
    std::unique_ptr<HttpRequestManager> m_requestManager;
    UpdateCheckResponseParser m_parser;
};
