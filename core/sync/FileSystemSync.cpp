#include "core/sync/FileSystemSync.h"
#include "core/upgrade/WatchFoldersHelper.h"

#include "common/client/ClientConfig.h"
#include "common/client/SyncEngineConfiguration.h"
#include "common/event/EventSender.h"
#include "common/event/ItemsLeftOutFile.h"
#include "common/event/SyncProcessNotificationManager.h"
#include "common/event/SyncStatusEvent.h"
#include "common/orvium/ExcludedItemsReport.h"
#include "common/orvium/OVMediaRequestManager.h"
#include "common/orvium/store/FileSystemStoreInterface.h"
#include "common/orvium/store/OVFolderItemInfo.h"
#include "common/orvium/store/OVStoreInterface.h"
#include "common/utils/FileSystem.h"
#include "common/utils/Obfuscator.h"
#include "common/utils/PathUtils.h"
#include "common/utils/Utils.h"
#include "core/coreUtils/CoreUtils.h"
#include "sync/ChangeSyncItem.h"
#include "sync/FsStoreHelper.h"
#include "sync/IncomingItemsStoreInterface.h"
#include "sync/ItemsLeftOut.h"
#include "sync/LocalChangeBuilder.h"
#include "sync/LocalScanner.h"
#include "sync/LocalScannerInterface.h"
#include "sync/PathsHeldByLinks.h"
#include "sync/QuotaHandler.h"
#include "sync/ReconcileChanges.h"
#include "sync/RecordsLeftAside.h"
#include "sync/RemoteChangeBuilder.h"
#include "sync/RemoteScanner.h"
#include "sync/SharedFolderHelper.h"
#include "sync/SyncUtils.h"
#include "sync/filters/FileSizeFilter.h"
#include "sync/filters/FileTypeFilter.h"
#include "sync/filters/InvalidCharsFilter.h"
#include "sync/propagation/PropagateActionFactory.h"
#include "sync/propagation/PropagationManager.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

#include <easylogging++.h>

#include <algorithm>
#include <future>
#include <sstream>
#include <system_error>
#include <thread>

namespace Sync {

namespace {

std::string joined(const std::vector<std::string> &items)
{
    std::string text;
    for (const std::string &item : items) {
        if (!text.empty())
            text += ", ";
        text += item;
    }
    return text;
}

const char *kInterrupted = ": interrupting sync loop on user cancellation request";

// The root folder without the metadata file every synced root folder holds (so made again, the
// empty mount point of a drive not mounted, a move or a restore gone wrong), while the cache holds
// at least one item that was there: what it lacks was never deleted here, even when something was
// saved into it since. The root folder synced, emptied by the user, keeps its metadata file: that
// is a deletion. Items left out, to be downloaded again or gone on the server are not expected on
// disk.
bool isOtherRootFolder(const std::string &root, const CacheItemList &cacheItems)
{
    if (Corvane::FileSystem::exists(root + "/" + SyncEngineConfiguration::getMetadataFilename()))
        return false;
    for (const auto &entry : cacheItems) {
        const CacheSyncItem &item = *entry.second;
        switch (item.getStatus()) {
        case Corvane::ItemStatusNone:
        case Corvane::ItemDisabled:
        case Corvane::ItemDisabledPending:
        case Corvane::ItemExcluded:
        case Corvane::ItemInvalidName:
        case Corvane::ItemToDownload:
        case Corvane::ItemDeletedOnServer:
        case Corvane::ItemDeletionSent:
            continue;
        default:
            if (item.getPath() != root)
                return true;
        }
    }
    return false;
}

} // namespace

// Freeing the items of a large tree takes tens of milliseconds the refresh need not wait for: the
// lists it no longer needs are freed on threads of their own, each joined when the sync ends.
class FileSystemSync::Disposer
{
public:
    Disposer() = default;
    Disposer(const Disposer &) = delete;
    Disposer &operator=(const Disposer &) = delete;
    ~Disposer()
    {
        for (std::thread &thread : m_threads)
            thread.join();
    }

