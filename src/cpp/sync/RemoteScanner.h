#pragma once

#include "common/orvium/OVRequestStatus.h"
#include "common/orvium/codec/OVItemJsonParser.h"
#include "sync/SyncFactory.h"
#include "sync/SyncItemLists.h"

#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <string>
#include <vector>

class EventSender;

namespace Corvane {
class AbstractSyncConfig;
}

namespace Sync {

// Finds out what changed on the server since the last sync: one changes-feed request for the ids
// of every source, then the records of the new and updated folders (pages of 300 ids) and files
// (pages of 1000 ids). Deleted ids become bare items marked deleted.
//
// The configuration's abort flag is read after the feed and after every page. A scan stopped by
// it answers OperationCanceled, whatever the last request answered, so a cancelled scan is never
// taken for a complete one.
class RemoteScanner
{
public:
    using IdsBySource = std::map<std::string, std::vector<std::string>>;

    static constexpr size_t folderPageSize = 300;
    static constexpr size_t filePageSize = 1000;

    // The configuration is not owned and must outlive the scanner.
    explicit RemoteScanner(Corvane::AbstractSyncConfig &config);
    virtual ~RemoteScanner();

    // The changes since the given time into items; serverTime receives the feed's server time,
    // the next last-sync time.
    Corvane::OVRequestStatus scan(time_t since, RemoteItemList &items, time_t &serverTime);
    // Every folder of the account (never deleted ones).
    Corvane::OVRequestStatus getFolders(RemoteItemList &folders);

    // On a first sync nothing is deleted, and progress is reported to the event sender.
    void setFirstSync(bool firstSync) { m_firstSync = firstSync; }
    // A first sync made again after a failed one has records to delete; a first one has none.
    void setCacheEmpty(bool empty) { m_cacheEmpty = empty; }
    // Not owned; may be null.
    void setEventSender(EventSender *eventSender) { m_eventSender = eventSender; }
    // Applied to each fetched page before it joins the list (such as dropping what the cache
    // already holds), so that a large echo of this client's own writes is never held whole.
    // Empty for none.
    void setPageFilter(std::function<void(RemoteItemList &)> filter) { m_pageFilter = std::move(filter); }
    // Files it names are left out of the fetched pages as they are read, before any record or item
    // is made of them (the page filter sees the rest). Empty for none.
    void setFileFilter(Corvane::FetchedFileFilter filter) { m_fileFilter = std::move(filter); }
    // Called once a scan knows the feed names anything, before any item is asked for or filtered,
    // on the scanning thread. Empty for none.
    void setBeforeItems(std::function<void()> beforeItems) { m_beforeItems = std::move(beforeItems); }
    // Ids asked for in the next scans whatever the feed says, as updated items: the items whose
    // cache records were forgotten, so that they come back as new to this device.
    void setIdsToAskAgain(std::vector<std::string> folders, std::vector<std::string> files)
    {
        m_foldersToAskAgain = std::move(folders);
        m_filesToAskAgain = std::move(files);
    }
    // How many files the file filter left out since the last scan began.
    std::size_t filesLeftOut() const { return m_filesLeftOut; }

    std::vector<std::string> getChangeIdsForSource(const std::vector<std::string> &sources,
                                                   const IdsBySource &ids) const;
    Corvane::OVRequestStatus getFolderItems(const std::vector<std::string> &newIds,
                                            const std::vector<std::string> &updatedIds,
                                            const std::vector<std::string> &deletedIds, RemoteItemList &items);
    Corvane::OVRequestStatus getFileItems(const std::vector<std::string> &newIds,
                                          const std::vector<std::string> &updatedIds,
                                          const std::vector<std::string> &deletedIds, RemoteItemList &items);
    Corvane::OVRequestStatus getFolderItemsByIds(const std::vector<std::string> &ids, RemoteItemList &items);
    Corvane::OVRequestStatus getFileItemsByIds(const std::vector<std::string> &ids, RemoteItemList &items);
    void handleProcessedItems(int64_t count);

private:
    // Whether the operation has to stop for a cancellation; logs it under the operation's name.
    bool isInterrupted(const char *operation, Corvane::OVRequestStatus status) const;
    Corvane::OVRequestStatus getItemsByIds(const std::vector<std::string> &ids, ItemType type, RemoteItemList &items);
    // Each page's answer is read while the next page is asked for.
    Corvane::OVRequestStatus getFileItemsByIdsAhead(const std::vector<std::string> &ids, RemoteItemList &items);
    // A fetched page through the page filter into the list; count ids were asked for.
    void addPage(RemoteItemList fetched, size_t count, RemoteItemList &items);
    void reportProgress();

    const std::string m_folderSource;
    const std::vector<std::string> m_fileSources;
    Corvane::AbstractSyncConfig &m_config;
    SyncFactory m_factory;
    EventSender *m_eventSender = nullptr;
    std::function<void(RemoteItemList &)> m_pageFilter;
    std::function<void()> m_beforeItems;
    Corvane::FetchedFileFilter m_fileFilter;
    std::size_t m_filesLeftOut = 0;
    std::vector<std::string> m_foldersToAskAgain;
    std::vector<std::string> m_filesToAskAgain;
    bool m_firstSync = false;
    bool m_cacheEmpty = true;
    int64_t m_processed = 0;
    int64_t m_total = 0;
};

} // namespace Sync
