/*
 * Declares an HttpRequestManager whose GET, POST and stop work on a QNetworkAccessManager held by
 * the object itself, with a pointer to the current reply and an abort flag as state.
 */
#pragma once

#include "components/updateCheckController/HttpRequestManager.h"

#include <QNetworkAccessManager>

class QNetworkReply;

class QNetworkHttpRequestManager : public HttpRequestManager
{
    Q_OBJECT

public:
    QNetworkHttpRequestManager();

    bool get(const std::string &url) override;
    bool post(const std::string &url, const std::string &body) override;
    void stop() override;

private slots:
    void OnRequestCompleted(QNetworkReply *reply);

private:
    QNetworkAccessManager m_network;
    QNetworkReply *m_currentReply = nullptr;
    bool m_aborted = false;
};
