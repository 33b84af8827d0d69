#include "sync/RemoteScanner.h"

#include "common/client/SyncEngineConfiguration.h"
#include "common/event/EventSender.h"
#include "common/orvium/OVMediaRequestManager.h"
#include "common/orvium/store/OVSyncItemInfo.h"
#include "common/spdm/AbstractSyncConfig.h"
#include "common/utils/TimeUtils.h"
#include "sync/SyncUtils.h"

#include <easylogging++.h>

#include <algorithm>
#include <sstream>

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

bool RemoteScanner::isInterrupted(const char *operation, Corvane::OVRequestStatus status) const
{
    if (status != Corvane::OperationCanceled && !m_config.isToAbort())
        return false;
    LOG(INFO) << operation << ": interrupting sync loop on user cancellation request";
    return true;
}

Corvane::OVRequestStatus RemoteScanner::scan(time_t since, RemoteItemList &items, time_t &serverTime)
{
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
    serverTime = time_t(requestTime);

    const std::vector<std::string> folderSource{m_folderSource};
    const std::vector<std::string> newFolders = getChangeIdsForSource(folderSource, newIds);
    const std::vector<std::string> updatedFolders = getChangeIdsForSource(folderSource, updatedIds);
    const std::vector<std::string> newFiles = getChangeIdsForSource(m_fileSources, newIds);
    const std::vector<std::string> updatedFiles = getChangeIdsForSource(m_fileSources, updatedIds);
    std::vector<std::string> deletedFolders;
    std::vector<std::string> deletedFiles;
    if (!m_firstSync || !m_cacheEmpty) {
        deletedFolders = getChangeIdsForSource(folderSource, deletedIds);
        deletedFiles = getChangeIdsForSource(m_fileSources, deletedIds);
    }

    m_total = int64_t(newFolders.size() + updatedFolders.size() + newFiles.size() + updatedFiles.size()
                      + deletedFolders.size() + deletedFiles.size());
    m_processed = 0;
    if (m_firstSync && m_eventSender)
        m_eventSender->fireGettingUpdatesEvent(0, m_total);

    LOG(INFO) << "Getting folder items by ids...";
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

Corvane::OVRequestStatus RemoteScanner::getFolderItems(const std::vector<std::string> &newIds,
                                                       const std::vector<std::string> &updatedIds,
                                                       const std::vector<std::string> &deletedIds,
                                                       RemoteItemList &items)
{
    const Corvane::OVRequestStatus status = getFolderItemsByIds(concatenated(newIds, updatedIds), items);
    if (status != Corvane::Success)
        return status;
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
    const size_t pageSize = type == Dir ? folderPageSize : filePageSize;
    const char *operation = type == Dir ? "getFolderItemsByIds" : "getFileItemsByIds";
    for (size_t first = 0; first < ids.size(); first += pageSize) {
        const size_t end = std::min(first + pageSize, ids.size());
        const std::vector<std::string> page(ids.begin() + first, ids.begin() + end);
        LOG(INFO) << "Getting " << page.size() << " items from Server (paging offset=" << first
                  << ", limit=" << pageSize << ")";
        Corvane::CacheItemsList records;
        Corvane::OVRequestStatus status;
        if (type == Dir)
            status = m_factory.createFolderRequestManager()->getFolderItemsFromId(records, page);
        else
            status = m_factory.createRequestManager()->getMediaItemsFromId(records, page);
        if (isInterrupted(operation, status))
            return Corvane::OperationCanceled;
        if (status != Corvane::Success)
            return status;
        RemoteItemList fetched =
            type == Dir ? SyncUtils::convertItemList<RemoteItemList, Corvane::OVSyncableItem, RemoteSyncItem>(
                              std::move(records), Dir)
                        : SyncUtils::convertItemList<RemoteItemList, Corvane::OVSyncItemInfo, RemoteSyncItem>(
                              std::move(records), File);
        if (m_pageFilter)
            m_pageFilter(fetched);
        items.addItemList(std::move(fetched));
        m_processed += int64_t(page.size());
        reportProgress();
    }
    return Corvane::Success;
}

void RemoteScanner::handleProcessedItems(int64_t count)
{
    m_processed += count;
    reportProgress();
}

void RemoteScanner::reportProgress()
{
    if (m_firstSync && m_eventSender)
        m_eventSender->fireGettingUpdatesEvent(m_processed, m_total);
}

} // namespace Sync
