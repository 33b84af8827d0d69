#pragma once

#include "common/event/HistoryEvent.h"
#include "common/orvium/OVRequestStatus.h"

#include <memory>
#include <vector>

namespace Corvane {

class FileSystemStoreInterface;
class OVMediaRequestManager;
class OVSyncItemInfo;

// Asks the server how its check of each uploaded file ended (virus scan, content checks),
// writes the verdicts into the item cache and turns each new verdict into a history event.
class ValidationStatusHandler
{
public:
    // The store is not owned.
    ValidationStatusHandler(FileSystemStoreInterface &store, std::unique_ptr<OVMediaRequestManager> requestManager);
    ~ValidationStatusHandler();
    ValidationStatusHandler(const ValidationStatusHandler &) = delete;
    ValidationStatusHandler &operator=(const ValidationStatusHandler &) = delete;

    // One pass over the files awaiting their check. The events are emptied first, then hold one
    // event per file whose upload status changed; on a failed request nothing is written.
    OVRequestStatus update(std::vector<HistoryEvent> &events);
    bool hasItemsToCheck() const;
    HistoryEvent createValidationHistoryEvent(const OVSyncItemInfo &file) const;

private:
    FileSystemStoreInterface &m_store;
    std::unique_ptr<OVMediaRequestManager> m_requestManager;
};

} // namespace Corvane
