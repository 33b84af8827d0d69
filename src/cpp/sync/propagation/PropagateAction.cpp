#include "sync/propagation/PropagateAction.h"

#include "common/event/EventSender.h"
#include "sync/ChangeSyncItem.h"
#include "sync/LocalSyncItem.h"

namespace Sync {

void PropagateAction::noteLeftOut(EventSender &events, const ChangeSyncItem &change,
                                  Corvane::ExcludedItemReasonType reason)
{
    Corvane::ExcludedItemInfo info;
    info.itemName = change.getName();
    info.path = change.getPath();
    // The same id as the scan's report gives the item: its luid here, else the server's id.
    if (const LocalSyncItem *local = change.getLocalSyncItem())
        info.itemId = local->getLuid();
    if (info.itemId.empty())
        info.itemId = change.getGuid();
    if (info.itemId.empty())
        info.itemId = change.getPath();
    info.isFolder = change.isFolder();
    info.activityType = change.getChangeType() == Created ? Corvane::ExcludedAdd : Corvane::ExcludedModify;
    info.reason = reason;
    events.noteItemLeftOut(info);
}

} // namespace Sync
