#pragma once

#include "core/selectiveSync/SelectiveSyncDataHandler.h"

#include <mutex>

namespace Corvane {
class OVStoreInterface;
}

// Selective sync over the folder-items store: the choice lives in each folder record's status.
class FoldersStoreDataHandler : public SelectiveSyncDataHandler
{
public:
    // The store stays the caller's and must outlive the handler; it may be null.
    explicit FoldersStoreDataHandler(Corvane::OVStoreInterface *store);
    ~FoldersStoreDataHandler() override;

    bool getItems(std::vector<SelectiveSyncItemInfo> &items, bool includeRoot) override;
    bool updateItems(const std::vector<SelectiveSyncItemInfo> &items, bool force) override;

private:
    Corvane::OVStoreInterface *m_store;
    std::mutex m_mutex;
};
