/*
 * Runs the disk flushes and cache writes for a group of downloads in one pass. add queues a spool
 * path with its callback and calls finish once a limit is reached, touches tells a caller that a
 * path is still queued, and takeFailures hands over what went wrong. finish works in stages, each
 * taking only what the earlier ones let through: flushed spool files, placed files, flushed
 * folders, stored records, cleared incoming items. The after callbacks come last.
 */
#include "sync/propagation/DownloadBatch.h"

#include "common/orvium/store/FileSystemStoreInterface.h"
#include "common/orvium/store/OVSyncItemInfo.h"
#include "common/utils/FileSystem.h"
#include "common/utils/Obfuscator.h"
#include "sync/IncomingItemsStoreInterface.h"

#include <easylogging++.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace Sync {

DownloadBatch::DownloadBatch(Corvane::FileSystemStoreInterface &store, IncomingItemsStoreInterface &incoming,
                             std::size_t maxFiles, int64_t maxBytes)
    : m_store(store)
    , m_incoming(incoming)
    , m_maxFiles(maxFiles)
    , m_maxBytes(maxBytes)
{
}

// Runs the waiting callbacks, so both stores and whatever the callbacks refer to must still exist.
// Failures noted here can no longer be collected; call finish first where they matter.
DownloadBatch::~DownloadBatch()
{
    finish();
}

void DownloadBatch::add(const std::string &spool, int64_t size, const std::vector<std::string> &paths, Place place)
{
    m_pending.push_back({spool, std::move(place)});
    for (const std::string &path : paths) {
        if (!path.empty())
            m_paths.insert(path);
    }
    m_bytes += size;
    // Checked after the file is added, so the total may pass the limit: with 32 MiB allowed, 31
    // MiB waiting and a 5 MiB file finish together at 36 MiB.
    if (m_pending.size() >= m_maxFiles || m_bytes >= m_maxBytes)
        finish();
}

bool DownloadBatch::touches(const std::vector<std::string> &paths) const
{
    for (const std::string &path : paths) {
        if (m_paths.count(path))
            return true;
    }
    return false;
}

void DownloadBatch::finish()
{
    if (m_pending.empty())
        return;
    std::vector<Pending> pending;
    // The members are emptied before any callback runs, so a callback that reaches this batch
    // again does not meet the same files twice.
    pending.swap(m_pending);
    m_paths.clear();
    m_bytes = 0;

    // Every file's write-back starts before the first flush waits, so the device takes them
    // together rather than one after the other.
    for (const Pending &item : pending) {
        const int descriptor = ::open(item.spool.c_str(), O_RDONLY | O_CLOEXEC);
        if (descriptor < 0)
            continue;
        ::sync_file_range(descriptor, 0, 0, SYNC_FILE_RANGE_WRITE);
        ::close(descriptor);
    }
    // Only files whose bytes are all on the device take their place.
    std::vector<Pending *> flushed;
    // The pointers into pending stay valid because the vector no longer changes size.
    for (Pending &item : pending) {
        if (Corvane::FileSystem::flushFile(item.spool))
            flushed.push_back(&item);
        else {
            // The place callback of such a file is not called, so it gets no record and no after
            // callback.
            LOG(ERROR) << "Cannot flush downloaded file " << Obfuscator::filePath(item.spool) << " : "
                       << strerror(errno) << "; it is placed next refresh";
            m_failures.push_back(item.spool);
        }
    }
    std::vector<Placed> placed;
    placed.reserve(flushed.size());
    for (Pending *item : flushed) {
        placed.push_back(item->place());
        if (!placed.back().failed.empty())
            m_failures.push_back(placed.back().failed);
    }

    std::set<std::string> folders;
    for (const Placed &item : placed) {
        if (item.record && !item.folder.empty())
            folders.insert(item.folder);
    }
    for (const std::string &folder : folders) {
        if (!Corvane::FileSystem::flushFolder(folder))
            LOG(WARNING) << "Cannot flush the folder " << Obfuscator::filePath(folder) << " : " << strerror(errno);
    }

    std::vector<Corvane::OVStoreEntry *> added;
    std::vector<Corvane::OVStoreEntry *> updated;
    for (const Placed &item : placed) {
        if (item.record)
            (item.isNew ? added : updated).push_back(item.record.get());
    }
    // An empty list counts as stored. The two lists succeed or fail separately: if 3 added records
    // fail and 5 updated ones are stored, the message below says 3.
    const bool addedStored = added.empty() || m_store.addFiles(added);
    const bool updatedStored = updated.empty() || m_store.updateFiles(updated);
    if (!addedStored || !updatedStored)
        LOG(ERROR) << "Cannot record " << (addedStored ? 0 : added.size()) + (updatedStored ? 0 : updated.size())
                   << " downloaded files in the cache; they are compared again next refresh";

    std::vector<RemoteSyncItem *> done;
    for (const Placed &item : placed) {
        // A file whose record was not stored keeps its incoming change, which would otherwise be
        // lost with nothing in the cache to show for it.
        const bool stored = item.record && (item.isNew ? addedStored : updatedStored);
        if (stored && item.incoming)
            done.push_back(const_cast<RemoteSyncItem *>(item.incoming));
    }
    if (!done.empty())
        m_incoming.removeItems(done);
    for (const Placed &item : placed) {
        // Also runs for a file without a record, with false. It comes after the cache write
        // because a callback may remove an old copy that the stored record has replaced.
        if (item.after)
            item.after(item.record && (item.isNew ? addedStored : updatedStored));
    }
}

std::vector<std::string> DownloadBatch::takeFailures()
{
    // Swapping empties the member, so a failure is handed out once.
    std::vector<std::string> failures;
    failures.swap(m_failures);
    return failures;
}

} // namespace Sync
