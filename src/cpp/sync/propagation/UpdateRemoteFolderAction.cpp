#include "sync/propagation/UpdateRemoteFolderAction.h"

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
    const Corvane::OVRequestStatus status = saveFolder(*record);
    if (status == Corvane::Success) {
        // The children's records first: cut off between the two, the folder's old record still
        // shows the move, and the next refresh makes it again; the other way round, the children
        // would keep paths where nothing is.
        // From where the record is now: the move of a folder holding this one, earlier in this
        // refresh, took this one's record and its children's along.
        const CacheSyncItem *cached = change.getCacheItem();
        const std::string cachedPath =
            FsStoreHelper(m_store).recordedPath(change.getGuid(), Dir, cached ? cached->getPath() : std::string());
        LOG(INFO) << "Updating child path with: " << Obfuscator::filePath(cachedPath) << " --> "
                  << Obfuscator::filePath(cachedPath) << " " << Obfuscator::filePath(record->getLocalItemPath());
        // Children left at their old paths under a record at the new one would never follow it:
        // their files were taken for parts of a folder move, and a server edit of one for a clash.
        // The folder's record keeps the old path instead, so the next refresh finds the move here
        // again and makes it once more (the server already has it). The failed write already ends
        // this refresh in an error; an error of the folder itself would fetch it again as a copy.
        if (!cachedPath.empty() && !FsStoreHelper(m_store).updateChildrenWithParentPath(cachedPath, change.getPath())) {
            LOG(ERROR) << "Children of folder GUID = " << change.getGuid()
                       << " not recorded at its new path; its move is recorded next refresh";
            return status;
        }
        m_store.updateFolder(record.get());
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

} // namespace Sync