    // Takes the list's items, leaving it empty.
    template<class List>
    void dispose(List &list)
    {
        List owned = std::move(list);
        list = List();
        if (owned.empty())
            return;
        try {
            m_threads.emplace_back([gone = std::move(owned)]() mutable { List freed = std::move(gone); });
        } catch (const std::system_error &) {
            // Without a thread the items are freed here, as the lambda goes.
        }
    }

private:
    std::vector<std::thread> m_threads;
};

FileSystemSync::FileSystemSync(ClientConfig &config, Corvane::FileSystemStoreInterface &fileSystemStore,
                               std::unique_ptr<IncomingItemsStoreInterface> incomingItemsStore,
                               const SyncFactory &syncFactory, Parts parts)
    : m_config(config)
    , m_fileSystemStore(fileSystemStore)
    , m_incomingItemsStore(std::move(incomingItemsStore))
    , m_syncFactory(syncFactory)
    , m_parts(std::move(parts))
    , m_sourceName(SOURCE_NAME)
    , m_isFirstSync(config.getLastFsSyncTime() == 0)
{
}

FileSystemSync::~FileSystemSync() = default;

void FileSystemSync::setNotificationManager(std::shared_ptr<Corvane::SyncProcessNotificationManager> manager)
{
    m_notificationManager = std::move(manager);
}

void FileSystemSync::cleanup()
{
    if (!m_fileSystemStore.removeAllEntries())
        LOG(ERROR) << "Cannot clean FileSystemStore";
    if (!m_incomingItemsStore->removeAll())
        LOG(ERROR) << "Cannot clean IncomingItemsStore";
}

std::string FileSystemSync::getName() const
{
    return SOURCE_NAME;
}

bool FileSystemSync::isFirstSync() const
{
    return m_isFirstSync;
}

std::vector<WatchFolder> FileSystemSync::deserializeWatchFolders(const std::string &text)
{
    return WatchFolderHelper::deserialize(text);
}

bool FileSystemSync::performRootFolderStatusCheck(const std::string &rootFolderPath) const
{
    // The configuration keeps the root with a trailing slash, the cache without one.
    const std::unique_ptr<Corvane::OVFolderItemInfo> root =
        m_fileSystemStore.getFolderByPath(PathUtils::removeTrailingSlashes(rootFolderPath));
    return root && !root->getGuid().empty();
}

void FileSystemSync::performSelectiveSyncReenabledFoldersActions(const std::vector<std::string> &reenabledFolders)
{
    FsStoreHelper(m_fileSystemStore).updateChildrenOfReenabledFolders(reenabledFolders);
}

bool FileSystemSync::performRestoredRootFolderActions(const std::string &rootFolderPath,
                                                      const std::vector<std::string> &reenabledFolders)
{
    if (!PathUtils::isPathInList(rootFolderPath, reenabledFolders))
        return true;
    LOG(INFO) << "Restoring root folder: " << Obfuscator::filePath(rootFolderPath);
    const std::string trimmedRoot = PathUtils::removeTrailingSlashes(rootFolderPath);
    const std::unique_ptr<LocalSyncItem> local = LocalScanner::scanItem(trimmedRoot);
    std::unique_ptr<Corvane::OVFolderItemInfo> entry = m_fileSystemStore.getFolderByPath(trimmedRoot);
    // Without the folder on disk or its entry there is nothing to restore from.
    if (!local || !entry) {
        LOG(ERROR) << "Error updating root folder entry after restore";
        return false;
    }
    entry->setLuid(local->getLuid());
    entry->setCreationDateSecs(long(local->getCreationTime()));
    entry->setModificationDateSecs(long(local->getModificationTime()));
    entry->setStatus(Corvane::ItemInSync);
    if (!m_fileSystemStore.updateFolder(entry.get())) {
        LOG(ERROR) << "Error updating root folder entry after restore";
        return false;
    }
    return true;
}

void FileSystemSync::markRootFolder(const std::string &trimmedRoot, const LocalItemList &localItems)
{
    // Its identifier lives in the folder's metadata file, made when missing: the mark that this
    // folder is the root folder synced, which an empty root folder is told by later.
    for (const auto &entry : localItems) {
        if (entry.second->getPath() == trimmedRoot) {
            entry.second->getLuid();
            return;
        }
    }
}

ChangeItemList FileSystemSync::getLocalChanges(const std::string &rootFolderPath, CacheItemList &cacheItems,
                                               const std::vector<std::string> &reenabledFolders,
                                               const std::vector<std::string> &disabledFolders)
{
    LocalItemList localItems = m_parts.localScanner->scan(rootFolderPath);
    return getLocalChanges(localItems, cacheItems, reenabledFolders, disabledFolders);
}

ChangeItemList FileSystemSync::getLocalChanges(LocalItemList &localItems, CacheItemList &cacheItems,
                                               const std::vector<std::string> &reenabledFolders,
                                               const std::vector<std::string> &disabledFolders, bool keepScan)
{
    LOG(INFO) << "Local items count: " << localItems.size();
    m_scanLeftOut = m_parts.localScanner->itemsLeftOut();
    m_heldByLinks = PathsHeldByLinks(localItems);
    ChangeItemList changes = LocalChangeBuilder().build(localItems, cacheItems, reenabledFolders, disabledFolders);
    if (m_disposer && !keepScan)
        m_disposer->dispose(localItems);
    return changes;
}

ChangeItemList FileSystemSync::buildRemoteChanges(const std::string &rootFolderPath, RemoteItemList &incomingItems,
                                                  const CacheItemList &cacheItems)
{
    RemoteChangeBuilder builder(rootFolderPath, *m_incomingItemsStore);
    if (m_isFirstSync)
        builder.setWatchFolders(m_watchFolders);
    return builder.build(incomingItems, cacheItems);
}

// An answer that renames or moves the root folder, or names a second one, is refused before any
// of it is stored: kept, it would fail every later refresh, as the root folder cannot follow it.
bool FileSystemSync::keepsTheRootFolder(const RemoteItemList &scanned, const CacheItemList &cacheItems)
{
    const CacheSyncItem *root = nullptr;
    for (const CacheSyncItem *cached : cacheItems.getItems()) {
        if (cached && cached->isMagic()) {
            root = cached;
            break;
        }
    }
    if (!root)
        return true;
    const std::string rootGuid = root->getGuid();
    for (const RemoteSyncItem *remote : scanned.getItems()) {
        if (!remote || remote->isDeleted() || !remote->isFolder())
            continue;
        const bool isRoot = remote->getGuid() == rootGuid;
        if (remote->isMagic() && !isRoot) {
            LOG(ERROR) << "getRemoteChanges" << ": the answer names a second root folder (id " << remote->getGuid()
                       << "); refused";
            return false;
        }
        if (isRoot && (!remote->isMagic() || remote->getName() != root->getName() || !remote->getParentGuid().empty())) {
            LOG(ERROR) << "getRemoteChanges" << ": the answer renames or moves the root folder (id " << rootGuid
                       << "); refused";
            return false;
        }
    }
    return true;
}

Corvane::OVRequestStatus FileSystemSync::getRemoteChanges(const std::string &rootFolderPath,
                                                          const CacheItemList &cacheItems,
                                                          ChangeItemList &remoteChanges, time_t &lastSyncTime,
                                                          EventSender &eventSender,
                                                          const std::function<void()> &wholeCache)
{
    RemoteScanner &scanner = *m_parts.remoteScanner;
    // An entry left in the incoming-changes store by an interrupted run must still meet the
    // fresh record of its item, which replaces it, or the item's deletion, which removes it.
    const bool storeEmpty = m_incomingItemsStore->getItems().empty();
    // Whatever the server sends is met with the whole cache: an item set aside is no new one.
    if (!storeEmpty)
        wholeCache();
    scanner.setBeforeItems(wholeCache);
    scanner.setFirstSync(m_isFirstSync);
    scanner.setCacheEmpty(cacheItems.empty() && storeEmpty);
    scanner.setEventSender(&eventSender);
    // Only over an empty store. Each page is filtered as it comes, so the echo of a large upload
    // is never held whole.
    std::unique_ptr<RemoteChangeBuilder::UnchangedFilter> unchangedFilter;
    std::size_t unchanged = 0;
    if (storeEmpty && !cacheItems.empty()) {
        // The cache is indexed on the first page that brings anything.
        const auto filter = [&]() -> const RemoteChangeBuilder::UnchangedFilter & {
            if (!unchangedFilter)
                unchangedFilter = std::make_unique<RemoteChangeBuilder::UnchangedFilter>(cacheItems);
            return *unchangedFilter;
        };
        scanner.setPageFilter([&, filter](RemoteItemList &page) {
            if (!page.empty())
                unchanged += filter().dropFrom(page);
        });
        // The echo of this side's own uploads is mostly files equal to the cache: they leave
        // each answer as it is read.
        scanner.setFileFilter([filter](const Corvane::FetchedFileKey &key) { return filter().isUnchanged(key); });
    }
    // Items whose records the cache forgot (two records at one path, or of one server item) are
    // asked for again: they come as new to this device instead of staying unknown to it.
    Corvane::OVStoreInterface *folderStore = m_fileSystemStore.getFolderItemsStore();
    Corvane::OVStoreInterface *mediaStore = m_fileSystemStore.getMediaItemsStore();
    const std::vector<std::string> forgottenFolders =
        folderStore ? folderStore->getForgottenIds() : std::vector<std::string>();
    const std::vector<std::string> forgottenFiles =
        mediaStore ? mediaStore->getForgottenIds() : std::vector<std::string>();
    if (!forgottenFolders.empty() || !forgottenFiles.empty())
        LOG(INFO) << "Asking the server again for " << forgottenFolders.size() + forgottenFiles.size()
                  << " items whose cache records were given up";
    scanner.setIdsToAskAgain(forgottenFolders, forgottenFiles);
    RemoteItemList scanned;
    const Corvane::OVRequestStatus status = scanner.scan(time_t(m_config.getLastFsSyncTime()), scanned, lastSyncTime);
    scanner.setIdsToAskAgain({}, {});
    scanner.setBeforeItems(nullptr);
    if (!scanned.empty())
        wholeCache();
    unchanged += scanner.filesLeftOut();
    scanner.setPageFilter(nullptr);
    scanner.setFileFilter(nullptr);
    unchangedFilter.reset();
    if (status == Corvane::OperationCanceled || m_config.isToAbort()) {
        LOG(INFO) << "getRemoteChanges" << kInterrupted;
        return status;
    }
    if (status != Corvane::Success)
        return status;

    if (!keepsTheRootFolder(scanned, cacheItems))
        return Corvane::InvalidResponse;

    if (storeEmpty)
        LOG(INFO) << "Remote items equal to the cache: " << unchanged;
    LOG(INFO) << "Remote items from server: " << scanned.size() << " updating incoming item store";
    if (!m_incomingItemsStore->updateItems(scanned)) {
        LOG(ERROR) << "getRemoteChanges" << ": Cannot reset/access incoming items cache";
        return Corvane::GenericError;
    }
    if (folderStore)
        folderStore->clearForgottenIds(forgottenFolders);
    if (mediaStore)
        mediaStore->clearForgottenIds(forgottenFiles);
    // Everything the store holds, items left by an interrupted run included.
    RemoteItemList incomingItems = m_incomingItemsStore->getItems();
    LOG(INFO) << "Total remote items: " << incomingItems.size();
    remoteChanges.addItemList(buildRemoteChanges(rootFolderPath, incomingItems, cacheItems));
    return Corvane::Success;
}

void FileSystemSync::tellRecord(const CacheSyncItem &record, const ReconcileChanges &reconcile,
                                ItemsLeftOut &leftOut, std::vector<uint32_t> &goneFiles,
                                std::vector<uint32_t> &goneFolders) const
{
    std::string path = record.getPath();
    if (!m_heldByLinks.linkAtOrAbove(path).empty())
        return;
    // An item left out here that the server never had is gone once the user renamed or
    // removed it: its record goes too, or it would be told for ever.
    std::unique_ptr<LocalSyncItem> onDisk;
    if (record.getGuid().empty() && LocalScanner::readItem(path, onDisk) == Corvane::PathEntry::Presence::Absent) {
        (record.isFolder() ? goneFolders : goneFiles).push_back(uint32_t(record.getCacheId()));
        return;
    }
    // Told where the server has it, by the name it gives it there: a server change of it that
    // waits here has not yet brought either to its record.
    const std::string serverPath = reconcile.serverPathOf(record);
    if (serverPath != path && !m_heldByLinks.linkAtOrAbove(serverPath).empty())
        return;
    const std::optional<Corvane::ExcludedItemReasonType> reason = reconcile.whyLeftOut(record);
    if (!reason)
        return;
    const std::string guid = record.getGuid();
    Corvane::ExcludedItemInfo info;
    info.itemName = serverPath == path ? record.getName() : Corvane::FileSystem::baseName(serverPath);
    path = serverPath;
    info.itemId = guid.empty() ? record.getLuid() : guid;
    info.reason = *reason;
    info.isFolder = record.isFolder();
    leftOut.add(std::move(path), std::move(info));
}

void FileSystemSync::tellWhatNoRecordKeeps(const Corvane::ExcludedItemsReport &report, ItemsLeftOut &leftOut) const
{
    // What the scan left out for what it is, where it still stands: a folder too deep whose folder
    // above is gone from its place was moved by a server change this refresh, and the next scan
    // meets it where it is now, within the limits or not.
    for (const Corvane::ExcludedItemInfo &info : m_scanLeftOut) {
        std::unique_ptr<LocalSyncItem> above;
        if (info.reason == Corvane::PathTooLong
            && LocalScanner::readItem(PathUtils::getParentPath(info.path), above)
                == Corvane::PathEntry::Presence::Absent)
            continue;
        leftOut.add(info.path, info);
    }
    // What the refresh found that no record keeps.
    for (const Corvane::ExcludedItemInfo &info : report.getExcludedItemsInfo()) {
        if (info.reason != Corvane::MovedSharedFolder)
            leftOut.add(info.path, info);
    }
}

void FileSystemSync::tellItemsLeftOut(const std::vector<Corvane::ExcludedItemInfo> &links,
                                      const ReconcileChanges &reconcile, const Corvane::ExcludedItemsReport &report)
{
    ItemsLeftOut leftOut;
    // Links first, one item each: what the cache holds at or below a link's path is the link's to
    // tell, and nothing is read through it.
    for (const Corvane::ExcludedItemInfo &link : links)
        leftOut.add(link.path, link);
    std::vector<uint32_t> goneFiles;
    std::vector<uint32_t> goneFolders;
    // Those still to fetch too: below a folder placed here at last, one whose name or path does
    // not fit either stands left out. Each record is dropped as soon as it is told: many items
    // left out are never all held at once.
    const bool read = FsStoreHelper(m_fileSystemStore).visitRecordsWithStatus(
        {Corvane::ItemInvalidName, Corvane::ItemExcluded, Corvane::ItemToDownload},
        [&](std::unique_ptr<CacheSyncItem> record) {
            tellRecord(*record, reconcile, leftOut, goneFiles, goneFolders);
        });
    if (!read) {
        // Told without them, they would leave the tray's list: it keeps the set it holds.
        LOG(ERROR) << "tellItemsLeftOut" << ": cannot read the records of the items left out; told next refresh";
        return;
    }
    if ((!goneFiles.empty() && !m_fileSystemStore.removeFiles(goneFiles))
        || (!goneFolders.empty() && !m_fileSystemStore.removeFolders(goneFolders)))
        LOG(ERROR) << "tellItemsLeftOut" << ": cannot remove the records of items gone here; removed next refresh";
    tellWhatNoRecordKeeps(report, leftOut);

    const std::vector<Corvane::ExcludedItemInfo> items = leftOut.items();
    const std::string digest = ItemsLeftOut::digest(items);
    const bool trayHasThem =
        Corvane::ItemsLeftOutFile::readDigest(Corvane::ItemsLeftOutFile::path(m_config.getCacheFolder())) == digest;
    LOG(INFO) << "Items left out: " << items.size() << (trayHasThem ? ", as the tray holds them" : ", told");
    m_notificationManager->postItemsLeftOut(items, digest, trayHasThem);
}

bool FileSystemSync::tellUnchangedItemsLeftOut(const ReconcileChanges &reconcile,
                                               const Corvane::ExcludedItemsReport &report,
                                               const RecordsLeftAside &aside, const CacheItemList &cacheItems)
{
    // As the whole read tells them: folders first, then files, each kind in the order of its
    // table, so that of two items of one id the same is told. Nothing changed the cache since
    // it was read.
    std::vector<const CacheSyncItem *> records;
    for (const auto &entry : cacheItems) {
        const Corvane::EItemInfoStatus status = entry.second->getStatus();
        if (status == Corvane::ItemInvalidName || status == Corvane::ItemExcluded || status == Corvane::ItemToDownload)
            records.push_back(entry.second.get());
    }
    std::sort(records.begin(), records.end(), [](const CacheSyncItem *a, const CacheSyncItem *b) {
        return std::make_pair(!a->isFolder(), a->getCacheId()) < std::make_pair(!b->isFolder(), b->getCacheId());
    });
    ItemsLeftOut leftOut;
    std::vector<uint32_t> goneFiles;
    std::vector<uint32_t> goneFolders;
    for (const CacheSyncItem *record : records)
        tellRecord(*record, reconcile, leftOut, goneFiles, goneFolders);
    tellWhatNoRecordKeeps(report, leftOut);
    if (!aside.toldApartFrom(leftOut.added()))
        return false;
    const std::vector<Corvane::ExcludedItemInfo> items = leftOut.items();
    ItemsLeftOut::Fingerprint sum = aside.toldSum();
    for (const Corvane::ExcludedItemInfo &info : items)
        sum += ItemsLeftOut::fingerprint(info);
    const std::size_t count = items.size() + aside.toldCount();
    const std::string digest = ItemsLeftOut::digest(sum, count);
    if (Corvane::ItemsLeftOutFile::readDigest(Corvane::ItemsLeftOutFile::path(m_config.getCacheFolder())) != digest)
        return false;
    if ((!goneFiles.empty() && !m_fileSystemStore.removeFiles(goneFiles))
        || (!goneFolders.empty() && !m_fileSystemStore.removeFolders(goneFolders)))
        LOG(ERROR) << "tellItemsLeftOut" << ": cannot remove the records of items gone here; removed next refresh";
    LOG(INFO) << "Items left out: " << count << ", as the tray holds them";
    m_notificationManager->postItemsLeftOutUnchanged(count, digest);
    return true;
}

std::string FileSystemSync::getSpoolDir() const
{
    const std::string path = m_config.getCacheFolder() + "/orvium_spool";
    if (!Corvane::FileSystem::createPrivateFolder(path))
        LOG(ERROR) << "Cannot create spool dir: " << path;
    return path;
}

void FileSystemSync::logSyncStep(const std::string &step)
{
    LOG(INFO) << "=============== " << step << " (Memory " << Utils::getMemoryUsageMB() << " MB) ===============";
}

std::vector<std::string> FileSystemSync::summaryLines(const ChangeItemList &changes)
{
    if (changes.empty())
        return {"No items to sync"};
    // [side][item type][NEW, MODIFIED, DELETED]
    int64_t counts[2][2][3] = {};
    int64_t redownload[2] = {};
    for (const auto &entry : changes) {
        const ChangeSyncItem *change = entry.second.get();
        if (!change)
            continue;
        const int type = change->getType() == Dir ? 1 : 0;
        const ChangeDescription desc = change->getChangeDesc();
        if (desc.changeType == ReDownload) {
            ++redownload[type];
            continue;
        }
        const int side = desc.location == Remote ? 1 : 0;
        switch (desc.changeType) {
        case Created: ++counts[side][type][0]; break;
        case Modified: ++counts[side][type][1]; break;
        case Deleted: ++counts[side][type][2]; break;
        default: break;
        }
    }
    auto line = [&](const char *text, int side, int type, bool withRedownload) {
        std::ostringstream out;
        out << text << "NEW - " << counts[side][type][0] << "; MODIFIED - " << counts[side][type][1]
            << "; DELETED - " << counts[side][type][2];
        if (withRedownload)
            out << "; REDOWNLOAD - " << redownload[type];
        return out.str();
    };
    return {line("Local folders changes : ", 0, 1, true), line("Local files changes   : ", 0, 0, true),
            line("Remote folders changes: ", 1, 1, false), line("Remote files changes  : ", 1, 0, false)};
}

void FileSystemSync::logSummary(const ChangeItemList &changes)
{
    for (const std::string &line : summaryLines(changes))
        LOG(INFO) << line;
}

Corvane::OVSyncStatus FileSystemSync::sync(const std::string &rootFolderPath)
{
    Disposer disposer;
    m_disposer = &disposer;
    struct Forget
    {
        Disposer *&disposer;
        ~Forget() { disposer = nullptr; }
    } forget{m_disposer};
    std::vector<std::string> selectedFolders;
    if (m_isFirstSync) {
        LOG(INFO) << "First sync, use weak twin detection for conflicted items";
        m_watchFolders = deserializeWatchFolders(m_config.getWatchFolders());
        std::ostringstream watchText;
        for (const WatchFolder &folder : m_watchFolders)
            watchText << folder << " ";
        LOG(INFO) << "Watch folders to handle: " << watchText.str();
        selectedFolders = m_config.getSelectedFolders();
        LOG(INFO) << "Selected folders: " << joined(Obfuscator::filePathes(selectedFolders));
    } else if (!performRootFolderStatusCheck(rootFolderPath)) {
        LOG(ERROR) << "Guid not set for root folder";
        return Corvane::OVSyncStatus::RootFolderCacheError;
    }

    logSyncStep("Handling reenabled selective sync folders...");
    const std::vector<std::string> reenabledFolders = m_fileSystemStore.getSelectiveSyncReenabledFolders();
    const std::vector<std::string> disabledFolders = m_fileSystemStore.getSelectiveSyncDisabledFolders();
    LOG(INFO) << "Reenabled folders: " << joined(Obfuscator::filePathes(reenabledFolders));
    LOG(INFO) << "Disabled folders: " << joined(Obfuscator::filePathes(disabledFolders));
    performSelectiveSyncReenabledFoldersActions(reenabledFolders);
    performRestoredRootFolderActions(rootFolderPath, reenabledFolders);

    const std::string trimmedRoot = PathUtils::removeTrailingSlashes(rootFolderPath);

    logSyncStep("Getting cache items...");
    // The disk is scanned while the cache is read: each takes a good part of a refresh of a large
    // tree with nothing changed, and neither needs the other.
    const auto scanDisk = [this, &trimmedRoot] { return m_parts.localScanner->scan(trimmedRoot); };
    std::future<LocalItemList> scan;
    try {
        scan = std::async(std::launch::async, scanDisk);
    } catch (const std::system_error &) {
        // Without a thread the disk is scanned after the cache is read.
        scan = std::async(std::launch::deferred, scanDisk);
    }
    // The records of server items left out here for their length are not read while the refresh
    // finds nothing to do (see RecordsLeftAside): as soon as it finds anything, they are read in.
    RecordsLeftAside aside(rootFolderPath);
    CacheItemList cacheItems = m_isFirstSync || !reenabledFolders.empty()
                                   ? FsStoreHelper(m_fileSystemStore).getCacheItems()
                                   : FsStoreHelper(m_fileSystemStore).getCacheItems(aside);
    LOG(INFO) << "Cache items count: " << cacheItems.size()
              << (aside.empty() ? std::string() : ", " + std::to_string(aside.count()) + " left out here set aside");
    const auto wholeCache = [&] {
        if (aside.empty())
            return;
        FsStoreHelper(m_fileSystemStore).addRecordsLeftAside(cacheItems, aside);
        LOG(INFO) << "Cache items count: " << cacheItems.size();
    };

    logSyncStep("Getting local changes... ");
    EventSender eventSender(m_sourceName, m_notificationManager);
    LocalItemList localItems = scan.get();
    // A root folder that is not the one synced (a drive not mounted, a move or a restore gone
    // wrong) would read as the user deleting everything: it counts as missing instead, and its
    // restore keeps what was saved into it.
    if (!m_isFirstSync && isOtherRootFolder(trimmedRoot, cacheItems)) {
        LOG(ERROR) << "sync" << ": root folder " << Obfuscator::filePath(trimmedRoot)
                   << " is not the folder synced, taken as unavailable";
        return Corvane::OVSyncStatus::RootFolderUnavailable;
    }
    markRootFolder(trimmedRoot, localItems);
    ChangeItemList localChanges =
        getLocalChanges(localItems, cacheItems, reenabledFolders, disabledFolders, !aside.empty());
    if (!aside.empty()) {
        // Made again with the whole cache at any change here or any link.
        if (!localChanges.empty() || !m_heldByLinks.empty()) {
            wholeCache();
            for (const auto &entry : localItems)
                entry.second->setVisited(false);
            for (const auto &entry : cacheItems)
                entry.second->setVisited(false);
            localChanges = getLocalChanges(localItems, cacheItems, reenabledFolders, disabledFolders);
        } else {
            disposer.dispose(localItems);
        }
    }
    LOG(INFO) << "Local changes items: " << localChanges.size();
    {
        // Before the server is asked anything: a refresh that fails there has still met the links,
        // and what they hold must not read as deleted here once they go. Reconcile marks again
        // over its lists; a copy, so that it starts from the scan's links.
        PathsHeldByLinks held = m_heldByLinks;
        ReconcileChanges::holdRecordsBehindLinks(held, localChanges, cacheItems, m_fileSystemStore);
    }

    if (m_config.isToAbort()) {
        LOG(INFO) << "sync" << kInterrupted;
        return Corvane::OVSyncStatus::Cancelled;
    }

    logSyncStep("Getting remote changes...");
    ChangeItemList remoteChanges;
    time_t lastSyncTime = 0;
    const Corvane::OVRequestStatus remoteStatus =
        getRemoteChanges(trimmedRoot, cacheItems, remoteChanges, lastSyncTime, eventSender, wholeCache);
    if (remoteStatus == Corvane::OperationCanceled || m_config.isToAbort()) {
        LOG(INFO) << "sync" << kInterrupted;
        return Corvane::OVSyncStatus::Cancelled;
    }
    if (remoteStatus != Corvane::Success) {
        LOG(ERROR) << "sync" << ": Error during getting remote changes: " << remoteStatus;
        return KVX::CoreUtils::convertToSyncStatus(remoteStatus);
    }
    LOG(INFO) << "remote changes items: " << remoteChanges.size();

    Corvane::ExcludedItemsReport excludedItemsReport;
    ReconcileChanges reconcile(m_fileSystemStore, eventSender, excludedItemsReport, *m_incomingItemsStore,
                               rootFolderPath);

    if (!reconcile.processFolderMoveConflicts(localChanges, remoteChanges, cacheItems)) {
        LOG(WARNING) << "There where some folder move conflicts, after resolution scan again";
        aside.clear();
        cacheItems = FsStoreHelper(m_fileSystemStore).getCacheItems();
        LOG(INFO) << "Cache items count: " << cacheItems.size();
        localChanges = getLocalChanges(trimmedRoot, cacheItems, reenabledFolders, disabledFolders);
        RemoteItemList incomingItems = m_incomingItemsStore->getItems();
        LOG(INFO) << "total remote items: " << incomingItems.size();
        remoteChanges = buildRemoteChanges(trimmedRoot, incomingItems, cacheItems);
        LOG(INFO) << "remote changes items: " << remoteChanges.size();
    }

    // Copies: a second pass of the refresh filters alike.
    if (m_parts.fileSizeFilter)
        reconcile.setFileSizeFilter(std::make_unique<FileSizeFilter>(*m_parts.fileSizeFilter));
    if (m_parts.invalidCharsFilter)
        reconcile.setInvalidCharsFilter(std::make_unique<InvalidCharsFilter>(*m_parts.invalidCharsFilter));
    if (m_parts.fileTypeFilter)
        reconcile.setFileTypeFilter(std::make_unique<FileTypeFilter>(*m_parts.fileTypeFilter));
    if (m_isFirstSync) {
        reconcile.setWatchFolders(m_watchFolders);
        reconcile.setSelectedFolders(selectedFolders);
    }

    reconcile.setPathsHeldByLinks(m_heldByLinks);
    reconcile.fixPathes(localChanges, remoteChanges, cacheItems);
    const auto sharedFolders = std::make_shared<SharedFolderHelper>(
        SyncUtils::getSharedFoldersInfo(localChanges, remoteChanges, cacheItems));
    reconcile.setSharedFolderHelper(sharedFolders);

    logSyncStep("Reconcile changes...");
    if (!aside.empty()) {
        // A server item left out that fits now is fetched in this refresh: a change, reconciled
        // with the whole cache.
        ChangeItemList fitNow;
        reconcile.fetchLeftOutThatFitNow(fitNow, remoteChanges, cacheItems);
        if (!fitNow.empty())
            wholeCache();
    }
    reconcile.setReconcileNotificationsEnabled(m_isFirstSync);
    ChangeItemList changes = reconcile.reconcile(localChanges, remoteChanges, cacheItems);
    const std::vector<Corvane::ExcludedItemInfo> links = reconcile.linksLeftOut(cacheItems, remoteChanges);
    // Only the reconciled list is held while items are transferred. Without changes, the cache
    // items read tell what stands left out.
    if (!changes.empty())
        aside.clear();
    disposer.dispose(localChanges);
    disposer.dispose(remoteChanges);
    if (aside.empty())
        disposer.dispose(cacheItems);

    m_config.setLastFsSyncTime(int64_t(lastSyncTime));
    if (m_isFirstSync)
        m_config.setWatchFolders("");

    LOG(INFO) << "changed items: " << changes.size();

    KVX::CoreUtils::updateQuota(m_config, *m_syncFactory.createRequestManager());
    m_config.save();

    QuotaHandler quotaHandler(m_config);
    const std::string spoolDir = getSpoolDir();
    PropagateActionFactory actionFactory(m_fileSystemStore, spoolDir, eventSender, quotaHandler, m_syncFactory,
                                         *sharedFolders, *m_incomingItemsStore, trimmedRoot);
    PropagationManager propagation(actionFactory, eventSender, m_fileSystemStore, m_config);

    logSummary(changes);

    m_notificationManager->postSyncProcessNotification(Corvane::SyncStatusEvent::PropagateChangeStart);

    logSyncStep("Propagate changes...");
    const bool anyChange = !changes.empty();
    const Corvane::OVRequestStatus propagationStatus = propagation.propagateChanges(std::move(changes));
    // What the transfers left out is told in the set with what reconcile left out.
    for (const Corvane::ExcludedItemInfo &info : eventSender.takeItemsLeftOut())
        excludedItemsReport.addExcludedItem(info);
    // The quota was read before the transfers: read again once something went up, came down or
    // was removed, so that the tray's quota line tells what the account holds now.
    if (anyChange && KVX::CoreUtils::updateQuota(m_config, *m_syncFactory.createRequestManager()))
        m_config.save();
    const bool anotherPass = propagationStatus == Corvane::Success && reconcile.failedConflictMoves() == 0
                             && (propagation.leftForAnotherPass() || reconcile.leftForAnotherPass())
                             && !m_isFirstSync && !m_inAnotherPass;
    if (anotherPass && !m_config.isToAbort()) {
        // What waits below a folder placed under a name of its own, or shown again from a name
        // hidden here, or was moved out from under a link here, is found there now; left to the
        // next refresh, it would wait for one while this one reports all done. The other pass
        // tells what stands left out after it.
        LOG(INFO) << "sync" << ": changes left below folders placed this refresh, made in a second pass";
        m_inAnotherPass = true;
        const Corvane::OVSyncStatus status = sync(rootFolderPath);
        m_inAnotherPass = false;
        return status;
    }
    if (aside.empty() || !tellUnchangedItemsLeftOut(reconcile, excludedItemsReport, aside, cacheItems))
        tellItemsLeftOut(links, reconcile, excludedItemsReport);
    if (propagationStatus != Corvane::Success) {
        LOG(ERROR) << "sync" << ": Error during change propagation remote changes: " << propagationStatus;
        return KVX::CoreUtils::convertToSyncStatus(propagationStatus);
    }
    if (reconcile.failedConflictMoves() > 0) {
        LOG(ERROR) << "sync" << ": " << reconcile.failedConflictMoves()
                   << " local item(s) could not be moved aside for a conflict; kept, and met again next refresh";
        return KVX::CoreUtils::convertToSyncStatus(Corvane::GenericError);
    }
    if (anotherPass) {
        LOG(INFO) << "sync" << kInterrupted;
        return Corvane::OVSyncStatus::Cancelled;
    }
    return Corvane::OVSyncStatus::Success;
}

} // namespace Sync
