#pragma once

#include "sync/propagation/RemoteFolderAction.h"

namespace Corvane {
class OVSyncableItem;
}

namespace Sync {

// A folder new here is created on the server; with the disable flag (created inside a folder
// selective sync switched off) it is then cached as disabled (status 13).
class UploadFolderAction : public RemoteFolderAction
{
public:
    using RemoteFolderAction::RemoteFolderAction;

    Corvane::OVRequestStatus propagate(const ChangeSyncItem &change) const override;

    void sendHistoryEvent(const Corvane::OVSyncableItem &record, Corvane::OVRequestStatus status) const;
};

} // namespace Sync
