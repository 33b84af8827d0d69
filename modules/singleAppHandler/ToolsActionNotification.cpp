/*
 * Builds a notification's wire text from the virtual getCategory() and isValid(), so a subclass
 * needs no toString() of its own.
 */
#include "modules/singleAppHandler/ToolsActionNotification.h"

#include <QJsonDocument>
#include <QJsonObject>

std::string ToolsActionNotification::toString() const
{
    if (!isValid())
        return {};
    return QJsonDocument(QJsonObject{{"x-category", QString::fromStdString(getCategory())}})
        .toJson(QJsonDocument::Compact)
        .toStdString();
}
