/*
 * Splits incoming text into JSON messages and emits one signal for each known category.
 * processData feeds the tokenizer, a member that lives across calls, and hands the listed messages
 * to handleMessage in list order.
 */
#include "components/notifycontroller/SyncEngineJsonMessageHandler.h"

#include <easylogging++.h>

#include <QJsonDocument>
#include <QStringList>

SyncEngineJsonMessageHandler::SyncEngineJsonMessageHandler(QObject *parent)
    : QObject(parent)
{
    qRegisterMetaType<QJsonObject>("QJsonObject");
}

std::string SyncEngineJsonMessageHandler::processData(const char *data)
{
    if (!data)
        return std::string();
    // When the tokenizer returns false, nothing is dispatched in this call.
    if (!m_tokenizer.parse(QByteArray(data)))
        return std::string();
    for (const QString &message : m_tokenizer.getJsonMessagesList())
        handleMessage(message);
    return std::string();
}

void SyncEngineJsonMessageHandler::handleMessage(const QString &message)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(message.toUtf8(), &error);
    // A failed parse does not return here: the document is null, so its object and category are
    // empty and the message ends in the last branch without a signal.
    if (error.error != QJsonParseError::NoError)
        LOG(ERROR) << "Error while parsing" << document.toJson(QJsonDocument::Compact).toStdString();
    const QJsonObject object = document.object();
    // A missing or wrongly typed key becomes an empty text or an empty object, so a known category
    // without a body still emits its signal.
    const QString category = object.value("x-category").toString();
    const QJsonObject body = object.value("x-body").toObject();

    if (category == "SYNC_PROCESS_STATUS")
        emit syncStatusChanged(body);
    else if (category == "REFRESH_SOURCE_STATUS")
        emit syncSourceStatusChanged(body);
    else if (category == "SOURCE_ITEM_MODIFICATION")
        emit sourceItemStatusChanged(body);
    else if (category == "SOURCE_CHANGES")
        emit sourceChangesRecieved(body);
    else if (category == "TRANSPORT_STATUS")
        emit transportStatusChanged(body);
    else if (category == "SOURCE_ITEM_EXCLUDED")
        emit sourceItemExcluded(body);
    else if (category == "HISTORY")
        emit historyEventReceived(message);
    else
        LOG(ERROR) << "Received a message with wrong category"
                   << document.toJson(QJsonDocument::Compact).toStdString();
}
