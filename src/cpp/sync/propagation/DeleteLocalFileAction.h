#pragma once

#include "sync/propagation/LocalChangeAction.h"

#include <string>

namespace Sync {

// A file deleted on the server is removed here, unless the user changed it since the scan or its
// content never reached the server: then it stays, and without its cache record the next
// refresh sends it up again as a new file.
// Never fails towards the driver.
class DeleteLocalFileAction : public LocalChangeAction
{
public:
    using LocalChangeAction::LocalChangeAction;

    Corvane::OVRequestStatus propagate(const ChangeSyncItem &change) const override;

    void sendSyncItemEvent(const ChangeSyncItem &change) const;
    void sendHistoryEvent(const ChangeSyncItem &change) const;

private:
    // Empty when the file is gone, else why it stays.
    std::string removeFile(const ChangeSyncItem &change, const std::string &where) const;
};

} // namespace Sync
