/*
 * Judges a path first by its text, then by what stands on the disk. mayChange keeps that order
 * because the link check starts searching just past the root's length, which means something only
 * for a path already known to lie below the root. Disk answers are not kept, so each holds only
 * for the moment it was asked.
 */
#include "sync/propagation/LocalTreeGuard.h"

#include "common/utils/FileSystem.h"
#include "common/utils/FileSystemOS.h"
#include "common/utils/Obfuscator.h"
#include "common/utils/PathUtils.h"

#include <easylogging++.h>

#include <map>

namespace Sync {

LocalTreeGuard::LocalTreeGuard(const std::string &rootFolder)
    : m_rootFolder(PathUtils::removeTrailingSlashes(rootFolder))
{
}

bool LocalTreeGuard::isBelowRoot(const std::string &path) const
{
    if (m_rootFolder.empty() || m_rootFolder[0] != '/' || path.size() <= m_rootFolder.size() + 1)
        return false;
    // The slash test stops a sibling sharing the prefix: with root "/r/Sync", "/r/Sync2/a" has '2'
    // where the slash must be.
    if (path.compare(0, m_rootFolder.size(), m_rootFolder) != 0 || path[m_rootFolder.size()] != '/')
        return false;
    size_t start = m_rootFolder.size() + 1;
    for (;;) {
        const size_t end = path.find('/', start);
        const std::string component = path.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // A trailing slash leaves an empty last component, so "/r/a/" is refused just as "/r//a"
        // is.
        if (component.empty() || component == "." || component == ".." || component.find('\0') != std::string::npos)
            return false;
        if (end == std::string::npos)
            return true;
        start = end + 1;
    }
}

bool LocalTreeGuard::hasNoLinkAbove(const std::string &path) const
{
    // With root "/r", the path "/r/a/b/c" has "/r/a" and "/r/a/b" checked; neither the root nor
    // "c" itself is.
    size_t end = path.find('/', m_rootFolder.size() + 1);
    while (end != std::string::npos) {
        const Entry entry = readEntry(path.substr(0, end));
        if (entry.kind == Entry::Absent)
            return true;
        if (entry.kind != Entry::Folder)
            return false;
        end = path.find('/', end + 1);
    }
    return true;
}

bool LocalTreeGuard::mayChange(const std::string &path, const char *operation) const
{
    if (!isBelowRoot(path)) {
        LOG(ERROR) << operation << ": refused, the path is not inside the synchronised folder: "
                   << Obfuscator::filePath(path);
        return false;
    }
    if (!hasNoLinkAbove(path)) {
        LOG(ERROR) << operation << ": refused, the path leads through a symbolic link: " << Obfuscator::filePath(path);
        return false;
    }
    return true;
}

LocalTreeGuard::Entry LocalTreeGuard::readEntry(const std::string &path)
{
    return Corvane::FileSystemOS::readEntry(path, false);
}

bool LocalTreeGuard::isUnchanged(const Entry &entry, int64_t size, int64_t modificationTime)
{
    // A recorded size of 0 can match an empty file, but a time of 0 counts as not recorded.
    return entry.kind == Entry::File && size >= 0 && modificationTime > 0 && entry.size == size
           && entry.modificationTime == modificationTime;
}

bool LocalTreeGuard::carriesFolderId(const std::string &diskPath, const std::string &luid)
{
    // An unset stored id reads as an empty string below, so an empty luid would match a folder
    // without one.
    if (luid.empty())
        return false;
    std::map<std::string, std::string> stored;
    Corvane::FileSystem::getFolderAttributes(diskPath, {"id"}, stored);
    if (stored["id"] == luid)
        return true;
    // A folder whose id file is gone is known by the id the scan would give it.
    std::string id;
    // A stored id that differs settles the answer: the file id is not consulted then.
    return stored["id"].empty() && Corvane::FileSystemOS::fileUniqueId(diskPath, id) && id == luid;
}

} // namespace Sync
