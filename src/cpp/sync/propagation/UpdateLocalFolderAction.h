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
    // Whether a folder below the path carries the id of its record: one moved under a name hidden
    // here with what it held, for which the folders above it were made there.
    bool holdsCarriedFolder(const std::string &path) const;
};

} // namespace Sync
