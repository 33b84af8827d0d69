#include "sync/propagation/SelectiveSyncCacheUpdateAction.h"

#include "common/orvium/store/FileSystemStoreInterface.h"
#include "common/orvium/store/OVSyncItemInfo.h"
#include "common/utils/FileSystem.h"
#include "common/utils/FileSystemOS.h"
#include "common/utils/Obfuscator.h"
#include "common/utils/PathUtils.h"
#include "sync/ChangeSyncItem.h"
#include "sync/DiskPath.h"
#include "sync/FsStoreHelper.h"
#include "sync/IncomingItemsStoreInterface.h"
#include "sync/LocalSyncItem.h"
#include "sync/StoreItemsUtils.h"
#include "sync/SyncExcludedConfiguration.h"
#include "sync/filters/ExcludedFilter.h"
#include "sync/filters/FileTypeFilter.h"
#include "sync/propagation/DeleteLocalFolderAction.h"

#include <easylogging++.h>

namespace Sync {

// What the scan of this side never takes in, whatever is done to it: names hidden here, empty
// files and files of the types left out.
struct SelectiveSyncCacheUpdateAction::NeverScanned
{
    ExcludedFilter files{File, SyncExcludedConfiguration::getExcludedFiles()};
    ExcludedFilter folders{Dir, SyncExcludedConfiguration::getExcludedDirs()};
    FileTypeFilter types{SyncExcludedConfiguration::getExcludedFileTypes()};
};

SelectiveSyncCacheUpdateAction::SelectiveSyncCacheUpdateAction(Corvane::FileSystemStoreInterface &store,
                                                               IncomingItemsStoreInterface &incomingStore,
                                                               const std::string &rootFolder)
    : m_store(store)
    , m_incomingStore(incomingStore)
    , m_guard(rootFolder)
{
}

std::unique_ptr<Corvane::OVSyncableItem> SelectiveSyncCacheUpdateAction::getStoreItem(const ChangeSyncItem &change) const
{
    if (change.getChangeDesc().location == Remote) {
        const Corvane::OVSyncableItem *remote = change.getRemoteStoreItem();
        std::unique_ptr<Corvane::OVSyncableItem> record(remote ? remote->clone() : nullptr);
        // Placed elsewhere than the server's path says (a folder above it moved here, say): the
        // record names where it is to be.
        if (record && change.hasNewPath())
            record->setLocalItemPath(change.getPath());
        return record;
    }
    if (change.isFolder())
        return StoreItemsUtils::createFolderCacheItemToUpload(change);
    return StoreItemsUtils::createFileCacheItemToUpload(change);
}

Corvane::OVRequestStatus SelectiveSyncCacheUpdateAction::propagate(const ChangeSyncItem &change) const
{
    // A folder that could not move keeps its incoming entry, so the next refresh tries again;
    // without it the server's move would be forgotten. So does a change the cache could not
    // record, and the refresh ends with an error.
    bool stored = true;
    if (!update(change, stored))
        return Corvane::Success;
    if (!stored) {
        LOG(ERROR) << "propagate" << ": cannot record " << Obfuscator::filePath(change.getPath())
                   << " in the cache; GUID = " << change.getGuid();
        return Corvane::GenericError;
    }
    if (const RemoteSyncItem *remote = change.getRemoteItem())
        m_incomingStore.removeItem(*remote);
    return Corvane::Success;
}

bool SelectiveSyncCacheUpdateAction::update(const ChangeSyncItem &change, bool &stored) const
{
    const FsStoreHelper helper(m_store);
    switch (change.getChangeType()) {
    case Created: {
        if (heldByAnotherItem(change)) {
            // One that waits to come down (a link holds its path) stays in the incoming store
            // until the path is free for its record; dropped, it would never come down.
            return change.getItemStatus() != Corvane::ItemToDownload;
        }
        std::unique_ptr<Corvane::OVSyncableItem> record = getStoreItem(change);
        if (!record)
            break;
        record->setStatus(change.getItemStatus());
        stored = helper.addItem(change.getType(), record.get());
        break;
    }
    case Modified: {
        std::string recordPath;
        if (rewrittenMeanwhile(change, recordPath))
            break;
        std::unique_ptr<Corvane::OVSyncableItem> record = getStoreItem(change);
        if (!record)
            break;
        record->setId(change.getCacheId());
        record->setStatus(change.getItemStatus());
        const CacheSyncItem *cached = change.getCacheItem();
        std::string cachedPath = cached ? cached->getPath() : std::string();
        const std::string newPath = change.getPath();
        if (change.isFolder()) {
            // A folder moved here above it earlier in this refresh took its record and those
            // below it along: they are found where they are now, not where the refresh began.
            const auto now = cached ? m_store.getFolderItemByGuid(change.getGuid()) : nullptr;
            if (now && now->getId() == change.getCacheId())
                cachedPath = now->getLocalItemPath();
            // A link standing in the folder's place is not the folder: it is never moved.
            // Under a name hidden here the scan never looks: a folder standing there is this
            // record's only if it carries the record's id (one moved there with what it holds);
            // any other is the user's own, never moved nor sent.
            const bool onDisk = !cachedPath.empty() && m_guard.hasNoLinkAbove(cachedPath)
                                && LocalTreeGuard::readEntry(DiskPath::existing(cachedPath)).kind
                                       == LocalTreeGuard::Entry::Folder
                                && (cached->getStatus() != Corvane::ItemExcluded
                                    || LocalTreeGuard::carriesFolderId(DiskPath::existing(cachedPath),
                                                                       cached->getLuid()));
            // Only a folder that stood here leaves: one left out before never did.
            if (onDisk && leavesHere(change) && cached->getStatus() != Corvane::ItemInvalidName
                && cached->getStatus() != Corvane::ItemExcluded) {
                // Under a name hidden here the folder can stand: one holding what can never go
                // up (a link, a file that cannot be read, one the scan leaves out: an empty file,
                // a name hidden here) moves there with it, untouched, as removed it would take
                // them along. Not while a change made here is unsent.
                const Held held = change.getItemStatus() == Corvane::ItemExcluded
                                      ? whatIsHeld(cachedPath, DiskPath::existing(cachedPath), NeverScanned())
                                      : Held::Nothing;
                if (held == Held::Unsent) {
                    LOG(WARNING) << "propagate" << ": folder " << Obfuscator::filePath(cachedPath)
                                 << " renamed by the server under a name hidden here stays until what changed here "
                                    "is sent";
                    return false;
                }
                if (held == Held::Nothing)
                    return leaveHere(*record, cachedPath, newPath, stored);
                LOG(INFO) << "Folder " << Obfuscator::filePath(cachedPath)
                          << " holds a link, an unreadable item or one the scan leaves out: moved here under the "
                             "hidden name with it";
            }
            // The folder moves first: were the cache to move while the folder stays, the next
            // refresh would take everything in it as deleted here and delete it on the server.
            if (onDisk && !moveFolder(cachedPath, newPath))
                return false;
            // Moved here, it is still this record's folder: its id says so when it shows again.
            if (onDisk && record->getLuid().empty())
                record->setLuid(cached->getLuid());
            stored = helper.updateItem(change.getType(), record.get());
            if (onDisk)
                stored = helper.updateChildrenWithParentPath(cachedPath, newPath) && stored;
            else
                stored = helper.updateChildrenNotHere(cachedPath, newPath, record->getStatus()) && stored;
        } else {
            stored = helper.updateItem(change.getType(), record.get());
            // The old copy goes only once the record names the new place, from where the record
            // was: a folder moved above it this refresh took it there.
            if (stored && change.getChangeDesc().location == Remote) {
                const bool carried = !recordPath.empty() && recordPath != change.getPath();
                removeOldCopy(change, carried ? recordPath : cached ? cached->getPath() : std::string());
            }
        }
        break;
    }
    case Deleted: {
        Corvane::OVSyncableItem record;
        record.setId(change.getCacheId());
        // A record already gone is no failure; one that stays is seen again next refresh.
        helper.removeItem(change.getType(), &record);
        break;
    }
    default:
        break;
    }
    return true;
}

bool SelectiveSyncCacheUpdateAction::heldByAnotherItem(const ChangeSyncItem &change) const
{
    // A server file left out here gets no record at a path another item's record holds (a file
    // sent from here this refresh under that name, say): of two records at one path the cache
    // shows only one, and the hidden one, once it shows again, would take that place's file for
    // this server file's new version.
    if (change.getChangeDesc().location != Remote || !change.isFile())
        return false;
    const std::unique_ptr<Corvane::OVSyncItemInfo> holder = m_store.getFileByPath(change.getPath());
    if (!holder || holder->getGuid().empty() || holder->getGuid() == change.getGuid())
        return false;
    LOG(INFO) << "Server file GUID: " << change.getGuid() << " left out here is not recorded at "
              << Obfuscator::filePath(change.getPath()) << ", which GUID: " << holder->getGuid() << " holds";
    return true;
}

bool SelectiveSyncCacheUpdateAction::rewrittenMeanwhile(const ChangeSyncItem &change, std::string &recordPath) const
{
    // The local side's own change of this file was sent earlier in this refresh and rewrote its
    // record: the server's state fetched before that is outdated, and written over the record it
    // would move it back to the old place.
    const CacheSyncItem *cached = change.getCacheItem();
    const Corvane::OVSyncItemInfo *seen = change.getCacheFileStoreItem();
    if (change.getChangeDesc().location != Remote || !change.isFile() || !cached || !seen)
        return false;
    const std::unique_ptr<Corvane::OVSyncItemInfo> now = m_store.getFileItemById(change.getCacheId());
    if (!now)
        return false;
    // A folder moved this refresh, here or by the server, takes its files' records along under
    // the names they had, whatever the server did to the file itself meanwhile (renamed it,
    // moved it out of the folder first): that change is still to be taken.
    const std::string path = now->getLocalItemPath();
    recordPath = path;
    const std::string cachedPath = cached->getPath();
    const std::string ownName = cachedPath.substr(PathUtils::getParentPath(cachedPath).size());
    const bool carried = path == PathUtils::getParentPath(change.getPath()) + ownName;
    // So does a move further up, to where the server has it or not (a folder between them leaves
    // this side this refresh): the record still in its own folder under its own name went along.
    const auto inItsFolder = [&]() {
        const std::string parentGuid = cached->getParentGuid();
        const auto folder = parentGuid.empty() ? nullptr : m_store.getFolderItemByGuid(parentGuid);
        return folder && path == folder->getLocalItemPath() + ownName;
    };
    const bool moved = path != cachedPath && path != change.getPath() && !carried && !inItsFolder();
    // A folder above it taken along where it is not here (behind a link, say) drops the tag of
    // the copy here and nothing else: no change of this side was sent, and without the server's
    // version the record would ask for one the server no longer has, for good.
    const bool copyDropped = now->getLocalItemETag().empty() && !seen->getLocalItemETag().empty();
    if (!moved && now->getRemoteItemETag() == seen->getRemoteItemETag()
        && (now->getLocalItemETag() == seen->getLocalItemETag() || copyDropped))
        return false;
    LOG(INFO) << "Server change of GUID: " << change.getGuid() << " left out here; its record was rewritten by "
              << "this refresh, kept as it is: " << Obfuscator::filePath(now->getLocalItemPath());
    return true;
}

bool SelectiveSyncCacheUpdateAction::leavesHere(const ChangeSyncItem &change)
{
    const CacheSyncItem *cached = change.getCacheItem();
    // A server folder is recorded as excluded only for a name this side hides: moved there
    // here, it would be hidden from the scan with its records still in sync.
    const Corvane::EItemInfoStatus status = change.getItemStatus();
    return change.isCacheOnlyUpdate() && change.isFolder()
           && change.getChangeDesc() == ChangeDescription{Modified, Remote}
           && (status == Corvane::ItemInvalidName || status == Corvane::ItemExcluded) && cached
           && cached->getPath() != change.getPath();
}

bool SelectiveSyncCacheUpdateAction::leaveHere(Corvane::OVSyncableItem &record, const std::string &oldPath,
                                               const std::string &newPath, bool &stored) const
{
    const std::string onDisk = DiskPath::existing(oldPath);
    if (!m_guard.mayChange(onDisk, "propagate"))
        return false;
    // Changes made here that did not reach the server keep it where it is, for the next refresh.
    const std::string kept = DeleteLocalFolderAction::findKeptEntry(m_store, oldPath, onDisk);
    if (!kept.empty()) {
        LOG(WARNING) << "propagate" << ": folder " << Obfuscator::filePath(oldPath)
                     << " moved by the server where it cannot be placed here stays until what changed here is sent: "
                     << Obfuscator::filePath(kept);
        return false;
    }
    // The records go first, what is below before the folder's own: a copy left here by a removal
    // that failed is then met as new and sent, never read as deleted here. None keeps the tag of a
    // copy here: once the folder shows again, a file not fetched yet would be read as deleted here.
    const FsStoreHelper helper(m_store);
    stored = helper.updateChildrenNotHere(oldPath, newPath, record.getStatus()) && helper.updateItem(Dir, &record);
    if (!stored)
        return true;
    LOG(INFO) << "Folder " << Obfuscator::filePath(oldPath) << " moved by the server to "
              << Obfuscator::filePath(newPath) << ", which cannot be placed here: left out with it, removed here";
    if (!Corvane::FileSystem::removeDir(onDisk))
        LOG(WARNING) << "propagate" << ": folder left out not removed here: " << Obfuscator::filePath(oldPath);
    return true;
}

bool SelectiveSyncCacheUpdateAction::leftOutByTheScan(const std::string &name, const LocalTreeGuard::Entry &entry,
                                                      const NeverScanned &neverScanned)
{
    if (entry.kind == LocalTreeGuard::Entry::Folder)
        return neverScanned.folders.leavesOutName(name);
    if (entry.kind != LocalTreeGuard::Entry::File)
        return false;
    if (entry.size == 0 || neverScanned.files.leavesOutName(name))
        return true;
    LocalSyncItem file(File);
    file.setName(name);
    return neverScanned.types.filterItem(file);
}

SelectiveSyncCacheUpdateAction::Held SelectiveSyncCacheUpdateAction::whatIsHeld(const std::string &path,
                                                                                const std::string &diskPath,
                                                                                const NeverScanned &neverScanned) const
{
    std::vector<std::string> names;
    if (!Corvane::FileSystemOS::listFolder(diskPath, names))
        return Held::NeverSent;
    Held held = Held::Nothing;
    for (const std::string &diskName : names) {
        const std::string name = Corvane::FileSystem::normalizeFileName(diskName);
        const std::string childPath = path + "/" + name;
        const std::string childDiskPath = diskPath + "/" + diskName;
        const LocalTreeGuard::Entry entry = LocalTreeGuard::readEntry(childDiskPath);
        Held child = Held::NeverSent;
        if (entry.kind == LocalTreeGuard::Entry::File && DeleteLocalFolderAction::isDisposableName(name)
            && Corvane::FileSystemOS::isReadable(childDiskPath)) {
            child = Held::Nothing;
        } else if (leftOutByTheScan(name, entry, neverScanned)) {
            // Waiting for it to be sent would keep the folder here for good: it moves with the
            // folder, kept as it is.
            child = Held::NeverSent;
        } else if (entry.kind == LocalTreeGuard::Entry::Folder) {
            child = whatIsHeld(childPath, childDiskPath, neverScanned);
        } else if (entry.kind == LocalTreeGuard::Entry::File && Corvane::FileSystemOS::isReadable(childDiskPath)) {
            const std::unique_ptr<Corvane::OVSyncItemInfo> cached = m_store.getFileByPath(childPath);
            const bool sent = cached
                              && LocalTreeGuard::isUnchanged(entry, cached->getSize(),
                                                             cached->getModificationDateSecs())
                              && StoreItemsUtils::hasContentOnServer(*cached);
            child = sent ? Held::Nothing : Held::Unsent;
        }
        if (child == Held::Unsent)
            return child;
        if (child == Held::NeverSent)
            held = child;
    }
    return held;
}

bool SelectiveSyncCacheUpdateAction::moveFolder(const std::string &oldCachePath, const std::string &newCachePath) const
{
    if (oldCachePath == newCachePath)
        return true;
    const std::string oldPath = DiskPath::existing(oldCachePath);
    const std::string newPath = DiskPath::forNew(newCachePath);
    if (!m_guard.mayChange(oldPath, "propagate") || !m_guard.mayChange(newPath, "propagate"))
        return false;
    if (LocalTreeGuard::readEntry(oldPath).kind != LocalTreeGuard::Entry::Folder) {
        LOG(ERROR) << "propagate" << ": not a folder, not moved: " << Obfuscator::filePath(oldPath);
        return false;
    }
    Corvane::FileSystem::createFolder(Corvane::FileSystem::dirName(newPath));
    if (!Corvane::FileSystem::moveRecursively(oldPath, newPath)) {
        LOG(ERROR) << "propagate" << ": cannot move folder " << Obfuscator::filePath(oldPath) << " to "
                   << Obfuscator::filePath(newPath) << ", try next time";
        return false;
    }
    return true;
}

void SelectiveSyncCacheUpdateAction::removeOldCopy(const ChangeSyncItem &change, const std::string &oldPath) const
{
    const CacheSyncItem *cached = change.getCacheItem();
    if (!cached || oldPath.empty())
        return;
    const std::string path = DiskPath::existing(oldPath);
    const LocalTreeGuard::Entry entry = LocalTreeGuard::readEntry(path);
    // What lies behind a link here is not this item's copy.
    if (entry.kind == LocalTreeGuard::Entry::Absent || !m_guard.hasNoLinkAbove(path)
        || !m_guard.mayChange(path, "propagate"))
        return;
    // A record an upload left unfinished was written from the file here, not from what the server
    // has: matching it says nothing of the server holding that content, the file may be its only copy.
    if (cached->getStatus() == Corvane::ItemUploading) {
        LOG(WARNING) << "propagate" << ": local copy whose upload did not finish, kept: "
                     << Obfuscator::filePath(path);
        return;
    }
    if (!LocalTreeGuard::isUnchanged(entry, cached->getSize(), cached->getModificationTime())) {
        LOG(WARNING) << "propagate" << ": local copy changed since the last sync, kept: " << Obfuscator::filePath(path);
        return;
    }
    Corvane::FileSystem::unlinkFile(path);
}

} // namespace Sync
