#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace Corvane {
class FileSystemStoreInterface;
class OVSyncItemInfo;
} // namespace Corvane

namespace Sync {

class IncomingItemsStoreInterface;
class RemoteSyncItem;

// Downloaded files wait here between their transfer and their place, so that the device flushes
// and the cache commits are paid once for many files: the spool files are flushed, then each is
// put in place, their folders are flushed, and only then one transaction records them in sync.
// A process ended at any point leaves nothing recorded that is not whole on disk.
class DownloadBatch
{
public:
    // What putting one file in place gives the cache.
    struct Placed
    {
        // The file's record in sync; null when the file did not take its place.
        std::unique_ptr<Corvane::OVSyncItemInfo> record;
        bool isNew = false;
        // Left the incoming-changes store once the record is stored.
        const RemoteSyncItem *incoming = nullptr;
        // Flushed before anything is recorded.
        std::string folder;
        // Runs once the batch is recorded (events, removals that wait for the record).
        std::function<void(bool stored)> after;
        // The change's path when the file could not take its place: the refresh does not end
        // in success (empty when placed, or left out on purpose).
        std::string failed;
    };
    using Place = std::function<Placed()>;

    DownloadBatch(Corvane::FileSystemStoreInterface &store, IncomingItemsStoreInterface &incoming,
                  std::size_t maxFiles = 128, int64_t maxBytes = 32 * 1024 * 1024);
    // Finishes what is pending.
    ~DownloadBatch();
    DownloadBatch(const DownloadBatch &) = delete;
    DownloadBatch &operator=(const DownloadBatch &) = delete;

    // The complete spool file waits for its place; paths are those the placing touches. A full
    // batch finishes at once.
    void add(const std::string &spool, int64_t size, const std::vector<std::string> &paths, Place place);
    // A change at one of these paths must see the batch's files in place and recorded first.
    bool touches(const std::vector<std::string> &paths) const;
    void finish();
    std::size_t pending() const { return m_pending.size(); }
    // The paths of the files that could not take their place since the last call.
    std::vector<std::string> takeFailures();

private:
    struct Pending
    {
        std::string spool;
        Place place;
    };

    Corvane::FileSystemStoreInterface &m_store;
    IncomingItemsStoreInterface &m_incoming;
    const std::size_t m_maxFiles;
    const int64_t m_maxBytes;
    std::vector<Pending> m_pending;
    std::set<std::string> m_paths;
    int64_t m_bytes = 0;
    std::vector<std::string> m_failures;
};

} // namespace Sync
