#pragma once

#include "common/event/HistoryEvent.h"
#include "common/orvium/OVRequestStatus.h"

class EventSender;

namespace Corvane {
class OVSyncableItem;
}

namespace Sync {

// The history line of a folder action: the record's guid and path, marked as a folder, with
// the result the action's status gives.
void sendFolderHistoryEvent(EventSender &events, const Corvane::OVSyncableItem &record,
                            Corvane::OVRequestStatus status, Corvane::HistoryEvent::Operation operation);

} // namespace Sync
