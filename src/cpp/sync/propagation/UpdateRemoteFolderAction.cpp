#include "sync/propagation/UpdateRemoteFolderAction.h"

#include "common/orvium/OVMediaRequestManager.h"
#include "common/orvium/store/FileSystemStoreInterface.h"
#include "common/orvium/store/OVFolderItemInfo.h"
#include "common/utils/Obfuscator.h"
#include "sync/ChangeSyncItem.h"
#include "sync/FsStoreHelper.h"
#include "sync/SharedFolderHelper.h"
#include "sync/StoreItemsUtils.h"
#include "sync/propagation/FolderHistory.h"
#include "sync/propagation/RemoteFolderRules.h"

#include <easylogging++.h>

namespace Sync {

UpdateRemoteFolderAction::UpdateRemoteFolderAction(Corvane::FileSystemStoreInterface &store, EventSender &events,
                                                   const SharedFolderHelper &sharedFolders,
                                                   std::unique_ptr<Corvane::OVMediaRequestManager> requestManager,
                                                   bool disable)
    : m_store(store)
    , m_events(events)
    , m_sharedFolders(sharedFolders)
    , m_requestManager(std::move(requestManager))
    , m_disable(disable)
{
}

UpdateRemoteFolderAction::~UpdateRemoteFolderAction() = default;

Corvane::OVRequestStatus UpdateRemoteFolderAction::propagate(const ChangeSyncItem &change) const
{
    LOG(INFO) << "Updating remote folder: " << Obfuscator::filePath(change.getPath()) << "; GUID = " << change.getGuid();
    std::unique_ptr<Corvane::OVFolderItemInfo> record = StoreItemsUtils::createFolderCacheItemToUpload(change);
    if (!record)
        return Corvane::InvalidParam;
    record->setGuid(change.getGuid());
    record->setId(change.getCacheId());
    // A new record says "no link", which would make the cache forget the folder's share link.
    if (const Corvane::OVFolderItemInfo *cached = change.getCacheFolderStoreItem())
        record->setLinkId(cached->getLinkId());
    record->setParentFolderGuid(StoreItemsUtils::getParentGuid(change, m_store));
    if (record->getParentFolderGuid().empty()) {
        LOG(ERROR) << "Item " << Obfuscator::filePath(change.getPath()) << " with GUID: " << change.getGuid()
                   << " cannot be updated because parent GUID not set";
        return Corvane::InvalidParam;
    }
    if (!m_requestManager) {
        LOG(ERROR) << "propagate" << ": no request manager";
        return Corvane::InternalError;
    }
    std::string guid;
    uint64_t lastUpdate = 0;
    const Corvane::OVRequestStatus status = m_requestManager->saveFolder(record.get(), guid, lastUpdate);
    if (status == Corvane::Success) {
        RemoteFolderRules::applySaved(*record, guid, lastUpdate, m_disable, m_sharedFolders);
        m_store.updateFolder(record.get());
        const CacheSyncItem *cached = change.getCacheItem();
        const std::string cachedPath = cached ? cached->getPath() : std::string();
        LOG(INFO) << "Updating child path with: " << Obfuscator::filePath(cachedPath) << " --> "
                  << Obfuscator::filePath(cachedPath) << " " << Obfuscator::filePath(record->getLocalItemPath());
        if (!cachedPath.empty())
            FsStoreHelper(m_store).updateChildrenWithParentPath(cachedPath, change.getPath());
        sendHistoryEvent(*record, status);
    } else if (RemoteFolderRules::isFolderLimit(status)) {
        sendHistoryEvent(*record, status);
    }
    return status;
}

void UpdateRemoteFolderAction::sendHistoryEvent(const Corvane::OVSyncableItem &record,
                                                Corvane::OVRequestStatus status) const
{
    sendFolderHistoryEvent(m_events, record, status, Corvane::HistoryEvent::LocalUpdate);
}

void UpdateRemoteFolderAction::updateFolderPermissions(Corvane::OVFolderItemInfo &folder) const
{
    RemoteFolderRules::updateFolderPermissions(folder, m_sharedFolders);
}

} // namespace Sync
