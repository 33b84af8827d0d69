/*
 * Holds what a scan found about one file or folder while keeping memory per item low. The name is
 * read from the path's last part as long as the two agree, and rarely needed strings go into a
 * separately allocated block made on first need. Luid and checksum are fetched from disk when
 * first asked for and then kept in that block, even by const methods.
 */
#include "sync/LocalSyncItem.h"

#include "common/utils/FileSystem.h"
#include "common/utils/Obfuscator.h"

#include <easylogging++.h>

namespace Sync {

LocalSyncItem::LocalSyncItem(ItemType type)
    : SyncItem(type)
{}

// The block is copied, not shared, so a luid or checksum computed later by one item does not reach
// the other. A field added to the class must be added here too, or copies and clones lose it.
LocalSyncItem::LocalSyncItem(const LocalSyncItem &other)
    : SyncItem(other)
    , m_path(other.m_path)
    , m_size(other.m_size)
    , m_modificationTime(other.m_modificationTime)
    , m_creationTime(other.m_creationTime)
    , m_modificationMillis(other.m_modificationMillis)
    , m_hidden(other.m_hidden)
    , m_contentUnread(other.m_contentUnread)
    , m_link(other.m_link)
    , m_targetOutside(other.m_targetOutside)
    , m_nameInPath(other.m_nameInPath)
    , m_extra(other.m_extra ? std::make_unique<Extra>(*other.m_extra) : nullptr)
{}

namespace {

std::string_view lastPart(std::string_view path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

} // namespace

void LocalSyncItem::setPath(const std::string &path)
{
    // Changing the path must not rename the item: going from "/a/b" to "/a/c" stores "b" as the
    // name. This has to happen before the assignment below, since the old name exists only in the
    // old path.
    if (m_nameInPath && lastPart(path) != lastPart(m_path)) {
        extra().name = std::string(lastPart(m_path));
        m_nameInPath = false;
    }
    m_path = path;
}

std::string LocalSyncItem::getName() const
{
    if (m_nameInPath)
        return std::string(lastPart(m_path));
    return m_extra ? m_extra->name : std::string();
}

void LocalSyncItem::setName(const std::string &name)
{
    // Compared with the current path, so setting the path first saves the string: with "/a/b", "b"
    // is not stored but "c" is.
    m_nameInPath = !name.empty() && lastPart(m_path) == name;
    if (m_nameInPath) {
        if (m_extra)
            m_extra->name.clear();
    } else if (m_extra || !name.empty()) {
        extra().name = name;
    }
}

std::unique_ptr<LocalSyncItem> LocalSyncItem::clone() const
{
    return std::make_unique<LocalSyncItem>(*this);
}

bool LocalSyncItem::hasModificationTime(int64_t recordedMs) const
{
    const int64_t recordedSeconds = recordedMs / 1000;
    if (recordedSeconds != m_modificationTime)
        return false;
    // With an item at 5 s and 250 ms, records of 5000 and 5250 match, 5100 does not.
    return recordedMs % 1000 == 0 || recordedMs == getModificationTimeMs();
}

bool LocalSyncItem::matchesOnlyBySecond(int64_t recordedMs) const
{
    return hasModificationTime(recordedMs) && recordedMs != getModificationTimeMs();
}

std::string LocalSyncItem::getLuid() const
{
    if (m_extra && !m_extra->luid.empty())
        return m_extra->luid;
    // Nothing is read or written through a link (a folder's id is kept in a file inside it).
    if (m_link)
        return std::string();
    std::string luid;
    const std::string path = getFileSystemPath();
    // Stays true for files, whose lookup does not report it, so only a folder can be marked as
    // new.
    bool carried = true;
    const bool found = isFolder() ? Corvane::FileSystem::folderUniqueId(path, luid, &carried)
                                  : Corvane::FileSystem::fileUniqueId(path, luid);
    if (!found || luid.empty()) {
        LOG(WARNING) << "Cannot get luid for item: " << Obfuscator::filePath(m_path);
        return std::string();
    }
    extra().luid = luid;
    extra().luidNew = !carried;
    return luid;
}

std::string LocalSyncItem::getChecksum() const
{
    if (m_link)
        return std::string();
    if (!m_extra || m_extra->checksum.empty()) {
        const std::string checksum = Corvane::FileSystem::getFileChecksum(getFileSystemPath());
        if (checksum.empty())
            return checksum;
        extra().checksum = checksum;
    }
    return m_extra->checksum;
}

void LocalSyncItem::setFileSystemPath(const std::string &path)
{
    // A stored path survives later setPath calls; without one, the item is opened under whatever
    // its path then is.
    if (path != m_path)
        extra().fileSystemPath = path;
    else if (m_extra)
        m_extra->fileSystemPath.clear();
}

} // namespace Sync
