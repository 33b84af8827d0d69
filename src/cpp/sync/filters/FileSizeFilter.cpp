/*
 * Checks a file's size against two limits; filterItem takes its verdict from leavesOut and adds
 * only the log line.
 */
#include "sync/filters/FileSizeFilter.h"

#include "common/utils/Obfuscator.h"

#include <easylogging++.h>

namespace Sync {

FileSizeFilter::FileSizeFilter(int64_t minimumSize, int64_t maximumSize)
    : m_minimumSize(minimumSize)
    , m_maximumSize(maximumSize)
{}

bool FileSizeFilter::leavesOut(const SyncItem &item) const
{
    if (item.isFolder())
        return false;
    const int64_t size = item.getSize();
    // Both limits are inclusive: with 10 and 100, sizes 10 and 100 pass while 9 and 101 are left
    // out.
    return (m_maximumSize > 0 && size > m_maximumSize) || size < m_minimumSize;
}

bool FileSizeFilter::filterItem(const SyncItem &item) const
{
    if (!leavesOut(item))
        return false;
    const int64_t size = item.getSize();
    LOG(INFO) << "filtering file: " << Obfuscator::filePath(item.getPath()) << " size: " << size
              << (size < m_minimumSize ? "  - too small" : "  - too big");
    return true;
}

} // namespace Sync
