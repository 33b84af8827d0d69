/*
 * Copies the server's upload status, dates and item URL for one file into a clone of its cached
 * record, and writes the clone to the store. The server's item leaves the incoming store only
 * after that write succeeded, so a failed write keeps it there. Once both records are found, a
 * history event goes out whatever the store answered.
 */
#include "sync/propagation/UpdateCacheUploadStatusAction.h"

#include "common/event/EventSender.h"
#include "common/event/HistoryEvent.h"
#include "common/orvium/store/FileSystemStoreInterface.h"
#include "common/orvium/store/OVSyncItemInfo.h"
#include "common/utils/Obfuscator.h"
#include "sync/ChangeSyncItem.h"
#include "sync/IncomingItemsStoreInterface.h"
#include "sync/StoreItemsUtils.h"

#include <easylogging++.h>

#include <memory>

namespace Sync {

UpdateCacheUploadStatusAction::UpdateCacheUploadStatusAction(Corvane::FileSystemStoreInterface &store,
                                                             EventSender &events,
                                                             IncomingItemsStoreInterface &incomingStore)
    : m_store(store)
    , m_events(events)
    , m_incomingStore(incomingStore)
{
}

Corvane::OVRequestStatus UpdateCacheUploadStatusAction::propagate(const ChangeSyncItem &change) const
{
    const Corvane::OVSyncItemInfo *cachedRecord = change.isFile() ? change.getCacheFileStoreItem() : nullptr;
    const Corvane::OVSyncItemInfo *remoteRecord = change.isFile() ? change.getRemoteFileStoreItem() : nullptr;
    // A folder gets null for both records above, so it ends here like a file that lacks one side:
    // nothing is written and no event is sent.
    if (!cachedRecord || !remoteRecord) {
        LOG(ERROR) << "propagate" << ": no cached or server record for " << Obfuscator::filePath(change.getPath());
        return Corvane::Success;
    }
    // The change gives its record as const, so the new values go into a clone owned here; what is
    // not set below stays as cached.
    std::unique_ptr<Corvane::OVSyncItemInfo> cached(cachedRecord->clone());
    const Corvane::UploadStatus uploadStatus = remoteRecord->getUploadStatus();
    cached->setUploadStatus(uploadStatus);
    cached->setServerModificationDate(remoteRecord->getServerModificationDate());
    cached->setServerLastUpdate(remoteRecord->getServerLastUpdate());
    cached->setRemoteItemUrl(remoteRecord->getRemoteItemUrl());
    LOG(INFO) << "Item: " << Obfuscator::filePath(change.getName()) << " (guid: " << change.getGuid()
              << ") upload status changed to " << int(uploadStatus);
    const RemoteSyncItem *remote = change.getRemoteItem();
    // The write comes first in the test, so it is made even without a remote item; only the
    // removal needs both.
    if (m_store.updateFile(cached.get()) && remote)
        m_incomingStore.removeItem(*remote);
    sendHistoryEvent(change, uploadStatus);
    return Corvane::Success;
}

void UpdateCacheUploadStatusAction::sendHistoryEvent(const ChangeSyncItem &change,
                                                     Corvane::UploadStatus uploadStatus) const
{
    Corvane::HistoryEvent event(change.getGuid(), change.getPath(), Corvane::HistoryEvent::RemoteAdd);
    // The first argument is a constant, so the reported result varies with the upload status
    // alone.
    event.setResult(StoreItemsUtils::convertStatusToActivityResult(Corvane::Success, uploadStatus));
    m_events.fireHistoryEvent(event);
}

} // namespace Sync
