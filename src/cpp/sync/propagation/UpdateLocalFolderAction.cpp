#include "sync/propagation/UpdateLocalFolderAction.h"

#include "common/orvium/store/FileSystemStoreInterface.h"
#include "common/orvium/store/OVFolderItemInfo.h"
#include "common/utils/FileSystem.h"
#include "common/utils/Obfuscator.h"
#include "sync/ChangeSyncItem.h"
#include "sync/DiskPath.h"
#include "sync/FsStoreHelper.h"
#include "sync/IncomingItemsStoreInterface.h"
#include "sync/LocalScanner.h"
#include "sync/StoreItemsUtils.h"
#include "sync/SyncItemUtils.h"
#include "sync/SyncUtils.h"
#include "sync/propagation/FolderHistory.h"

#include <easylogging++.h>

#include <cerrno>
#include <cstring>

namespace Sync {

namespace {
const Corvane::EItemInfoStatus kToDownload = Corvane::ItemToDownload;
const Corvane::EItemInfoStatus kInvalidName = Corvane::ItemInvalidName;

bool isFolder(const std::unique_ptr<LocalSyncItem> &item)
{
    return item && item->isFolder();
}
} // namespace

Corvane::OVRequestStatus UpdateLocalFolderAction::propagate(const ChangeSyncItem &change) const
{
    LOG(INFO) << "Updating local folder: " << Obfuscator::filePath(change.getPath()) << "; GUID = " << change.getGuid();
    const CacheSyncItem *cached = change.getCacheItem();
    const Corvane::EItemInfoStatus cachedStatus = cached ? cached->getStatus() : Corvane::ItemStatusNone;
    std::string destination = change.getPath();
    if (!m_guard.mayChange(destination, "propagate"))
        return Corvane::GenericError;
    bool childrenMoved = true;

    if (SyncItemUtils::isRemotelyMoved(change)) {
        const std::string source =
            FsStoreHelper(m_store).recordedPath(change.getGuid(), Dir, cached ? cached->getPath() : std::string());
        const std::string sourceOnDisk = DiskPath::existing(source);
        LocalTreeGuard::Entry sourceEntry = LocalTreeGuard::readEntry(sourceOnDisk);
        // Under a name hidden here the scan never looks: a folder standing there is this record's
        // only if it carries the record's id (one moved there with what it holds), or was made
        // there to hold such a folder below it; any other is the user's own, never moved nor sent,
        // and this one is made at its new place.
        const bool usersOwn = cachedStatus == Corvane::ItemExcluded
                              && sourceEntry.kind == LocalTreeGuard::Entry::Folder
                              && !LocalTreeGuard::carriesFolderId(sourceOnDisk, cached->getLuid())
                              && !holdsCarriedFolder(source);
        if (usersOwn) {
            LOG(INFO) << "Folder at " << Obfuscator::filePath(source) << " is not this one, left where it is";
            sourceEntry = LocalTreeGuard::Entry();
        }
        // A link in the folder's place is the user's, not the folder: moved, it would carry the
        // folder's record, and what is written into the folder would land where it leads. Made
        // there since the scan, it is left as the reconcile leaves one it sees: no error for the
        // rest of the refresh, the server's change kept for the next one, which tells it left out.
        if (sourceEntry.kind == LocalTreeGuard::Entry::Link) {
            LOG(WARNING) << "propagate" << ": a link stands in the folder's place, not moved; the server's change "
                         << "waits for the next refresh: " << Obfuscator::filePath(source);
            return Corvane::Success;
        }
        // Nothing left to move, and a folder no record names stands where the server put this
        // one: it is this folder, placed by an earlier refresh whose record was never written.
        // So is the one its record names there already (a move of the folder above took it
        // there earlier in this refresh): moved aside, it would stand beside itself.
        const bool recordThere = source == change.getPath() && sourceEntry.kind == LocalTreeGuard::Entry::Folder;
        const bool alreadyThere = recordThere
                                  || (sourceEntry.kind == LocalTreeGuard::Entry::Absent
                                      && LocalTreeGuard::readEntry(DiskPath::existing(change.getPath())).kind
                                             == LocalTreeGuard::Entry::Folder
                                      && !m_store.getFolderByPath(change.getPath())
                                      && !knownAsAnotherFolder(change.getPath(), change.getGuid()));
        destination = alreadyThere ? change.getPath()
                                   : SyncUtils::checkAndGetItemDestinationPath(change, SyncUtils::takenInCache(m_store));
        const std::string destinationOnDisk =
            alreadyThere ? DiskPath::existing(destination) : DiskPath::forNew(destination);
        // A folder left out for a path longer than the system opens, its own or one above it, was
        // never made here: no path reaches its place, so nothing of ours stands there to move;
        // nor does the user's own folder at a hidden name.
        const bool neverMade = usersOwn
                               || (cachedStatus == kInvalidName
                                   && sourceEntry.kind == LocalTreeGuard::Entry::Unreadable
                                   && sourceEntry.error == ENAMETOOLONG);
        bool madeAnew = false;
        if ((!neverMade && !m_guard.mayChange(sourceOnDisk, "propagate"))
            || !m_guard.mayChange(destinationOnDisk, "propagate"))
            return Corvane::GenericError;
        if (alreadyThere) {
            LOG(INFO) << "Folder already at " << Obfuscator::filePath(destination) << ": taken as the moved one";
        } else if (neverMade || !Corvane::FileSystem::renameFile(sourceOnDisk, destinationOnDisk)) {
            const int error = errno;
            if (!neverMade && LocalTreeGuard::readEntry(sourceOnDisk).kind != LocalTreeGuard::Entry::Absent) {
                LOG(ERROR) << "Cannot move folder, try next time: " << Obfuscator::filePath(source) << ": "
                           << std::strerror(error);
                return Corvane::Success;
            }
            // A folder left out here (its name or path did not fit, or was not valid, or was one
            // this side hides) was never made, or left this side.
            if (cachedStatus == kInvalidName || cachedStatus == Corvane::ItemExcluded)
                LOG(INFO) << "Folder left out here until now, made at its new place";
            else
                LOG(ERROR) << "Create folder, move source not found";
            Corvane::FileSystem::createFolder(destinationOnDisk);
            madeAnew = true;
        }
        const FsStoreHelper helper(m_store);
        // One that left this side under a hidden name took what it held along: made anew, it is
        // empty, and what it holds is still to fetch, whatever failed this refresh.
        if (cachedStatus == kInvalidName || (cachedStatus == Corvane::ItemExcluded && madeAnew)) {
            LOG(INFO) << "Folder left out here until now: what it holds is fetched at its new place";
            childrenMoved = helper.updateChildrenWithParentPathAndStatus(source, destination, kToDownload);
        } else {
            childrenMoved = helper.updateChildrenWithParentPath(source, destination);
        }
        // Children left at their old paths under a record at the new one would never follow it:
        // their files were taken for parts of a folder moved here, and a server edit of one for a
        // clash. Left unrecorded, as when the folder's own write fails, the server's move stays
        // incoming, and the next refresh meets the folder moved on both sides and records it then.
        if (!childrenMoved)
            LOG(ERROR) << "Children of folder GUID = " << change.getGuid()
                       << " not recorded at its new path; its move is recorded next refresh";
    }

    // Nothing in its place: a folder still to come, or one deleted here that the server changed
    // (the server's change wins over the deletion), is made anew, as a moved one whose source is
    // gone is above. Left out, the refresh would end in an error and fetch it at the next one.
    std::unique_ptr<LocalSyncItem> local = LocalScanner::scanItem(destination);
    if (!isFolder(local)
        && LocalTreeGuard::readEntry(DiskPath::existing(destination)).kind == LocalTreeGuard::Entry::Absent) {
        Corvane::FileSystem::createFolder(DiskPath::forNew(destination));
        LOG(WARNING) << "no local item where foundl try to create one";
        local = LocalScanner::scanItem(destination);
    }
    const RemoteSyncItem *remote = change.getRemoteItem();
    std::unique_ptr<Corvane::OVFolderItemInfo> record;
    if (isFolder(local) && remote)
        record = StoreItemsUtils::createFolderCacheItem(*local, *remote);
    if (!record) {
        LOG(ERROR) << "Cannot access local folder: " << Obfuscator::filePath(destination);
        return Corvane::GenericError;
    }
    record->setId(change.getCacheId());
    Corvane::OVRequestStatus result = Corvane::Success;
    if (destination != change.getPath()) {
        StoreItemsUtils::updateCacheItemStoredUnderAnotherName(*record, *local);
        result = Corvane::DownloadedFolderWasMoved;
    }
    // Unrecorded, the server's change stays incoming and is made again next refresh.
    if (childrenMoved && m_store.updateFolder(record.get()))
        m_incomingStore.removeItem(*remote);
    sendHistoryEvent(*record, result);
    return result;
}

bool UpdateLocalFolderAction::knownAsAnotherFolder(const std::string &path, const std::string &guid) const
{
    // A folder moved there here, by a change of this refresh not yet recorded, is the one whose
    // record knows its disk id; taken for this one, the two would share a path and a record.
    const std::unique_ptr<LocalSyncItem> there = LocalScanner::scanItem(path);
    const std::string luid = there ? there->getLuid() : std::string();
    if (luid.empty())
        return false;
    const Corvane::CacheItemsList folders = m_store.getAllFolders();
    for (const Corvane::OVStoreEntry *entry : folders) {
        const auto *folder = dynamic_cast<const Corvane::OVSyncableItem *>(entry);
        if (folder && folder->getGuid() != guid && folder->getLuid() == luid)
            return true;
    }
    return false;
}

bool UpdateLocalFolderAction::holdsCarriedFolder(const std::string &path) const
{
    const std::string prefix = path + "/";
    bool found = false;
    m_store.visitFoldersWithStatus(
        {Corvane::ItemExcluded, kToDownload}, [&](std::unique_ptr<Corvane::OVStoreEntry> entry) {
            const auto *folder = dynamic_cast<const Corvane::OVSyncableItem *>(entry.get());
            if (found || !folder || folder->getLocalItemPath().compare(0, prefix.size(), prefix) != 0)
                return;
            found = LocalTreeGuard::carriesFolderId(DiskPath::existing(folder->getLocalItemPath()), folder->getLuid());
        });
    return found;
}

void UpdateLocalFolderAction::sendHistoryEvent(const Corvane::OVSyncableItem &record,
                                               Corvane::OVRequestStatus status) const
{
    sendFolderHistoryEvent(m_events, record, status, Corvane::HistoryEvent::LocalUpdate);
}

} // namespace Sync
