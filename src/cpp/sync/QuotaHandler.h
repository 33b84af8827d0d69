#pragma once

#include <cstdint>
#include <string>

namespace Corvane {
class AbstractSyncConfig;
}

namespace Sync {

class ChangeSyncItem;

// Whether a transfer fits: an upload into the cloud quota, a download onto the local disk
// without eating into the space that must stay free. Also keeps the used space up to date after
// each upload, so the next check of the same refresh sees it.
class QuotaHandler
{
public:
    explicit QuotaHandler(Corvane::AbstractSyncConfig &config);
    virtual ~QuotaHandler();
    QuotaHandler(const QuotaHandler &) = delete;
    QuotaHandler &operator=(const QuotaHandler &) = delete;

    virtual bool fitsInTheCloud(const ChangeSyncItem &change) const;
    virtual bool fitsOnLocalStorage(const ChangeSyncItem &change) const;
    // Changes the used space in the configuration, in memory only.
    virtual void updateQuotaWithItem(const ChangeSyncItem &change) const;

    // The rules themselves, free of the configuration and the disk.

    // What an upload adds to the used space: the local size, less the cached size for a
    // modification. Needs a local item.
    static int64_t uploadDelta(const ChangeSyncItem &change);
    // quota -1: no quota known.
    static bool fitsInCloud(int64_t quota, bool unlimited, uint64_t groupUsedSpace, int64_t delta);
    // limit: "<n>%" of the disk that may be used, or a number of MiB that must stay free.
    static bool fitsOnDisk(const std::string &limit, uint64_t totalBytes, uint64_t availableBytes, int64_t size);
    // Used space never drops below zero.
    static uint64_t usedSpaceAfter(uint64_t usedSpace, int64_t delta);

private:
    Corvane::AbstractSyncConfig &m_config;
};

} // namespace Sync
