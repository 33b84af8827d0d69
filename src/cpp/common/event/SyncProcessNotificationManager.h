#pragma once

#include "common/event/ExcludedItemInfo.h"
#include "common/event/HistoryEvent.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Corvane {

// Where a refresh reports its progress. The engine's implementation writes each call as one
// message to the tray application; calls may come from any thread. Every event but the transfer
// progress has an empty default, so a listener for transfers alone stays small.
class SyncProcessNotificationManager
{
public:
    virtual ~SyncProcessNotificationManager() = default;

    virtual void postSyncProcessNotification(int /*status*/) {}
    virtual void postSyncProcessSourceChangesNotification(const std::vector<std::string> & /*changes*/) {}
    virtual void postSyncProcessSourceStartNotification(const std::string & /*sourceName*/) {}
    virtual void postSyncProcessSourceEndNotification(const std::string & /*sourceName*/) {}
    virtual void postSyncSourceNotification(const std::string & /*sourceName*/, int64_t /*value*/, int /*type*/) {}
    virtual void postSyncItemNotification(const std::string & /*itemId*/, int /*type*/, const std::string & /*itemName*/) {}
    virtual void postSyncProcessSourceReconcileNotification(const std::string & /*sourceName*/, int64_t /*first*/,
                                                            int64_t /*second*/) {}
    virtual void postSyncProcessSourceGettingUpdatesNotification(const std::string & /*sourceName*/,
                                                                 int64_t /*processed*/, int64_t /*total*/) {}
    virtual void postSyncItemExcludedNotification(const ExcludedItemInfo & /*info*/) {}
    // Every item standing left out once a refresh is done, and the set's digest. When the tray
    // already holds this set (`trayHasThem`), only the digest and the count need to go.
    virtual void postItemsLeftOut(const std::vector<ExcludedItemInfo> & /*items*/, const std::string & /*digest*/,
                                  bool /*trayHasThem*/) {}
    // The set of `count` items of that digest stands as the tray holds it.
    virtual void postItemsLeftOutUnchanged(std::size_t /*count*/, const std::string & /*digest*/) {}
    virtual void postTransportInfo(int64_t dataSize, int eventType, const std::string &itemId,
                                   const std::string &itemName) = 0;
    virtual void postHistoryEvent(const HistoryEvent & /*event*/) {}
};

} // namespace Corvane
