/*
 * Builds one history event as a local and fires it only once the folder flag and the converted
 * result are set; a failed status is sent like a successful one.
 */
#include "sync/propagation/FolderHistory.h"

#include "common/event/EventSender.h"
#include "common/orvium/store/OVSyncableItem.h"
#include "sync/StoreItemsUtils.h"

namespace Sync {

void sendFolderHistoryEvent(EventSender &events, const Corvane::OVSyncableItem &record,
                            Corvane::OVRequestStatus status, Corvane::HistoryEvent::Operation operation)
{
    Corvane::HistoryEvent event(record.getGuid(), record.getLocalItemPath(), operation);
    event.setIsFolder();
    event.setResult(StoreItemsUtils::convertStatusToActivityResult(status, 1));
    events.fireHistoryEvent(event);
}

} // namespace Sync
