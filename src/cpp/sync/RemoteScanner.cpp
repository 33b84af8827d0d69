/*
 * Asks the server which items changed since a given time and fetches their records page by page
 * into a list of remote items. scan() first gets the ids of new, updated and deleted items, then
 * fetches the folders and after them the files; getFolders() does the same for folders alone, from
 * time 0. Folder pages are fetched and read in turn, while a file page is read on another thread
 * as the next is requested. Pages of both kinds join the result through addPage(), which runs the
 * page filter and moves the progress. A failed or cancelled request ends the work with its status.
 */
#include "sync/RemoteScanner.h"

#include "common/client/SyncEngineConfiguration.h"
#include "common/event/EventSender.h"
#include "common/orvium/OVMediaRequestManager.h"
#include "common/orvium/store/OVSyncItemInfo.h"
#include "common/spdm/AbstractSyncConfig.h"
#include "common/utils/TimeUtils.h"
#include "sync/SyncUtils.h"

#include <easylogging++.h>

#include <set>

#include <algorithm>
#include <future>
#include <sstream>
#include <system_error>

namespace Sync {

namespace {

std::string joined(const std::vector<std::string> &texts)
{
    std::ostringstream out;
    out << "[";
    for (size_t i = 0; i < texts.size(); ++i)
        out << (i ? ", " : "") << texts[i];
    out << "]";
    return out.str();
}

// Keeps the order and any duplicates: the ids of the first list come before those of the second.
std::vector<std::string> concatenated(const std::vector<std::string> &first, const std::vector<std::string> &second)
{
    std::vector<std::string> all;
    all.reserve(first.size() + second.size());
    all.insert(all.end(), first.begin(), first.end());
    all.insert(all.end(), second.begin(), second.end());
    return all;
}

} // namespace

RemoteScanner::RemoteScanner(Corvane::AbstractSyncConfig &config)
    : m_folderSource(SyncEngineConfiguration::getFolderSapiUri())
    , m_fileSources(SyncEngineConfiguration::getFileSapiUris())
    , m_config(config)
    , m_factory(SyncEngineConfiguration::getFileSourceInfo(config.getPictureExtensions(), config.getVideoExtensions(),
                                                           config.getAudioExtensions()),
                SyncEngineConfiguration::getFolderSourceInfo(), config)
{}

RemoteScanner::~RemoteScanner() = default;

// True when the request was cancelled or the configuration asks to abort, even if the request
// itself succeeded. Callers test this before they test for success, so a request that fails during
// an abort is reported as cancelled and not as an error.
bool RemoteScanner::isInterrupted(const char *operation, Corvane::OVRequestStatus status) const
{
    if (status != Corvane::OperationCanceled && !m_config.isToAbort())
        return false;
    LOG(INFO) << operation << ": interrupting sync loop on user cancellation request";
    return true;
}

// On a failure, items may already hold the folders and serverTime may already be set, so the
// caller has to go by the status before using either.
Corvane::OVRequestStatus RemoteScanner::scan(time_t since, RemoteItemList &items, time_t &serverTime)
{
    // Files and folders are asked for in one request, so one server time stands for both.
    const std::vector<std::string> sources = concatenated(m_fileSources, {m_folderSource});
    LOG(INFO) << "Starting fast check for remote content: " << joined(sources);
    const std::string sinceText = Corvane::TimeUtils::unixTimeToString(int64_t(since), true);

    IdsBySource newIds;
    IdsBySource updatedIds;
    IdsBySource deletedIds;
    int64_t requestTime = 0;
    Corvane::OVRequestStatus status = m_factory.createRequestManager()->getPendingChanges(
        sources, sinceText, requestTime, newIds, updatedIds, deletedIds);
    if (isInterrupted("scan", status))
        return Corvane::OperationCanceled;
    if (status != Corvane::Success)
        return status;
    // Taken from the answer that listed the ids, before any record is fetched.
    serverTime = time_t(requestTime);
    // Reset for this scan; the file pages add to it one by one as they are finished.
    m_filesLeftOut = 0;

    const std::vector<std::string> folderSource{m_folderSource};
    const std::vector<std::string> newFolders = getChangeIdsForSource(folderSource, newIds);
    std::vector<std::string> updatedFolders = getChangeIdsForSource(folderSource, updatedIds);
    const std::vector<std::string> newFiles = getChangeIdsForSource(m_fileSources, newIds);
    std::vector<std::string> updatedFiles = getChangeIdsForSource(m_fileSources, updatedIds);
    // Ids the feed names already are not asked for twice; one deleted since is named as such.
    const auto askAgain = [&](const std::vector<std::string> &ids, std::vector<std::string> &updated,
                              const std::vector<std::string> &fresh, const std::vector<std::string> &sources) {
        if (ids.empty())
            return;
        // Holds the ids that need no further request. With a updated, b new and c deleted, asking
        // again for a, c, d and d adds d once: insert() reports an id as new the first time only,
        // which also removes repeats within the list itself.
        std::set<std::string> named(updated.begin(), updated.end());
        named.insert(fresh.begin(), fresh.end());
        for (const std::string &id : getChangeIdsForSource(sources, deletedIds))
            named.insert(id);
        for (const std::string &id : ids) {
            if (named.insert(id).second)
                updated.push_back(id);
        }
    };
    askAgain(m_foldersToAskAgain, updatedFolders, newFolders, folderSource);
    askAgain(m_filesToAskAgain, updatedFiles, newFiles, m_fileSources);
    std::vector<std::string> deletedFolders;
    std::vector<std::string> deletedFiles;
    // A first sync with an empty cache has nothing that a deletion could apply to, so the deleted
    // ids are neither counted nor passed on. With anything in the cache they are needed even on a
    // first sync.
    if (!m_firstSync || !m_cacheEmpty) {
        deletedFolders = getChangeIdsForSource(folderSource, deletedIds);
        deletedFiles = getChangeIdsForSource(m_fileSources, deletedIds);
    }

    // The total is fixed from the ids before any record is fetched, and it includes the deletions.
    m_total = int64_t(newFolders.size() + updatedFolders.size() + newFiles.size() + updatedFiles.size()
                      + deletedFolders.size() + deletedFiles.size());
    m_processed = 0;
    if (m_firstSync && m_eventSender)
        m_eventSender->fireGettingUpdatesEvent(0, m_total);
    // Called before the first record is requested, and not at all when the feed named nothing.
    // Deletions alone are enough for the call, as they are part of the total.
    if (m_total > 0 && m_beforeItems)
        m_beforeItems();

    LOG(INFO) << "Getting folder items by ids...";
    // Collected in a list of their own, so a fetch that breaks off halfway adds no part of the
    // folders to items.
    RemoteItemList folders;
    status = getFolderItems(newFolders, updatedFolders, deletedFolders, folders);
    if (isInterrupted("scan", status))
        return Corvane::OperationCanceled;
    if (status != Corvane::Success)
        return status;
    items.addItemList(std::move(folders));

    LOG(INFO) << "Getting file items by ids...";
    RemoteItemList files;
    status = getFileItems(newFiles, updatedFiles, deletedFiles, files);
    if (isInterrupted("scan", status))
        return Corvane::OperationCanceled;
    if (status == Corvane::Success)
        items.addItemList(std::move(files));
    return status;
}

Corvane::OVRequestStatus RemoteScanner::getFolders(RemoteItemList &folders)
{
    const std::vector<std::string> sources{m_folderSource};
    LOG(INFO) << "Getting list of remote folders";
    // Counting from time 0 makes the feed name the folders as if nothing had been fetched before.
    // The deleted ids and the server time of this answer are not used.
    const std::string sinceText = Corvane::TimeUtils::unixTimeToString(0, true);
    IdsBySource newIds;
    IdsBySource updatedIds;
    IdsBySource deletedIds;
    int64_t serverTime = 0;
    Corvane::OVRequestStatus status = m_factory.createRequestManager()->getPendingChanges(
        sources, sinceText, serverTime, newIds, updatedIds, deletedIds);
    if (isInterrupted("getFolders", status))
        return Corvane::OperationCanceled;
    if (status != Corvane::Success)
        return status;

    LOG(INFO) << "Getting folder items by ids...";
    RemoteItemList found;
    status = getFolderItems(getChangeIdsForSource(sources, newIds), getChangeIdsForSource(sources, updatedIds), {},
                            found);
    if (isInterrupted("getFolders", status))
        return Corvane::OperationCanceled;
    if (status == Corvane::Success)
        folders.addItemList(std::move(found));
    return status;
}

// The ids come in the order of the sources given, and a source the answer does not mention adds
// none.
std::vector<std::string> RemoteScanner::getChangeIdsForSource(const std::vector<std::string> &sources,
                                                              const IdsBySource &ids) const
{
    std::vector<std::string> result;
    for (const std::string &source : sources) {
        const auto it = ids.find(source);
        if (it != ids.end())
            result.insert(result.end(), it->second.begin(), it->second.end());
    }
    return result;
}

// New and updated ids are fetched together, as the records are handled alike from here on;
// RemoteChangeBuilder tells created from modified by comparing with the cache.
Corvane::OVRequestStatus RemoteScanner::getFolderItems(const std::vector<std::string> &newIds,
                                                       const std::vector<std::string> &updatedIds,
                                                       const std::vector<std::string> &deletedIds,
                                                       RemoteItemList &items)
{
    const Corvane::OVRequestStatus status = getFolderItemsByIds(concatenated(newIds, updatedIds), items);
    if (status != Corvane::Success)
        return status;
    // A deleted folder has no record to fetch, so its item is made of the type and id alone. These
    // items do not pass through addPage(), so the page filter does not see them.
    for (const std::string &id : deletedIds) {
        auto item = std::make_unique<RemoteSyncItem>(Dir, id);
        item->setDeleted(true);
        items.addItem(std::move(item));
    }
    return status;
}

Corvane::OVRequestStatus RemoteScanner::getFileItems(const std::vector<std::string> &newIds,
                                                     const std::vector<std::string> &updatedIds,
                                                     const std::vector<std::string> &deletedIds,
                                                     RemoteItemList &items)
{
    const Corvane::OVRequestStatus status = getFileItemsByIds(concatenated(newIds, updatedIds), items);
    if (status != Corvane::Success)
        return status;
    // As for folders, these items carry no name, parent or path; whoever reads the list must look
    // at the deletion mark first.
    for (const std::string &id : deletedIds) {
        auto item = std::make_unique<RemoteSyncItem>(File, id);
        item->setDeleted(true);
        items.addItem(std::move(item));
    }
    return status;
}

Corvane::OVRequestStatus RemoteScanner::getFolderItemsByIds(const std::vector<std::string> &ids,
                                                            RemoteItemList &items)
{
    return getItemsByIds(ids, Dir, items);
}

Corvane::OVRequestStatus RemoteScanner::getFileItemsByIds(const std::vector<std::string> &ids, RemoteItemList &items)
{
    return getItemsByIds(ids, File, items);
}

Corvane::OVRequestStatus RemoteScanner::getItemsByIds(const std::vector<std::string> &ids, ItemType type,
                                                      RemoteItemList &items)
{
    // Files take the overlapping route; the loop below serves folders alone.
    if (type == File)
        return getFileItemsByIdsAhead(ids, items);
    const size_t pageSize = folderPageSize;
    const char *operation = "getFolderItemsByIds";
    for (size_t first = 0; first < ids.size(); first += pageSize) {
        // The last page may be shorter: 250 ids with a page size of 100 would make pages of 100,
        // 100 and 50. Without ids the loop does not run, and the result is a success with no
        // request made.
        const size_t end = std::min(first + pageSize, ids.size());
        const std::vector<std::string> page(ids.begin() + first, ids.begin() + end);
        LOG(INFO) << "Getting " << page.size() << " items from Server (paging offset=" << first
                  << ", limit=" << pageSize << ")";
        Corvane::CacheItemsList records;
        const Corvane::OVRequestStatus status =
            m_factory.createFolderRequestManager()->getFolderItemsFromId(records, page);
        if (isInterrupted(operation, status))
            return Corvane::OperationCanceled;
        if (status != Corvane::Success)
            return status;
        // The count is that of the ids asked for, not of the records returned, so the progress
        // moves on even when the server returns fewer or the filter drops some.
        addPage(SyncUtils::convertItemList<RemoteItemList, Corvane::OVSyncableItem, RemoteSyncItem>(
                    std::move(records), Dir),
                page.size(), items);
    }
    return Corvane::Success;
}

namespace {

// A page of file records: its answer is read on a thread of its own while the next page is asked for.
struct FilePage
{
    // The manager that fetched the answer also reads it and explains a failure, so it stays with
    // the page until finish() is done.
    std::unique_ptr<Corvane::OVMediaRequestManager> manager;
    std::string answer;
    size_t count = 0;
    Corvane::CacheItemsList records;
    Corvane::ESMPStatus parseStatus = Corvane::ESMP_NO_ERROR;
    size_t leftOut = 0;
    bool parsed = false;
    std::future<void> reading;

