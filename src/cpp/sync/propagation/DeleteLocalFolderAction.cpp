/*
 * Carries out a folder's deletion on the local disk, provided nothing inside it has to stay.
 * propagate first settles whether the folder at the path is the one the change means; if not, the
 * disk is left alone. Otherwise removeFolder checks the path and has findKeptEntry search the
 * tree, and its failure text and kept flag decide what becomes of the cache record, the incoming
 * entry and the history event. The result is Success on every path, so a failure shows only in the
 * log and in what stays recorded.
 */
#include "sync/propagation/DeleteLocalFolderAction.h"

#include "common/client/SyncEngineConfiguration.h"
#include "common/event/EventSender.h"
#include "common/event/HistoryEvent.h"
#include "common/orvium/store/FileSystemStoreInterface.h"
#include "common/orvium/store/OVFolderItemInfo.h"
#include "common/utils/FileSystem.h"
#include "common/utils/FileSystemOS.h"
#include "common/utils/Obfuscator.h"
#include "sync/CacheSyncItem.h"
#include "sync/ChangeSyncItem.h"
#include "sync/DiskPath.h"
#include "sync/IncomingItemsStoreInterface.h"
#include "sync/StoreItemsUtils.h"
#include "sync/SyncExcludedConfiguration.h"

#include <easylogging++.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace Sync {

// The comparison is exact, case included. findKeptEntry asks this for files only, so a folder with
// such a name is still searched.
bool DeleteLocalFolderAction::isDisposableName(const std::string &name)
{
    const std::vector<std::string> osFiles = SyncExcludedConfiguration::getOsExcludedFiles();
    return name == SyncEngineConfiguration::getMetadataFilename()
           || std::find(osFiles.begin(), osFiles.end(), name) != osFiles.end();
}

Corvane::OVRequestStatus DeleteLocalFolderAction::propagate(const ChangeSyncItem &change) const
{
    const std::string path = change.getPath();
    LOG(INFO) << "Deleting local folder: " << Obfuscator::filePath(path) << "; GUID = " << change.getGuid();
    // This text stands when the change is not for a folder; then neither the disk nor the stores
    // are touched.
    std::string failure = "not a folder";
    if (change.isFolder() && !ownsItsPath(change)) {
        LOG(INFO) << "The folder was never made here, or another one took its path in this refresh: only its "
                  << "record goes";
        m_store.removeFolder(change.getCacheStoreItem());
        if (const RemoteSyncItem *remote = change.getRemoteItem())
            m_incomingStore.removeItem(*remote);
        return Corvane::Success;
    }
    if (change.isFolder()) {
        bool kept = false;
        failure = removeFolder(path, kept);
        // A folder kept for what it holds keeps its record: the driver puts it back on the server.
        if (!kept)
            m_store.removeFolder(change.getCacheStoreItem());
        // After a failure the incoming entry stays and no history event goes out.
        if (failure.empty()) {
            if (const RemoteSyncItem *remote = change.getRemoteItem())
                m_incomingStore.removeItem(*remote);
            if (const Corvane::OVSyncableItem *cached = change.getCacheStoreItem())
                sendHistoryEvent(*cached);
            return Corvane::Success;
        }
    }
    LOG(ERROR) << "propagate" << ": error removing local item " << Obfuscator::filePath(path) << " : " << failure;
    return Corvane::Success;
}

bool DeleteLocalFolderAction::ownsItsPath(const ChangeSyncItem &change) const
{
    // Left out here (its name or path did not fit, or was not valid), the folder never stood on
    // this disk: what stands at its path now is a folder the server made there since.
    const CacheSyncItem *cached = change.getCacheItem();
    if (cached && cached->getStatus() == Corvane::ItemInvalidName)
        return false;
    const std::unique_ptr<Corvane::OVFolderItemInfo> holder = m_store.getFolderByPath(change.getPath());
    // Only a different, known guid proves another owner: a holder "7" against a change "5" answers
    // false, while a missing record or an empty guid on either side leaves the path to this
    // change.
    return !holder || holder->getGuid().empty() || change.getGuid().empty() || holder->getGuid() == change.getGuid();
}

