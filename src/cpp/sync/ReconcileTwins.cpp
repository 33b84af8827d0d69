// Twins: the same file or folder created on disk and on the server at one path, typically on the
// first refresh of an account. They are not transferred: the cache gets a record that binds the
// local item to the server item, and the server's incoming entry goes.
#include "sync/ReconcileChanges.h"

#include "common/orvium/store/FileSystemStoreInterface.h"
#include "common/orvium/store/OVFolderItemInfo.h"
#include "common/orvium/store/OVSyncItemInfo.h"
#include "common/utils/FileSystem.h"
#include "common/utils/Obfuscator.h"
#include "common/utils/PathUtils.h"
#include "sync/ChangeItemUtils.h"
#include "sync/DiskPath.h"
#include "sync/IncomingItemsStoreInterface.h"
#include "sync/StoreItemsUtils.h"
#include "sync/SyncUtils.h"

#include <easylogging++.h>

#include <cassert>
#include <mutex>
#include <system_error>
#include <thread>

namespace Sync {

namespace {
// Marks the local change as handled and builds the cache record that binds the local item to
// the server item; null, and logged under caller, when it cannot be built.
template <typename Build>
auto buildTwinRecord(ChangeSyncItem &localChange, const ChangeSyncItem &remoteChange, const char *caller, Build build)
{
    localChange.setVisited(true);
    const LocalSyncItem *local = localChange.getLocalSyncItem();
    const RemoteSyncItem *remote = remoteChange.getRemoteItem();
    decltype(build(*local, *remote)) record;
    if (local && remote)
        record = build(*local, *remote);
    if (!record)
        LOG(ERROR) << caller << ": cannot build the cache record of " << Obfuscator::filePath(localChange.getPath());
    return record;
}

std::unique_ptr<Corvane::OVFolderItemInfo> buildTwinFolderRecord(ChangeSyncItem &localChange,
                                                                 const ChangeSyncItem &remoteChange, const char *caller)
{
    return buildTwinRecord(localChange, remoteChange, caller, [](const LocalSyncItem &local, const RemoteSyncItem &remote) {
        return StoreItemsUtils::createFolderCacheItem(local, remote);
    });
}
} // namespace

bool ReconcileChanges::isTwinWeak(const ChangeSyncItem &localChange, const ChangeSyncItem &remoteChange)
{
    return localChange.getChangeType() == Created && remoteChange.getChangeType() == Created
        && localChange.getPath() == remoteChange.getPath() && localChange.getSize() == remoteChange.getSize();
}

bool ReconcileChanges::isTwin(const ChangeSyncItem &localChange, const ChangeSyncItem &remoteChange)
{
    if (!localChange.isFile() || !remoteChange.isFile() || !isTwinWeak(localChange, remoteChange))
        return false;
    // Two files of one size are not one file: bound on size alone, the next edit on either side
    // would replace the other version. The digest is read only for files that pass the cheap tests.
    const LocalSyncItem *local = localChange.getLocalSyncItem();
    const Corvane::OVSyncItemInfo *server = remoteChange.getRemoteFileStoreItem();
    return local && server && SyncUtils::isSameContent(local->getChecksum(), server->getRemoteItemETag());
}

void ReconcileChanges::mergeTwinFiles(ChangeSyncItem &localChange, const ChangeSyncItem &remoteChange)
{
    assert(localChange.isFile() && remoteChange.isFile() && "items type should be File");
    LOG(INFO) << "Twin found! Remote guid: " << remoteChange.getGuid()
              << " and local item: " << Obfuscator::filePath(localChange.getPath());
    std::unique_ptr<Corvane::OVSyncItemInfo> record =
        buildTwinRecord(localChange, remoteChange, "mergeTwinFiles", [](const LocalSyncItem &local, const RemoteSyncItem &remote) {
            return StoreItemsUtils::createFileCacheItemWithoutChecksum(local, remote);
        });
    if (!record)
        return;
    // Read already when the contents were compared: not read a second time.
    if (const LocalSyncItem *local = localChange.getLocalSyncItem())
        record->setChecksum(local->getChecksum());
    m_twinFiles.emplace_back(std::move(record), remoteChange.getRemoteItem()->getCacheId());
}

void ReconcileChanges::mergeTwinFolders(ChangeSyncItem &localChange, const ChangeSyncItem &remoteChange)
{
    assert(localChange.isFolder() && remoteChange.isFolder() && "items type should be Dir");
    LOG(INFO) << "Merging remotely and locally created folders with path: "
              << Obfuscator::filePath(localChange.getPath());
    std::unique_ptr<Corvane::OVFolderItemInfo> record = buildTwinFolderRecord(localChange, remoteChange, "mergeTwinFolders");
    if (!record)
        return;
    m_twinFolders.emplace_back(std::move(record), remoteChange.getRemoteItem()->getCacheId());
    if (const Corvane::OVSyncableItem *serverRecord = remoteChange.getRemoteStoreItem())
        sendHistoryEvent(*serverRecord, Corvane::HistoryEvent::TwinMerged, remoteChange.getType());
}

bool ReconcileChanges::isMovedWatchFolder(const ChangeSyncItem &localChange) const
{
    if (!PathUtils::isEqualPathes(PathUtils::getParentPath(localChange.getPath()), m_rootPath))
        return false;
    const std::string name = localChange.getName();
    for (const WatchFolder &folder : m_watchFolders) {
        if (folder.localName == name)
            return true;
    }
    return false;
}

ChangeItemList ReconcileChanges::handleMovedWatchFolder(ChangeSyncItem &localChange, const ChangeSyncItem &remoteChange)
{
    assert(localChange.isFolder() && remoteChange.isFolder() && "items type should be Dir");
    LOG(INFO) << "Merging watch folder with path: " << Obfuscator::filePath(localChange.getPath());
    ChangeItemList result;
    std::unique_ptr<Corvane::OVFolderItemInfo> record =
        buildTwinFolderRecord(localChange, remoteChange, "handleMovedWatchFolder");
    // The server's entry goes only once the cache holds the folder; otherwise both sides meet
    // again at the next refresh.
    if (!record)
        return result;
    const LocalSyncItem *local = localChange.getLocalSyncItem();
    const RemoteSyncItem *remote = remoteChange.getRemoteItem();
    record->setStatus(Corvane::ItemUploading);
    if (!m_cacheStore.addFolder(record.get())) {
        LOG(ERROR) << "handleMovedWatchFolder" << ": cannot add the folder to the cache: "
                   << Obfuscator::filePath(localChange.getPath());
        return result;
    }
    m_incomingItemsStore.removeItem(*remote);
    const CacheSyncItem cacheItem(Dir, std::move(record));
    result.addItem(ChangeItemUtils::createItem(Modified, local, &cacheItem));
    return result;
}

std::vector<std::string> ReconcileChanges::processTwins()
{
    std::vector<std::string> unrecorded;
    if (m_twinFolders.empty() && m_twinFiles.empty())
        return unrecorded;
    LOG(INFO) << "Updating cache with twin items. Folders: " << m_twinFolders.size() << ". Files "
              << m_twinFiles.size();

    // An incoming entry leaves only together with the cache record that replaces it, so a failed
    // cache write is merged again at the next refresh instead of being lost.
    if (!m_twinFolders.empty()) {
        std::vector<Corvane::OVStoreEntry *> records;
        std::vector<uint32_t> ids;
        for (const auto &twin : m_twinFolders) {
            records.push_back(twin.first.get());
            ids.push_back(uint32_t(twin.second));
        }
        if (m_cacheStore.addFolders(records)) {
            m_incomingItemsStore.removeFolders(ids);
        } else {
            LOG(ERROR) << "processTwins" << ": cannot add the twin folders to the cache";
            for (const auto &twin : m_twinFolders)
                unrecorded.push_back(twin.first->getLocalItemPath());
        }
    }
    if (!m_twinFiles.empty()) {
        std::vector<Corvane::OVSyncItemInfo *> files;
        std::vector<Corvane::OVStoreEntry *> records;
        std::vector<uint32_t> ids;
        for (const auto &twin : m_twinFiles) {
            files.push_back(twin.first.get());
            records.push_back(twin.first.get());
            ids.push_back(uint32_t(twin.second));
        }
        calculateChecksumForTwins(files);
        if (m_cacheStore.addFiles(records))
            m_incomingItemsStore.removeFiles(ids);
        else
            LOG(ERROR) << "processTwins" << ": cannot add the twin files to the cache";
        m_twinFiles.clear();
    }
    m_twinFolders.clear();
    return unrecorded;
}

void ReconcileChanges::calculateChecksumForTwins(const std::vector<Corvane::OVSyncItemInfo *> &records)
{
    struct Run
    {
        std::mutex mutex;
        uint32_t next = 0;
        size_t count = 0;
        size_t done = 0;
    } run;
    run.count = records.size();

    const auto work = [this, &run, &records] {
        for (;;) {
            uint32_t index;
            {
                std::lock_guard<std::mutex> lock(run.mutex);
                if (run.next >= run.count)
                    return;
                index = run.next++;
            }
            if (Corvane::OVSyncItemInfo *record = records[index]) {
                if (record->getChecksum().empty())
                    record->setChecksum(
                        Corvane::FileSystem::getFileChecksum(DiskPath::existing(record->getLocalItemPath())));
                sendHistoryEvent(*record, Corvane::HistoryEvent::TwinMerged, File);
            }
            size_t done;
            {
                std::lock_guard<std::mutex> lock(run.mutex);
                done = ++run.done;
            }
            sendProgressNotification(int64_t(done), int64_t(run.count));
        }
    };

    const size_t workers = records.size() < 2 ? records.size() : 2;
    LOG(INFO) << "Start checksum calculation for twins with " << workers << " threads";
    std::vector<std::thread> threads;
    for (size_t i = 0; i < workers; ++i) {
        try {
            threads.emplace_back(work);
        } catch (const std::system_error &error) {
            LOG(WARNING) << "calculateChecksumForTwins" << ": cannot start a worker thread: " << error.what();
        }
    }
    // Without any worker the checksums are computed here, so no twin goes without one.
    if (threads.empty())
        work();
    for (std::thread &thread : threads)
        thread.join();
}

} // namespace Sync
