/*
 * Relays what the message handler emits to the notify controller, one connection per message, so a
 * test gets the same path without the whole application. The member-pointer form of connect has
 * the compiler check that the arguments fit. Call it once per pair: a second call adds the
 * connections again and each message would arrive twice. Qt drops the connections when either
 * object is destroyed.
 */
#pragma once

#include "components/notifycontroller/NotifyController.h"
#include "components/notifycontroller/SyncEngineJsonMessageHandler.h"

// The engine's messages to the notify controller, as the application controller wires them.
inline void connectEngineMessages(const SyncEngineJsonMessageHandler &handler, NotifyController &controller)
{
    using Handler = SyncEngineJsonMessageHandler;
    QObject::connect(&handler, &Handler::syncStatusChanged, &controller, &NotifyController::syncStatusChanged);
    QObject::connect(&handler, &Handler::syncSourceStatusChanged, &controller,
                     &NotifyController::syncSourceStatusChanged);
    QObject::connect(&handler, &Handler::sourceChangesRecieved, &controller, &NotifyController::sourceChangesReceived);
    QObject::connect(&handler, &Handler::sourceItemStatusChanged, &controller,
                     &NotifyController::sourceItemStatusChanged);
    QObject::connect(&handler, &Handler::transportStatusChanged, &controller,
                     &NotifyController::transportStatusChanged);
    QObject::connect(&handler, &Handler::sourceItemExcluded, &controller, &NotifyController::sourceItemExcluded);
    QObject::connect(&handler, &Handler::historyEventReceived, &controller,
                     &NotifyController::historyEventReceivedMessage);
}