std::string DeleteLocalFolderAction::removeFolder(const std::string &path, bool &kept) const
{
    kept = false;
    const std::string onDisk = DiskPath::existing(path);
    if (!m_guard.mayChange(onDisk, "propagate"))
        return "refused";
    const LocalTreeGuard::Entry entry = LocalTreeGuard::readEntry(onDisk);
    if (entry.kind == LocalTreeGuard::Entry::Absent || entry.kind == LocalTreeGuard::Entry::Unreadable)
        return strerror(entry.error);
    if (entry.kind != LocalTreeGuard::Entry::Folder)
        return "not a folder, kept";
    // The whole tree is searched before anything is removed, so one entry that must stay keeps the
    // folder complete instead of half deleted.
    const std::string keptEntry = findKeptEntry(m_store, path, onDisk);
    if (!keptEntry.empty()) {
        kept = true;
        return "changed since the last sync, kept: " + Obfuscator::filePath(keptEntry);
    }
    if (!Corvane::FileSystem::removeDir(onDisk))
        return strerror(errno);
    return {};
}

// Two paths go down side by side: path carries normalized names, for the cache lookup and the
// answer, and diskPath the names as the disk lists them, for reading entries. The search stops at
// the first entry that must stay and answers empty when there is none.
std::string DeleteLocalFolderAction::findKeptEntry(const Corvane::FileSystemStoreInterface &store,
                                                  const std::string &path, const std::string &diskPath)
{
    std::vector<std::string> names;
    // What cannot be listed cannot be checked, so the folder itself counts as an entry to keep.
    if (!Corvane::FileSystemOS::listFolder(diskPath, names))
        return path;
    for (const std::string &diskName : names) {
        const std::string name = Corvane::FileSystem::normalizeFileName(diskName);
        const std::string childPath = path + "/" + name;
        const std::string childDiskPath = diskPath + "/" + diskName;
        const LocalTreeGuard::Entry entry = LocalTreeGuard::readEntry(childDiskPath);
        if (entry.kind == LocalTreeGuard::Entry::Folder) {
            // A subfolder needs no record of its own: when empty, or holding only files that may
            // go, it does not hold the deletion back.
            const std::string kept = findKeptEntry(store, childPath, childDiskPath);
            if (!kept.empty())
                return kept;
            continue;
        }
        if (entry.kind == LocalTreeGuard::Entry::File && isDisposableName(name))
            continue;
        // Anything that is neither file nor folder, or could not be read, gets no record here and
        // is therefore kept by the next test.
        const std::unique_ptr<Corvane::OVSyncItemInfo> cached =
            entry.kind == LocalTreeGuard::Entry::File ? store.getFileByPath(childPath) : nullptr;
        // A file may go only when it has a record, still matches that record's size and time, and
        // has its content on the server. A new "x.txt" without a record is enough to keep the
        // whole folder.
        if (!cached || !LocalTreeGuard::isUnchanged(entry, cached->getSize(), cached->getModificationDateSecs())
            || !StoreItemsUtils::hasContentOnServer(*cached))
            return childPath;
    }
    return {};
}

// propagate calls this only after removeFolder reported no failure, so the result can be fixed as
// Succeeded.
void DeleteLocalFolderAction::sendHistoryEvent(const Corvane::OVSyncableItem &cached) const
{
    Corvane::HistoryEvent event(cached.getGuid(), cached.getLocalItemPath(), Corvane::HistoryEvent::LocalDelete);
    event.setResult(Corvane::HistoryEvent::Succeeded);
    event.setIsFolder();
    m_events.fireHistoryEvent(event);
}

} // namespace Sync
