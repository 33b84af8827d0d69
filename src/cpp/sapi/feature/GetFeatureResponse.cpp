/*
 * Turns the JSON answer into the feature list that the getter copies out. The list is all or
 * nothing: one incomplete element discards those read before it.
 */
#include "sapi/feature/GetFeatureResponse.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace Sapi {

bool GetFeatureResponse::fromJson(const std::string &text)
{
    // Lets the same object parse a second answer without keeping features of the first.
    m_features.clear();
    QJsonDocument document;
    if (!parseDocument(text, document))
        return false;
    const QJsonObject data = document.object().value("data").toObject();
    if (!data.contains("features"))
        return wrongBody(document);
    // A "features" value that is not an array reads as an empty one, giving an empty list and
    // true.
    for (const QJsonValue &value : data.value("features").toArray()) {
        const QJsonObject element = value.toObject();
        if (!element.contains("name") || !element.contains("status")) {
            m_features.clear();
            return wrongBody(document);
        }
        m_features.push_back({element.value("name").toString().toStdString(),
                              element.value("status").toString().toStdString()});
    }
    return true;
}

} // namespace Sapi
