/*
 * Splits what another instance sent into JSON messages and emits one signal for each whose
 * "x-category" is a known request.
 */
#include "modules/singleAppHandler/AppSingleInstanceMessageHandler.h"

#include "modules/singleAppHandler/SingleAppMessages.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

std::string AppSingleInstanceMessageHandler::processData(const char *data)
{
    if (!data)
        return {};
    // The data must end with a null byte, as its length is taken from there. Nothing is emitted
    // when parse refuses it.
    if (!m_jsonMessageHandler.parse(QByteArray(data)))
        return {};

    const QStringList messages = m_jsonMessageHandler.getJsonMessagesList();
    for (const QString &message : messages) {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(message.toUtf8(), &error);
        // A parse error is only logged; the loop goes on with an empty document, whose category is
        // empty text.
        if (error.error != QJsonParseError::NoError)
            qDebug() << "Error while parsing" << document.toJson(QJsonDocument::Compact);
        const QString category = document.object().value(QStringLiteral("x-category")).toString();
        if (category == SingleAppMessages::newInstanceCategory())
            emit newAppInstanceStarting();
        else if (category == SingleAppMessages::closeRunningAppCategory())
            emit closeRunningApp();
        else if (category == SingleAppMessages::cancelRefreshCategory())
            emit cancelRefresh();
        else
            qDebug() << "Received a message with wrong category" << document.toJson(QJsonDocument::Compact);
    }
    return {};
}
