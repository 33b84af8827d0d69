#pragma once

#include "core/notifications/JsonMessageHandler.h"
#include "core/notifications/MessageHandler.h"

#include <QJsonObject>
#include <QObject>
#include <QString>

// Turns each message of the engine's notification socket into one signal per category. Runs on
// the listener's reading thread; receivers on the main thread get the signals queued, in order.
class SyncEngineJsonMessageHandler : public QObject, public MessageHandler
{
    Q_OBJECT

public:
    explicit SyncEngineJsonMessageHandler(QObject *parent = nullptr);

    // Never replies: always the empty text.
    std::string processData(const char *data) override;

signals:
    void syncStatusChanged(const QJsonObject &syncProcessStatusBody);
    void syncSourceStatusChanged(const QJsonObject &refreshSourceStatusBody);
    void sourceItemStatusChanged(const QJsonObject &sourceItemModificationBody);
    void sourceChangesRecieved(const QJsonObject &sourceChangesBody);
    void transportStatusChanged(const QJsonObject &transportStatusBody);
    void sourceItemExcluded(const QJsonObject &sourceItemExcludedReportBody);
    // The whole message, category included.
    void historyEventReceived(const QString &historyEventJson);

private:
    void handleMessage(const QString &message);

    JsonMessageHandler m_tokenizer;
};
