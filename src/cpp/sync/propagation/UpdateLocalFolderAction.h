#pragma once

#include "sync/propagation/LocalChangeAction.h"

#include <string>

namespace Corvane {
class OVSyncableItem;
} // namespace Corvane

namespace Sync {

// A folder renamed or moved on the server is renamed or moved here, and the cached paths below
// it follow.
class UpdateLocalFolderAction : public LocalChangeAction
{
public:
    using LocalChangeAction::LocalChangeAction;

    Corvane::OVRequestStatus propagate(const ChangeSyncItem &change) const override;

    void sendHistoryEvent(const Corvane::OVSyncableItem &record, Corvane::OVRequestStatus status) const;

private:
    // Whether the folder at the path is, by its disk id, one that another record names.
    bool knownAsAnotherFolder(const std::string &path, const std::string &guid) const;
};

} // namespace Sync
