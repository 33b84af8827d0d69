/*
 * Reads single string members out of JSON message text, so that a message's category can be
 * learned before its body is interpreted.
 */
#include "common/event/Event.h"

#include <easylogging++.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

namespace Corvane {

std::string Event::getEventCategory(const std::string &message)
{
    return getJsonField(message, EVENT_CATEGORY);
}

std::string getJsonField(const std::string &json, const std::string &name)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(json), &error);
    if (error.error != QJsonParseError::NoError) {
        LOG(ERROR) << "getJsonField" << ": Error while parsing json event "
                   << document.toJson(QJsonDocument::Compact).toStdString();
        return {};
    }
    // Valid JSON whose top level is an array gives an empty object here and ends in the
    // missing-key branch below.
    const QJsonObject object = document.object();
    const QString key = QString::fromStdString(name);
    if (!object.contains(key)) {
        LOG(ERROR) << "getJsonField" << ": Error json message does not contain " << name;
        return {};
    }
    // A value that is not a string also reads as empty.
    return object.value(key).toString().toStdString();
}

} // namespace Corvane
