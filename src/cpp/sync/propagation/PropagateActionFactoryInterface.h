#pragma once

#include "sync/propagation/PropagateAction.h"

#include <memory>

namespace Sync {

class ChangeSyncItem;

// How the propagation driver and the transfer loops obtain the action for a change.
class PropagateActionFactoryInterface
{
public:
    virtual ~PropagateActionFactoryInterface() = default;

    // A new action owned by the caller; null when no action fits, and the change is skipped.
    virtual std::unique_ptr<PropagateAction> getPropagateAction(const ChangeSyncItem &change) const = 0;
};

} // namespace Sync
