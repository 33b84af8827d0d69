/*
 * Decides whether an upload fits the group's cloud quota and whether a download fits the local
 * disk, and books the size of uploads. The member functions fetch the numbers from the
 * configuration, the change and the disk, then hand them to static functions that do the
 * arithmetic. The upload check and the booking share uploadDelta, so both count the same number of
 * bytes. Sums are made in 128 bits and clamped when they return to 64.
 */
#include "sync/QuotaHandler.h"

#include "common/orvium/store/OVSyncableItem.h"
#include "common/spdm/AbstractSyncConfig.h"
#include "common/utils/FileSystem.h"
#include "common/utils/Obfuscator.h"
#include "sync/ChangeSyncItem.h"

#include <easylogging++.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace Sync {

namespace {

// Byte counts of a whole disk times a percentage, or a used count minus a shrinking file, leave
// 64 bits; the sums are made wide and only the answers come back.
using Wide = __int128;

// Clamps instead of wrapping, so a huge positive result cannot turn negative.
int64_t narrow(Wide value)
{
    if (value > Wide(std::numeric_limits<int64_t>::max()))
        return std::numeric_limits<int64_t>::max();
    if (value < Wide(std::numeric_limits<int64_t>::min()))
        return std::numeric_limits<int64_t>::min();
    return int64_t(value);
}

} // namespace

QuotaHandler::QuotaHandler(Corvane::AbstractSyncConfig &config)
    : m_config(config)
{
}

QuotaHandler::~QuotaHandler() = default;

// A modification from 100 to 70 bytes gives -30. A new file, or a modification with no cached
// item, counts in full.
int64_t QuotaHandler::uploadDelta(const ChangeSyncItem &change)
{
    int64_t delta = change.getLocalSyncItem()->getSize();
    const Corvane::OVSyncableItem *cached = change.getCacheStoreItem();
    if (change.getChangeType() == Modified && cached)
        delta = narrow(Wide(delta) - cached->getSize());
    return delta;
}

bool QuotaHandler::fitsInCloud(int64_t quota, bool unlimited, uint64_t groupUsedSpace, int64_t delta)
{
    if (quota == -1 || unlimited)
        return true;
    // Signed: a group over its quota has negative room, and only a shrinking file fits then.
    return Wide(delta) < Wide(quota) - Wide(groupUsedSpace);
}

bool QuotaHandler::fitsOnDisk(const std::string &limit, uint64_t totalBytes, uint64_t availableBytes, int64_t size)
{
    if (!limit.empty() && limit.back() == '%') {
        int percent = 0;
        // Text with no leading number counts as 0 percent, which refuses every download of zero or
        // more bytes.
        if (std::sscanf(limit.c_str(), "%d%%", &percent) != 1)
            percent = 0;
        percent = std::clamp(percent, 0, 100);
        const Wide limitBytes = Wide(totalBytes) * percent / 100;
        // With 1000 bytes in total, 300 available and a limit of 80%, the limit is 800: a download
        // of 50 makes 750 and fits, one of 100 makes exactly 800 and does not.
        const Wide used = Wide(totalBytes) - Wide(availableBytes) + size;
        if (used < limitBytes)
            return true;
        LOG(ERROR) << "Local storage full: used = " << narrow(used) << ", limit = " << narrow(limitBytes)
                   << " [bytes] (" << percent << "%)";
        return false;
    }
    // A negative amount to keep free would let a download grow past the free space.
    const Wide limitBytes = Wide(std::max<long long>(0, std::atoll(limit.c_str()))) * 1048576;
    // Goes below zero when the item is larger than the free space; in unsigned 64 bits, 10 - 20
    // would wrap to a huge value and pass the check.
    const Wide remaining = Wide(availableBytes) - size;
    if (remaining > limitBytes)
        return true;
    LOG(ERROR) << "Local storage full: available = " << narrow(remaining) << ", limit = " << narrow(limitBytes)
               << " [bytes]";
    return false;
}

uint64_t QuotaHandler::usedSpaceAfter(uint64_t usedSpace, int64_t delta)
{
    const Wide after = Wide(usedSpace) + delta;
    // A negative result cast to unsigned would become an enormous used space and make later
    // uploads look over quota.
    if (after < 0)
        return 0;
    if (after > Wide(std::numeric_limits<uint64_t>::max()))
        return std::numeric_limits<uint64_t>::max();
    return uint64_t(after);
}

bool QuotaHandler::fitsInTheCloud(const ChangeSyncItem &change) const
{
    const int64_t quota = m_config.getQuota();
    if (quota == -1 || m_config.getIsUnlimitedQuota())
        return true;
    // Without a local item there is no size to compare, so the change is let through rather than
    // blocked for quota.
    if (!change.getLocalSyncItem()) {
        LOG(ERROR) << "fitsInTheCloud" << ": wrong input parameters";
        return true;
    }
    return fitsInCloud(quota, false, m_config.getGroupUsedSpace(), uploadDelta(change));
}

bool QuotaHandler::fitsOnLocalStorage(const ChangeSyncItem &change) const
{
    const RemoteSyncItem *remote = change.getRemoteItem();
    if (!remote) {
        // Nothing to download; the action reports that itself.
        LOG(ERROR) << "fitsOnLocalStorage" << ": wrong input parameters";
        return true;
    }
    // The full remote size is counted, with no credit for a local copy the download may replace.
    const int64_t size = remote->getSize();
    uint64_t total = 0;
    uint64_t available = 0;
    bool fits = false;
    // Cleared so that the code logged below cannot be left over from an earlier call.
    errno = 0;
    if (Corvane::FileSystem::getFreeDiskSpace(m_config.getRootFolderPath().c_str(), total, available) != 0) {
        LOG(INFO) << "isLocalStorageAvailable" << " can't get the free space on disk, items are rejected. Code "
                  << errno;
    } else {
        fits = fitsOnDisk(m_config.getLocalStorageLimit(), total, available, size);
    }
    if (!fits) {
        LOG(INFO) << "Can't download item " << Obfuscator::filePath(change.getPath())
                  << " : not enough space on local storage; item size = " << size;
    }
    return fits;
}

// Call it once per upload, while the cached item still has the old size: with the new size already
// in the cache, a modification would add 0. A file grown from 100 to 130 raises both the user's
// and the group's used space by 30.
void QuotaHandler::updateQuotaWithItem(const ChangeSyncItem &change) const
{
    if (!change.getLocalSyncItem()) {
        LOG(ERROR) << "updateQuotaWithItem" << ": wrong input parameters";
        return;
    }
    const int64_t delta = uploadDelta(change);
    m_config.setUserUsedSpace(usedSpaceAfter(m_config.getUserUsedSpace(), delta));
    m_config.setGroupUsedSpace(usedSpaceAfter(m_config.getGroupUsedSpace(), delta));
}

} // namespace Sync
