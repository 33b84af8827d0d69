#include "sync/filters/FileSizeFilter.h"

#include "common/utils/Obfuscator.h"

#include <easylogging++.h>

namespace Sync {

FileSizeFilter::FileSizeFilter(int64_t minimumSize, int64_t maximumSize)
    : m_minimumSize(minimumSize)
    , m_maximumSize(maximumSize)
{}

bool FileSizeFilter::filterItem(const SyncItem &item) const
{
    if (item.isFolder())
        return false;
    const int64_t size = item.getSize();
    if (m_maximumSize > 0 && size > m_maximumSize) {
        LOG(INFO) << "filtering file: " << Obfuscator::filePath(item.getPath()) << " size: " << size << "  - too big";
        return true;
    }
    if (size < m_minimumSize) {
        LOG(INFO) << "filtering file: " << Obfuscator::filePath(item.getPath()) << " size: " << size << "  - too small";
        return true;
    }
    return false;
}

} // namespace Sync
