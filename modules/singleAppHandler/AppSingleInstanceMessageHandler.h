#pragma once

#include "core/notifications/JsonMessageHandler.h"
#include "core/notifications/MessageHandler.h"

#include <QObject>

// Turns the requests of another instance into signals. Runs on a connection's reading thread,
// so receivers on the main thread get the signals queued.
class AppSingleInstanceMessageHandler : public QObject, public MessageHandler
{
    Q_OBJECT

public:
    using QObject::QObject;

    // Never replies.
    std::string processData(const char *data) override;

signals:
    void newAppInstanceStarting();
    void closeRunningApp();
    void cancelRefresh();

private:
    JsonMessageHandler m_jsonMessageHandler;
};
