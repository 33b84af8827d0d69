#include "tools/testserver/RestApi.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace testserver {

// Any non-empty pair is good: the answer's access token is "mc-" and the code, so a test makes the
// account that logs in with it.
void RestApi::mobileConnectValidate(const std::string &body, httplib::Response &response)
{
    const QJsonObject data = QJsonDocument::fromJson(QByteArray::fromStdString(body)).object().value("data").toObject();
    const QString code = data.value("code").toString();
    const QString state = data.value("state").toString();
    QJsonObject answer;
    if (code.isEmpty() || state.isEmpty()) {
        answer = QJsonObject{{"error", QJsonObject{{"code", "SEC-1000"}, {"message", "Invalid code or state"}}}};
    } else {
        answer = QJsonObject{{"data", QJsonObject{{"access_token", "mc-" + code},
                                                  {"refresh_token", "mc-refresh"},
                                                  {"expires_in", "3600"},
                                                  {"lastrefreshdate", 1700000000000LL},
                                                  {"msisdn", "+15550100"},
                                                  {"platform", "web"}}}};
    }
    response.status = 200;
    response.set_content(QJsonDocument(answer).toJson(QJsonDocument::Compact).toStdString(),
                         "application/json; charset=utf-8");
}

} // namespace testserver
