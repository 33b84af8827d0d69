/*
 * Answers a user's features as JSON under data.features, name and status as strings, in the order
 * ServerState lists them.
 */
#include "tools/testserver/RestApi.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace testserver {

void RestApi::featuresAnswer(const std::string &user, httplib::Response &response)
{
    QJsonArray features;
    // A user without features gets an empty array and still status 200, so a client can read the
    // list without a special case.
    for (const auto &feature : m_state.features(user))
        features.append(QJsonObject{{"name", QString::fromStdString(feature.first)},
                                    {"status", QString::fromStdString(feature.second)}});
    const QJsonObject body{{"data", QJsonObject{{"features", features}}}};
    response.status = 200;
    response.set_content(QJsonDocument(body).toJson(QJsonDocument::Compact).toStdString(),
                         "application/json; charset=utf-8");
}

} // namespace testserver
