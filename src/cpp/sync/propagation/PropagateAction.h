#pragma once

#include "common/event/ExcludedItemInfo.h"
#include "common/orvium/OVRequestStatus.h"

class EventSender;

namespace Sync {

class ChangeSyncItem;

// Carries out one change of the reconciled list. An action serves one change and is then
// destroyed by its caller.
class PropagateAction
{
public:
    virtual ~PropagateAction() = default;

    // Success, or the status of the failure.
    virtual Corvane::OVRequestStatus propagate(const ChangeSyncItem &change) const = 0;

protected:
    // The change's item is left out of this refresh for the reason: told with what else stands
    // left out once the refresh ends.
    static void noteLeftOut(EventSender &events, const ChangeSyncItem &change, Corvane::ExcludedItemReasonType reason);
};

} // namespace Sync
