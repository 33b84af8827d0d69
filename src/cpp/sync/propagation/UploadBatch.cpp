/*
 * Gathers finished file records and hands them to the store in groups: when a count or byte limit
 * is reached, before a large transfer, on finish() or at destruction. After each write the
 * callbacks run in the order of adding and learn whether it succeeded. Parent guids found by path
 * are kept as long as the batch lives.
 */
#include "sync/propagation/UploadBatch.h"

#include "common/orvium/store/FileSystemStoreInterface.h"
#include "common/orvium/store/OVSyncItemInfo.h"
#include "common/utils/PathUtils.h"
#include "sync/ChangeSyncItem.h"
#include "sync/StoreItemsUtils.h"

#include <easylogging++.h>

namespace Sync {

UploadBatch::UploadBatch(Corvane::FileSystemStoreInterface &store, std::size_t maxFiles, int64_t maxBytes)
    : m_store(store)
    , m_maxFiles(maxFiles)
    , m_maxBytes(maxBytes)
{
}

UploadBatch::~UploadBatch()
{
    // Callbacks may still run here, so the store and whatever they capture must outlive the batch.
    finish();
}

void UploadBatch::add(std::unique_ptr<Corvane::OVSyncItemInfo> record, After after)
{
    if (!record)
        return;
    m_bytes += record->getSize();
    m_pending.push_back({std::move(record), std::move(after)});
    // Tested after adding, so the record that reaches a limit is written too: with maxFiles 128,
    // the 128th add writes all 128.
    if (m_pending.size() >= m_maxFiles || m_bytes >= m_maxBytes)
        finish();
}

void UploadBatch::beforeTransfer(int64_t size)
{
    if (size >= m_maxBytes)
        finish();
}

void UploadBatch::finish()
{
    if (m_pending.empty())
        return;
    std::vector<Pending> pending;
    // Emptied before any callback runs, so one that calls add() or finish() cannot write these
    // records twice.
    pending.swap(m_pending);
    m_bytes = 0;

    std::vector<Corvane::OVStoreEntry *> records;
    records.reserve(pending.size());
    for (const Pending &item : pending)
        records.push_back(item.record.get());
    const bool stored = m_store.updateFiles(records);
    if (!stored)
        LOG(ERROR) << "Cannot record " << records.size()
                   << " uploaded files in the cache; their uploads are resumed next refresh";
    for (const Pending &item : pending) {
        if (item.after)
            item.after(*item.record, stored);
    }
}

std::string UploadBatch::parentGuid(const ChangeSyncItem &change)
{
    // A change that names its parent is checked against the cache as usual.
    if (!change.getParentGuid().empty())
        return StoreItemsUtils::getParentGuid(change, m_store);
    const std::string folder = PathUtils::getParentPath(change.getPath());
    const auto known = m_folderGuids.find(folder);
    if (known != m_folderGuids.end())
        return known->second;
    const std::string guid = StoreItemsUtils::getParentGuid(change, m_store);
    // An empty guid is not kept, so the folder's next file looks again.
    if (!guid.empty())
        m_folderGuids.emplace(folder, guid);
    return guid;
}

} // namespace Sync
