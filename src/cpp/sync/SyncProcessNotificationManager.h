/*
 * Declares the reporting interface between a refresh and whoever displays its progress, so that
 * the sync code depends on no particular receiver. Reports cover the whole run, one source, one
 * item, transfers and history. Statuses and types travel as plain integers, so sender and receiver
 * must agree on their values.
 */
#pragma once

#include "common/event/HistoryEvent.h"
#include "common/orvium/store/ExcludedItemInfo.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Corvane {

// Where a refresh reports its progress. The engine's implementation writes each call as one
// message to the tray application; calls may come from any thread.
class SyncProcessNotificationManager
{
public:
    // Virtual, so that an implementation can be destroyed through a pointer to this interface.
    virtual ~SyncProcessNotificationManager() = default;

    virtual void postSyncProcessNotification(int status) = 0;
    virtual void postSyncProcessSourceChangesNotification(const std::vector<std::string> &changes) = 0;
    virtual void postSyncProcessSourceStartNotification(const std::string &sourceName) = 0;
    virtual void postSyncProcessSourceEndNotification(const std::string &sourceName) = 0;
    virtual void postSyncSourceNotification(const std::string &sourceName, int64_t value, int type) = 0;
    virtual void postSyncItemNotification(const std::string &itemId, int type, const std::string &itemName) = 0;
    virtual void postSyncProcessSourceReconcileNotification(const std::string &sourceName, int64_t first,
                                                            int64_t second) = 0;
    // Both counts have the same type, so swapped arguments would compile unnoticed: processed
    // comes first, then total.
    virtual void postSyncProcessSourceGettingUpdatesNotification(const std::string &sourceName, int64_t processed,
                                                                 int64_t total) = 0;
    virtual void postSyncItemExcludedNotification(const ExcludedItemInfo &info) = 0;
    virtual void postTransportInfo(int64_t dataSize, int eventType, const std::string &itemId,
                                   const std::string &itemName) = 0;
    virtual void postHistoryEvent(const HistoryEvent &event) = 0;
};

} // namespace Corvane
