#pragma once

#include "sync/propagation/RemoteFolderAction.h"

namespace Corvane {
class OVSyncableItem;
}

namespace Sync {

// A folder renamed or moved here is renamed or moved on the server, and the cached paths below
// it follow. With the disable flag the folder is then cached as disabled (status 13).
class UpdateRemoteFolderAction : public RemoteFolderAction
{
public:
    using RemoteFolderAction::RemoteFolderAction;

    Corvane::OVRequestStatus propagate(const ChangeSyncItem &change) const override;

    void sendHistoryEvent(const Corvane::OVSyncableItem &record, Corvane::OVRequestStatus status) const;
};

} // namespace Sync
