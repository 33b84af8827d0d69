#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace Corvane {
class FileSystemStoreInterface;
class OVSyncItemInfo;
} // namespace Corvane

namespace Sync {

class ChangeSyncItem;

// Uploads the server has confirmed wait here for their in-sync record, so that one transaction
// records many files. Each file's record was stored as pending (with its server guid) before its
// content went out, so a process ended before the batch is recorded leaves pending records that
// the next refresh resumes; nothing is recorded in sync that the server has not confirmed.
class UploadBatch
{
public:
    // Runs once the batch is recorded (the file's end-of-upload events).
    using After = std::function<void(const Corvane::OVSyncItemInfo &record, bool stored)>;

    explicit UploadBatch(Corvane::FileSystemStoreInterface &store, std::size_t maxFiles = 128,
                         int64_t maxBytes = 16 * 1024 * 1024);
    // Records what is pending.
    ~UploadBatch();
    UploadBatch(const UploadBatch &) = delete;
    UploadBatch &operator=(const UploadBatch &) = delete;

    // A record the server confirmed, in its in-sync state. A full batch is recorded at once.
    void add(std::unique_ptr<Corvane::OVSyncItemInfo> record, After after);
    // A transfer that takes a while is about to start: what waits is recorded first, so that
    // its files are not shown as uploading all along.
    void beforeTransfer(int64_t size);
    void finish();
    std::size_t pending() const { return m_pending.size(); }

    // The parent folder guid of a new file, as StoreItemsUtils::getParentGuid finds it. Folders
    // do not change while files go up, so a folder's guid is looked up once for all its files.
    std::string parentGuid(const ChangeSyncItem &change);

private:
    struct Pending
    {
        std::unique_ptr<Corvane::OVSyncItemInfo> record;
        After after;
    };

    Corvane::FileSystemStoreInterface &m_store;
    const std::size_t m_maxFiles;
    const int64_t m_maxBytes;
    std::vector<Pending> m_pending;
    int64_t m_bytes = 0;
    std::unordered_map<std::string, std::string> m_folderGuids;
};

} // namespace Sync
