#pragma once

#include "common/orvium/OVRequestStatus.h"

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
};

} // namespace Sync
