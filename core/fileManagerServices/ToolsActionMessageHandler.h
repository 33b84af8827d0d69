/*
 * Joins the plain message interface to Qt signals, so a handler takes raw text through processData
 * and has signals for the chosen action. Two factories supply the concrete handler and the
 * listener that feeds it.
 */
#pragma once

#include "core/notifications/MessageHandler.h"

#include <QObject>
#include <QStringList>

#include <memory>
#include <string>

class NotificationsListener;
class ToolsOptionsProvider;

// The file manager's context-menu commands: which apply to an item, and the chosen one.
class ToolsActionMessageHandler : public QObject, public MessageHandler
{
    Q_OBJECT

public:
    using QObject::QObject;

signals:
    void notifyMoveTo(const QStringList &itemPath);
    void getLinkAction(const QString &itemPath);
    void makePrivateAction(const QString &itemPath);

public slots:
    virtual void updateToolsOptions() = 0;
};

class ToolsActionListenerFactory
{
public:
    // The caller gives up the handler here, so connect to its signals before moving it in.
    static std::unique_ptr<NotificationsListener> createListener(const std::string &serviceName,
                                                                 std::unique_ptr<MessageHandler> handler);
};

class ToolsActionMessageHandlerFactory
{
public:
    static std::unique_ptr<ToolsActionMessageHandler> createMessageHandler(
        std::unique_ptr<ToolsOptionsProvider> provider);
};
