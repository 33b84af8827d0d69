#include "sync/propagation/CreateLocalFolderAction.h"

#include "common/client/SyncEngineConfiguration.h"
#include "common/orvium/store/FileSystemStoreInterface.h"
#include "common/orvium/store/OVFolderItemInfo.h"
#include "common/utils/FileSystem.h"
#include "common/utils/Obfuscator.h"
#include "sync/ChangeSyncItem.h"
#include "sync/DiskPath.h"
#include "sync/IncomingItemsStoreInterface.h"
#include "sync/LocalScanner.h"
#include "sync/StoreItemsUtils.h"
#include "sync/SyncUtils.h"
#include "sync/propagation/FolderHistory.h"

#include <easylogging++.h>

#include <unistd.h>

#include <algorithm>
#include <vector>

namespace Sync {

namespace {
// Removes a folder that holds nothing but the metadata file its scan wrote; anything else in it
// keeps it (rmdir refuses a folder that is not empty, whatever arrives meanwhile).
void removeIfEmpty(const std::string &folder)
{
    const std::string metadata = SyncEngineConfiguration::getMetadataFilename();
    std::vector<std::string> names;
    if (!Corvane::FileSystem::readDir(folder, names)
        || std::any_of(names.begin(), names.end(), [&](const std::string &name) { return name != metadata; }))
        return;
    Corvane::FileSystem::unlinkFile(folder + "/" + metadata);
    if (::rmdir(folder.c_str()) != 0)
        LOG(WARNING) << "removeIfEmpty" << ": cannot remove " << Obfuscator::filePath(folder);
}
} // namespace

Corvane::OVRequestStatus CreateLocalFolderAction::propagate(const ChangeSyncItem &change) const
{
    LOG(INFO) << "Create folder locally: " << Obfuscator::filePath(change.getPath()) << " GUID = " << change.getGuid();
    // A folder fetched again where a folder stands is that folder, not a second one beside it.
    std::string destination = change.getPath();
    std::string onDisk = DiskPath::existing(destination);
    const bool folderHere = LocalTreeGuard::readEntry(onDisk).kind == LocalTreeGuard::Entry::Folder;
    if (change.getChangeType() != ReDownload || !folderHere) {
        destination = SyncUtils::checkAndGetItemDestinationPath(change, SyncUtils::takenInCache(m_store));
        onDisk = DiskPath::forNew(destination);
    }
    const bool madeNow = LocalTreeGuard::readEntry(onDisk).kind == LocalTreeGuard::Entry::Absent;
    std::unique_ptr<LocalSyncItem> local;
    if (m_guard.mayChange(onDisk, "propagate") && Corvane::FileSystem::createFolder(onDisk))
        local = LocalScanner::scanItem(destination);
    const RemoteSyncItem *remote = change.getRemoteItem();
    std::unique_ptr<Corvane::OVFolderItemInfo> record;
    if (local && local->isFolder() && remote)
        record = StoreItemsUtils::createFolderCacheItem(*local, *remote);
    if (!record) {
        LOG(ERROR) << "propagate" << "Cannot access newly created item at path :" << Obfuscator::filePath(destination);
        return Corvane::GenericError;
    }

    Corvane::OVRequestStatus result = Corvane::Success;
    if (destination != change.getPath()) {
        StoreItemsUtils::updateCacheItemStoredUnderAnotherName(*record, *local);
        result = Corvane::DownloadedFolderWasMoved;
    }
    bool recorded = false;
    if (change.getChangeType() == ReDownload) {
        record->setId(change.getCacheId());
        recorded = m_store.updateFolder(record.get());
    } else {
        recorded = m_store.addFolder(record.get());
    }
    // Without its record the folder would be sent up as a new one next time, and what is made
    // inside it would be recorded below a folder the cache does not know, so that a move of it
    // on the server would leave them behind. The folder made just now goes again while empty,
    // nothing below it is made in this refresh, and the incoming entry stays: the next refresh
    // makes it where the server has it by then.
    if (!recorded) {
        LOG(ERROR) << "propagate" << ": cannot record the folder in the cache: " << Obfuscator::filePath(destination);
        if (madeNow)
            removeIfEmpty(onDisk);
        return Corvane::GenericError;
    }
    m_incomingStore.removeItem(*remote);
    sendHistoryEvent(*record, result);
    return result;
}

void CreateLocalFolderAction::sendHistoryEvent(const Corvane::OVSyncableItem &record,
                                               Corvane::OVRequestStatus status) const
{
    sendFolderHistoryEvent(m_events, record, status, Corvane::HistoryEvent::LocalAdd);
}

} // namespace Sync
