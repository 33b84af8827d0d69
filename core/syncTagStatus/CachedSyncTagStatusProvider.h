#pragma once

#include "common/orvium/store/EItemInfoStatus.h"
#include "core/syncTagStatus/SyncTagCache.h"
#include "core/syncTagStatus/SyncTagStatusProviderInterface.h"

#include <memory>
#include <string>

namespace Corvane {
class FileSystemStoreInterface;
}

namespace Sync {
class LocalScannerInterface;
}

// Badges from six lists of paths built from the item store at the end of each refresh and
// corrected item by item while a refresh runs, so a request never queries the store.
class CachedSyncTagStatusProvider : public SyncTagStatusProviderInterface
{
public:
    // The store is not owned; the scanner is used for its filters only. Does not fill the lists.
    CachedSyncTagStatusProvider(Corvane::FileSystemStoreInterface &store,
                                std::unique_ptr<Sync::LocalScannerInterface> scanner, const std::string &rootPath);
    ~CachedSyncTagStatusProvider() override;

    SyncTagItemStatus getItemSyncStatus(const std::string &path) const override;
    void initCache() override;
    void startSync(const std::vector<std::string> &changes) override;
    void itemTransfered(const Corvane::HistoryEvent &event) override;
    void updateSharedItem(const std::string &path) override;
    void syncEnded() override;

    SyncTagItemStatus getNotInCacheItemStatus(const std::string &path) const;
    SyncTagItemStatus convertToSyncTagItemStatus(Corvane::EItemInfoStatus status, bool shared) const;
    void removeItem(const std::string &path);

private:
    Corvane::FileSystemStoreInterface &m_store;
    std::unique_ptr<Sync::LocalScannerInterface> m_scanner;
    SyncTagCache m_errorItems;
    SyncTagCache m_scanningItems;
    SyncTagCache m_approvalItems;
    SyncTagCache m_changesItems;
    SyncTagCache m_sharedItems;
    SyncTagCache m_syncedItems;
    std::string m_rootPath;
};
