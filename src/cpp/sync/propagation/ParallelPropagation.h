#pragma once

#include "common/orvium/OVRequestStatus.h"
#include "sync/propagation/ErrorItem.h"

#include <vector>

class EventSender;

namespace Corvane {
class AbstractSyncConfig;
}

namespace Sync {

class ChangeSyncItem;
class PropagateActionFactoryInterface;

// Runs the file transfers of one refresh one at a time, smallest first (downloads that move a
// file here before the others), polling the cancel request before each one.
class ParallelPropagation
{
public:
    ParallelPropagation(const PropagateActionFactoryInterface &factory, EventSender &events,
                        const Corvane::AbstractSyncConfig &config);

    // Success when every change was handled or a cancel request stopped the loop; otherwise
    // the status that ends the refresh. Other failures are appended to errors.
    Corvane::OVRequestStatus uploadFiles(std::vector<ChangeSyncItem *> changes, std::vector<ErrorItem> &errors) const;
    Corvane::OVRequestStatus downloadFiles(std::vector<ChangeSyncItem *> changes,
                                           std::vector<ErrorItem> &errors) const;

private:
    struct Words;
    static void sortBySize(std::vector<ChangeSyncItem *> &changes);
    Corvane::OVRequestStatus transferFiles(std::vector<ChangeSyncItem *> &changes, std::vector<ErrorItem> &errors,
                                           const Words &words) const;

    const PropagateActionFactoryInterface &m_factory;
    EventSender &m_events;
    const Corvane::AbstractSyncConfig &m_config;
};

} // namespace Sync
