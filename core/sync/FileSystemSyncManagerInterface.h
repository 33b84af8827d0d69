#pragma once

#include "core/sync/OVSyncStatus.h"

#include <memory>
#include <string>

namespace Corvane {

class SyncProcessNotificationManager;

// One two-way sync of the user's root folder, as the refresh runs it.
class FileSystemSyncManagerInterface
{
public:
    virtual ~FileSystemSyncManagerInterface() = default;

    virtual OVSyncStatus sync(const std::string &rootFolderPath) = 0;
    // Must be set before sync, which posts through it unchecked.
    virtual void setNotificationManager(std::shared_ptr<SyncProcessNotificationManager> manager) = 0;
    // Empties the item cache and the incoming-changes store, both tried in any case.
    virtual void cleanup() = 0;
    virtual std::string getName() const = 0;
    virtual bool isFirstSync() const = 0;
};

} // namespace Corvane
