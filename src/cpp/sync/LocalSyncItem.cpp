#include "sync/LocalSyncItem.h"

#include "common/utils/FileSystem.h"
#include "common/utils/Obfuscator.h"

#include <easylogging++.h>

namespace Sync {

LocalSyncItem::LocalSyncItem(ItemType type)
    : SyncItem(type)
{}

LocalSyncItem::LocalSyncItem(const LocalSyncItem &other) = default;

std::unique_ptr<LocalSyncItem> LocalSyncItem::clone() const
{
    return std::make_unique<LocalSyncItem>(*this);
}

bool LocalSyncItem::hasModificationTime(int64_t recordedMs) const
{
    const int64_t recordedSeconds = recordedMs / 1000;
    if (recordedSeconds != m_modificationTime)
        return false;
    return recordedMs % 1000 == 0 || recordedMs == getModificationTimeMs();
}

bool LocalSyncItem::matchesOnlyBySecond(int64_t recordedMs) const
{
    return hasModificationTime(recordedMs) && recordedMs != getModificationTimeMs();
}

std::string LocalSyncItem::getLuid() const
{
    if (!m_luid.empty())
        return m_luid;
    std::string luid;
    const std::string path = getFileSystemPath();
    const bool found = isFolder() ? Corvane::FileSystem::folderUniqueId(path, luid)
                                  : Corvane::FileSystem::fileUniqueId(path, luid);
    if (!found || luid.empty()) {
        LOG(WARNING) << "Cannot get luid for item: " << Obfuscator::filePath(m_path);
        return std::string();
    }
    m_luid = luid;
    return m_luid;
}

std::string LocalSyncItem::getChecksum() const
{
    if (m_checksum.empty())
        m_checksum = Corvane::FileSystem::getFileChecksum(getFileSystemPath());
    return m_checksum;
}

void LocalSyncItem::setFileSystemPath(const std::string &path)
{
    if (path == m_path)
        m_fileSystemPath.clear();
    else
        m_fileSystemPath = path;
}

} // namespace Sync
