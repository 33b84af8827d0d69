/*
 * Prepares a folder's cache record with its parent's guid, passes it to saveFolder and lets the
 * returned status decide what is cached. Success and a folder limit both add the record and send a
 * history event; any other status leaves cache and history untouched.
 */
#include "sync/propagation/UploadFolderAction.h"

#include "common/orvium/store/FileSystemStoreInterface.h"
#include "common/orvium/store/OVFolderItemInfo.h"
#include "common/utils/Obfuscator.h"
#include "sync/ChangeSyncItem.h"
#include "sync/SharedFolderHelper.h"
#include "sync/StoreItemsUtils.h"
#include "sync/propagation/FolderHistory.h"
#include "sync/propagation/RemoteFolderRules.h"

#include <easylogging++.h>

namespace Sync {

Corvane::OVRequestStatus UploadFolderAction::propagate(const ChangeSyncItem &change) const
{
    LOG(INFO) << "Uploading folder: " << Obfuscator::filePath(change.getPath()) << "; GUID = " << change.getGuid();
    std::unique_ptr<Corvane::OVFolderItemInfo> record = StoreItemsUtils::createFolderCacheItemToUpload(change);
    if (!record)
        return Corvane::InvalidParam;
    record->setParentFolderGuid(StoreItemsUtils::getParentGuid(change, m_store));
    // Only a magic folder may go on without a parent guid; any other stops here, before saveFolder
    // is called.
    if (record->getParentFolderGuid().empty() && !record->isMagic()) {
        LOG(ERROR) << "Item " << Obfuscator::filePath(change.getPath()) << " with GUID: " << change.getGuid()
                   << " cannot be uploaded because parent GUID not set";
        return Corvane::InvalidParam;
    }
    const Corvane::OVRequestStatus status = saveFolder(*record);
    if (status == Corvane::Success) {
        m_store.addFolder(record.get());
        sendHistoryEvent(*record, status);
    } else if (RemoteFolderRules::isFolderLimit(status)) {
        // Kept without a guid, so that the next refresh tries again (status 8 comes back as RetryAdd).
        record->setStatus(Corvane::ItemOutOfBounds);
        m_store.addFolder(record.get());
        sendHistoryEvent(*record, status);
    }
    // A folder limit is still returned as such, although the folder was cached above.
    return status;
}

void UploadFolderAction::sendHistoryEvent(const Corvane::OVSyncableItem &record, Corvane::OVRequestStatus status) const
{
    // Success and folder limit share the RemoteAdd type; the status passed along tells them apart.
    sendFolderHistoryEvent(m_events, record, status, Corvane::HistoryEvent::RemoteAdd);
}

} // namespace Sync
