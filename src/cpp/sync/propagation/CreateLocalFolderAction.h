#pragma once

#include "sync/propagation/LocalChangeAction.h"

#include <string>

namespace Corvane {
class OVSyncableItem;
} // namespace Corvane

namespace Sync {

// A folder new on the server, or one to fetch again, is created here; under a conflict name
// when something is in the way (status 60, the record then says 12).
class CreateLocalFolderAction : public LocalChangeAction
{
public:
    using LocalChangeAction::LocalChangeAction;

    Corvane::OVRequestStatus propagate(const ChangeSyncItem &change) const override;

    void sendHistoryEvent(const Corvane::OVSyncableItem &record, Corvane::OVRequestStatus status) const;
};

} // namespace Sync
