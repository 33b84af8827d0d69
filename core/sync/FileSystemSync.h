#pragma once

#include "common/orvium/OVRequestStatus.h"
#include "core/sync/FileSystemSyncManagerInterface.h"
#include "sync/PathsHeldByLinks.h"
#include "sync/SyncFactory.h"
#include "sync/SyncItemLists.h"
#include "sync/WatchFolder.h"

#include "common/event/ExcludedItemInfo.h"

#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

class ClientConfig;
class EventSender;

namespace Corvane {
class ExcludedItemsReport;
class FileSystemStoreInterface;
} // namespace Corvane

namespace Sync {

class FileSizeFilter;
class FileTypeFilter;
class IncomingItemsStoreInterface;
class InvalidCharsFilter;
class LocalScannerInterface;
class ItemsLeftOut;
class ReconcileChanges;
class RecordsLeftAside;
class RemoteScanner;

// The engine's file-system sync: scans both sides, reconciles them against the item cache and
// propagates the result. One object serves one refresh.
class FileSystemSync : public Corvane::FileSystemSyncManagerInterface
{
public:
    static constexpr const char *SOURCE_NAME = "FileSystem";

    // What the refresh works with, built by the caller: the scanners of both sides and the
    // filters reconcile applies (the invalid-characters one over the root folder). Request
    // managers come from the sync factory.
    struct Parts
    {
        std::unique_ptr<LocalScannerInterface> localScanner;
        std::unique_ptr<RemoteScanner> remoteScanner;
        std::unique_ptr<FileSizeFilter> fileSizeFilter;
        std::unique_ptr<FileTypeFilter> fileTypeFilter;
        std::unique_ptr<InvalidCharsFilter> invalidCharsFilter;
    };

    // The configuration and the item cache are the caller's and must outlive the object.
    FileSystemSync(ClientConfig &config, Corvane::FileSystemStoreInterface &fileSystemStore,
                   std::unique_ptr<IncomingItemsStoreInterface> incomingItemsStore, const SyncFactory &syncFactory,
                   Parts parts);
    ~FileSystemSync() override;
    FileSystemSync(const FileSystemSync &) = delete;
    FileSystemSync &operator=(const FileSystemSync &) = delete;

    Corvane::OVSyncStatus sync(const std::string &rootFolderPath) override;
    void setNotificationManager(std::shared_ptr<Corvane::SyncProcessNotificationManager> manager) override;
    void cleanup() override;
    std::string getName() const override;
    bool isFirstSync() const override;

    // The watch folders of the configuration's text form; bad entries are logged and skipped.
    static std::vector<WatchFolder> deserializeWatchFolders(const std::string &text);
    // Counts by side, item type and change type, as logged before propagation.
    static std::vector<std::string> summaryLines(const ChangeItemList &changes);

private:
    bool performRootFolderStatusCheck(const std::string &rootFolderPath) const;
    void performSelectiveSyncReenabledFoldersActions(const std::vector<std::string> &reenabledFolders);
    bool performRestoredRootFolderActions(const std::string &rootFolderPath,
                                          const std::vector<std::string> &reenabledFolders);
    void markRootFolder(const std::string &trimmedRoot, const LocalItemList &localItems);
    ChangeItemList getLocalChanges(const std::string &rootFolderPath, CacheItemList &cacheItems,
                                   const std::vector<std::string> &reenabledFolders,
                                   const std::vector<std::string> &disabledFolders);
    // The changes of a scan already made; keeps the scan's links. The scan is let go unless kept
    // for the changes to be made again.
    ChangeItemList getLocalChanges(LocalItemList &localItems, CacheItemList &cacheItems,
                                   const std::vector<std::string> &reenabledFolders,
                                   const std::vector<std::string> &disabledFolders, bool keepScan = false);
    static bool keepsTheRootFolder(const RemoteItemList &scanned, const CacheItemList &cacheItems);
    // `wholeCache` makes the cache items the whole cache, before anything the server sends is
    // compared with them.
    Corvane::OVRequestStatus getRemoteChanges(const std::string &rootFolderPath, const CacheItemList &cacheItems,
                                              ChangeItemList &remoteChanges, time_t &lastSyncTime,
                                              EventSender &eventSender, const std::function<void()> &wholeCache);
    ChangeItemList buildRemoteChanges(const std::string &rootFolderPath, RemoteItemList &incomingItems,
                                      const CacheItemList &cacheItems);
    // Tells the tray every item standing left out once the changes are made, as one set: the
    // links of the scan, the records the cache keeps as left out, and what else the refresh found
    // that no record keeps. Sent again only when the tray's copy differs.
    void tellItemsLeftOut(const std::vector<Corvane::ExcludedItemInfo> &links, const ReconcileChanges &reconcile,
                          const Corvane::ExcludedItemsReport &report);
    // The same for a refresh that changed nothing and read the cache without records set aside:
    // from the cache items it read and what it noted of those set aside. False, having told
    // nothing, when the set differs from the tray's or cannot be told apart so: it is then read
    // whole from the cache.
    bool tellUnchangedItemsLeftOut(const ReconcileChanges &reconcile, const Corvane::ExcludedItemsReport &report,
                                   const RecordsLeftAside &aside, const CacheItemList &cacheItems);
    // What the set tells of a record the cache keeps as left out, as it stands after the refresh:
    // the item added to the set, or the record noted as gone.
    // What the scan left out for what it is and what the refresh found that no record keeps.
    void tellWhatNoRecordKeeps(const Corvane::ExcludedItemsReport &report, ItemsLeftOut &leftOut) const;
    void tellRecord(const CacheSyncItem &record, const ReconcileChanges &reconcile, ItemsLeftOut &leftOut,
                    std::vector<uint32_t> &goneFiles, std::vector<uint32_t> &goneFolders) const;
    std::string getSpoolDir() const;
    static void logSyncStep(const std::string &step);
    static void logSummary(const ChangeItemList &changes);

    ClientConfig &m_config;
    Corvane::FileSystemStoreInterface &m_fileSystemStore;
    std::unique_ptr<IncomingItemsStoreInterface> m_incomingItemsStore;
    SyncFactory m_syncFactory;
    Parts m_parts;
    std::shared_ptr<Corvane::SyncProcessNotificationManager> m_notificationManager;
    std::string m_sourceName;
    bool m_isFirstSync;
    bool m_inAnotherPass = false;
    std::vector<WatchFolder> m_watchFolders;
    // The links the last scan found.
    PathsHeldByLinks m_heldByLinks;
    // What it left out for what it is (a folder it could not read, a pipe, ...).
    std::vector<Corvane::ExcludedItemInfo> m_scanLeftOut;
    // Frees the large lists of the running sync() on threads of their own; null outside it.
    class Disposer;
    Disposer *m_disposer = nullptr;
};

} // namespace Sync