    // The work holds the address of this page and a reference to the filter: the page must not be
    // moved or freed, and the filter must stay alive, until the reading has ended. The filter runs
    // on the other thread while the caller waits for the next answer, so it must not touch
    // anything the caller changes meanwhile.
    void read(const Corvane::FetchedFileFilter &filter)
    {
        const auto work = [this, &filter] {
            parsed = manager->parseMediaItemsAnswer(answer, records, parseStatus, filter, leftOut);
        };
        try {
            reading = std::async(std::launch::async, work);
        } catch (const std::system_error &) {
            // Without a thread the answer is read when it is needed.
            reading = std::async(std::launch::deferred, work);
        }
    }
    ~FilePage()
    {
        // If an exception drops the page before finish() has taken the result, the thread may
        // still be writing into its members, so they have to outlive it. After get() the future is
        // no longer valid and there is nothing to wait for.
        if (reading.valid())
            reading.wait();
    }
};

} // namespace

// At most one page is being read at any time. Three pages go: fetch 1, read 1 while fetching 2,
// finish 1, read 2 while fetching 3, finish 2, read 3, finish 3. The records thus join items in
// the order of the ids.
Corvane::OVRequestStatus RemoteScanner::getFileItemsByIdsAhead(const std::vector<std::string> &ids,
                                                               RemoteItemList &items)
{
    const char *operation = "getFileItemsByIds";
    std::unique_ptr<FilePage> pending;
    // The records of the page being read join the list; its status.
    const auto finish = [&]() -> Corvane::OVRequestStatus {
        // Taking the page out of pending leaves that empty, so no page is finished twice, and the
        // page is freed when this call returns.
        std::unique_ptr<FilePage> page = std::move(pending);
        // Waits for the thread, or does the reading here if none could be started. An exception
        // thrown while reading comes out at this point.
        page->reading.get();
        m_filesLeftOut += page->leftOut;
        if (!page->parsed)
            return page->manager->itemsAnswerFailure(page->answer, page->parseStatus);
        // The text is kept until here because a failure is explained from it. Freeing it now
        // avoids holding both the text and the items made from the records.
        page->answer = std::string();
        addPage(SyncUtils::convertItemList<RemoteItemList, Corvane::OVSyncItemInfo, RemoteSyncItem>(
                    std::move(page->records), File),
                page->count, items);
        return Corvane::Success;
    };
    for (size_t first = 0; first < ids.size(); first += filePageSize) {
        const size_t end = std::min(first + filePageSize, ids.size());
        const std::vector<std::string> pageIds(ids.begin() + first, ids.begin() + end);
        LOG(INFO) << "Getting " << pageIds.size() << " items from Server (paging offset=" << first
                  << ", limit=" << filePageSize << ")";
        auto page = std::make_unique<FilePage>();
        page->manager = m_factory.createRequestManager();
        page->count = pageIds.size();
        const Corvane::OVRequestStatus status = page->manager->fetchMediaItemsAnswer(pageIds, page->answer);
        // The earlier page is settled before the status of the new request is looked at. If page 1
        // cannot be read and the request for page 2 failed as well, the error of page 1 is
        // returned; if only page 2 failed, the records of page 1 are already in items.
        if (pending) {
            const Corvane::OVRequestStatus previous = finish();
            if (isInterrupted(operation, previous))
                return Corvane::OperationCanceled;
            if (previous != Corvane::Success)
                return previous;
        }
        if (isInterrupted(operation, status))
            return Corvane::OperationCanceled;
        if (status != Corvane::Success)
            return status;
        // An answer that might fail to read is read before anything more is asked for: nothing
        // is asked after a failed page.
        const bool sure = Corvane::OVItemJsonParser::isSureMediaList(page->answer);
        // The move leaves page empty, which is why the answer is examined before it. The earlier
        // page is finished by now, so the page filter, run by finish(), never overlaps with the
        // file filter on the reading thread.
        pending = std::move(page);
        pending->read(m_fileFilter);
        if (!sure) {
            const Corvane::OVRequestStatus read = finish();
            if (isInterrupted(operation, read))
                return Corvane::OperationCanceled;
            if (read != Corvane::Success)
                return read;
        }
    }
    // The loop finishes a page when the next one arrives, so the last is still open here unless it
    // was finished at once.
    if (pending) {
        const Corvane::OVRequestStatus last = finish();
        if (isInterrupted(operation, last))
            return Corvane::OperationCanceled;
        return last;
    }
    return Corvane::Success;
}

// The page filter gets the list before it joins items and may take records out of it. The count is
// passed separately because the list can be shorter than the number of ids asked for.
void RemoteScanner::addPage(RemoteItemList fetched, size_t count, RemoteItemList &items)
{
    if (m_pageFilter)
        m_pageFilter(fetched);
    items.addItemList(std::move(fetched));
    m_processed += int64_t(count);
    reportProgress();
}

// Adds to the same counter as addPage(), so ids already counted with their page must not be passed
// in again.
void RemoteScanner::handleProcessedItems(int64_t count)
{
    m_processed += count;
    reportProgress();
}

// Progress is sent during a first sync alone, and only when there is a sender. The total is the
// one the last scan() worked out.
void RemoteScanner::reportProgress()
{
    if (m_firstSync && m_eventSender)
        m_eventSender->fireGettingUpdatesEvent(m_processed, m_total);
}

} // namespace Sync
