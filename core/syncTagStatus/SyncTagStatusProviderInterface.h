#pragma once

#include "core/syncTagStatus/SyncTagItemStatus.h"

#include <string>
#include <vector>

namespace Corvane {
class HistoryEvent;
}

// Answers the badge of any path and follows the progress of each refresh.
class SyncTagStatusProviderInterface
{
public:
    virtual ~SyncTagStatusProviderInterface() = default;

    virtual SyncTagItemStatus getItemSyncStatus(const std::string &path) const = 0;
    // Rebuilds everything from the item store.
    virtual void initCache() = 0;
    // The files the running refresh will create, modify or download again.
    virtual void startSync(const std::vector<std::string> &changes) = 0;
    virtual void itemTransfered(const Corvane::HistoryEvent &event) = 0;
    virtual void updateSharedItem(const std::string &path) = 0;
    virtual void syncEnded() = 0;
};
