#pragma once

#include <cstdint>

namespace Corvane {

// The numbers the engine's notification channel carries besides the refresh status
// (SyncStatusEvent::Status) and the transfer events (TransferEventType). Engine and tray read
// them from here alone.

// "status" of a "REFRESH_SOURCE_STATUS" message.
enum SourceStatusCode : int32_t {
    SourceEnded = 0,
    SourceStarted = 1,
    SendingBegins = 2,
    SendingEnded = 3,
    ReceivingBegins = 4,
    ReceivingEnded = 5,
    ReconcileProgress = 6,
    GettingUpdatesProgress = 7,
};

// Event types of a sync source's own notifications.
enum SourceEventType : int32_t {
    SendTotalItems = 36,
    ReceiveTotalItems = 37,
    SendBegin = 48,
    SendEnd = 49,
    ReceiveBegin = 50,
    ReceiveEnd = 51,
    SendTotalSize = 67,
    ReceiveTotalSize = 68,
};

// Event types of one item's notifications ("SOURCE_ITEM_MODIFICATION").
enum ItemEventType : int32_t {
    LocalDeleteItemEvent = 53,
    RemoteDeleteItemEvent = 56,
    UploadStartedEvent = 80,
    UploadEndedEvent = 81,
    DownloadStartedEvent = 82,
    DownloadEndedEvent = 83,
};

} // namespace Corvane
