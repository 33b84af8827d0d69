#include "sync/LocalScanner.h"

#include "common/client/SyncEngineConfiguration.h"
#include "common/utils/FileSystem.h"
#include "common/utils/FileSystemOS.h"
#include "common/utils/Obfuscator.h"
#include "common/utils/PathUtils.h"
#include "sync/DiskPath.h"
#include "sync/FileNotFoundException.h"

#include <QFileInfo>

#include <easylogging++.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace Sync {

namespace {

// Times as unsigned 32-bit seconds since 1970; a date that does not fit reads as 4294967295.
int64_t toTimeT(int64_t seconds)
{
    return seconds < 0 || seconds > int64_t(0xFFFFFFFF) ? int64_t(0xFFFFFFFF) : seconds;
}

bool hasNonAscii(const std::string &text)
{
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return true;
    }
    return false;
}

// Null for entries that are neither files nor folders (devices, pipes, sockets): they cannot be
// synchronised, and reading a pipe for its checksum would never end.
std::unique_ptr<LocalSyncItem> makeItem(const Corvane::PathEntry &entry, const std::string &path,
                                        const std::string &name, const std::string &fileSystemPath)
{
    if (entry.kind != Corvane::PathEntry::Folder && entry.kind != Corvane::PathEntry::File)
        return nullptr;
    auto item = std::make_unique<LocalSyncItem>(entry.kind == Corvane::PathEntry::Folder ? Dir : File);
    item->setPath(path);
    item->setName(name);
    item->setFileSystemPath(fileSystemPath);
    if (entry.kind == Corvane::PathEntry::File)
        item->setSize(entry.size);
    item->setModificationTime(toTimeT(entry.modificationTime));
    if (item->getModificationTime() == entry.modificationTime)
        item->setModificationMillis(entry.modificationMillis);
    item->setCreationTime(toTimeT(entry.creationTime));
    item->setHidden(!name.empty() && name[0] == '.');
    return item;
}

// The path with every link resolved; empty when it cannot be resolved.
std::string realPath(const std::string &path)
{
    char *resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved)
        return std::string();
    std::string result(resolved);
    std::free(resolved);
    return result;
}

bool isInside(const std::string &path, const std::string &folder)
{
    if (path.empty() || folder.empty())
        return false;
    if (folder == "/")
        return true;
    return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/';
}

std::string absolutePath(const std::string &path)
{
    if (!path.empty() && path[0] == '/')
        return path;
    return QFileInfo(QString::fromUtf8(path.data(), int(path.size()))).absoluteFilePath().toStdString();
}

} // namespace

void LocalScanner::setFilters(std::vector<std::unique_ptr<Filter>> filters)
{
    m_filters = std::move(filters);
}

void LocalScanner::setLocalItemFilters(std::vector<std::unique_ptr<LocalItemFilter>> filters)
{
    m_localItemFilters = std::move(filters);
}

bool LocalScanner::filterItem(const std::string &path) const
{
    const std::unique_ptr<LocalSyncItem> item = scanItem(path);
    if (!item)
        throw FileNotFoundException();
    return filterItem(*item);
}

bool LocalScanner::filterItem(const LocalSyncItem &item) const
{
    for (const auto &filter : m_filters) {
        if (filter && filter->filterItem(item))
            return true;
    }
    for (const auto &filter : m_localItemFilters) {
        if (filter && filter->filterItem(item))
            return true;
    }
    return false;
}

namespace {

constexpr std::size_t kLeftOutLines = 20;

} // namespace

bool LocalScanner::LeftOut::logs()
{
    return ++lines <= kLeftOutLines;
}

void LocalScanner::LeftOut::logRest() const
{
    if (lines > kLeftOutLines)
        LOG(INFO) << "Left out by the scan and not logged one by one: " << lines - kLeftOutLines << " more";
}

LocalItemList LocalScanner::scan(const std::string &path) const
{
    LocalItemList result;
    LeftOut leftOut;
    std::unique_ptr<LocalSyncItem> item = scanItem(path);
    if (item && !filterItem(*item)) {
        // The scanned folder is entered even when it is a link: the caller chose it. Links below
        // it are judged by where they lead against its real place.
        if (item->isFolder())
            scanDirectory(*item, realPath(item->getFileSystemPath()), result, leftOut);
        result.addItem(std::move(item));
    }
    leftOut.logRest();
    // The scanned folder itself is the caller's to judge.
    std::vector<Corvane::ExcludedItemInfo> &items = leftOut.items;
    items.erase(std::remove_if(items.begin(), items.end(),
                               [&path](const Corvane::ExcludedItemInfo &info) {
                                   return PathUtils::removeTrailingSlashes(info.path)
                                          == PathUtils::removeTrailingSlashes(path);
                               }),
                items.end());
    std::lock_guard<std::mutex> lock(m_leftOutMutex);
    m_leftOut = std::move(items);
    return result;
}

std::vector<Corvane::ExcludedItemInfo> LocalScanner::itemsLeftOut() const
{
    std::lock_guard<std::mutex> lock(m_leftOutMutex);
    return m_leftOut;
}

LocalItemList LocalScanner::scanPaths(const std::vector<std::string> &paths) const
{
    std::string list;
    for (const std::string &path : Obfuscator::filePathes(paths))
        list += (list.empty() ? "" : ", ") + path;
    LOG(INFO) << "Scanning paths: [" << list << "] ...";
    LocalItemList result;
    for (const std::string &path : paths)
        result.addItemList(scan(path));
    return result;
}

std::vector<std::string> LocalScanner::scanSubfolders(const std::string &path) const
{
    LOG(INFO) << "Scanning subfolders of: " << Obfuscator::filePath(path) << " ...";
    std::vector<std::string> folders;
    const LocalItemList items = scan(path);
    for (const auto &entry : items) {
        if (entry.second->isFolder())
            folders.push_back(entry.second->getPath());
    }
    return folders;
}

std::unique_ptr<LocalSyncItem> LocalScanner::scanItem(const std::string &path)
{
    std::unique_ptr<LocalSyncItem> item;
    readItem(path, item);
    return item;
}

Corvane::PathEntry::Presence LocalScanner::readItem(const std::string &path, std::unique_ptr<LocalSyncItem> &item)
{
    using Presence = Corvane::PathEntry::Presence;
    item.reset();
    if (path.empty())
        return Presence::Absent;
    std::string itemPath = PathUtils::removeTrailingSlashes(absolutePath(path));
    if (itemPath.empty())
        itemPath = "/";
    std::string diskPath = itemPath;
    Corvane::PathEntry entry = Corvane::FileSystemOS::readEntry(diskPath, true);
    // Paths of items are composed; the disk may keep a name decomposed.
    if (entry.presence() == Presence::Absent) {
        diskPath = DiskPath::existing(itemPath);
        if (diskPath != itemPath)
            entry = Corvane::FileSystemOS::readEntry(diskPath, true);
    }
    const Presence presence = entry.presence();
    if (presence != Presence::Present)
        return presence;
    const std::string name = Corvane::FileSystem::normalizeFileName(itemPath.substr(itemPath.rfind('/') + 1));
    item = makeItem(entry, itemPath, name, diskPath);
    return item ? presence : Presence::Unknown;
}

bool LocalScanner::readLink(const std::string &diskPath, const std::string &rootFolder, bool &folder,
                            bool &fileOutside)
{
    if (Corvane::FileSystemOS::readEntry(diskPath, false).kind != Corvane::PathEntry::Link)
        return false;
    // As the scan tells one: by its target's kind, whatever is not a file a folder.
    folder = Corvane::FileSystemOS::readEntry(diskPath, true).kind != Corvane::PathEntry::File;
    fileOutside = !folder && !isInside(realPath(diskPath), realPath(rootFolder));
    return true;
}

bool LocalScanner::listDirectory(const std::string &path, std::vector<Corvane::PathEntry> &entries,
                                 std::vector<std::string> &unreadable, int &error) const
{
    return Corvane::FileSystemOS::readDirectory(path, entries, unreadable, error);
}

void LocalScanner::scanDirectory(LocalSyncItem &folder, const std::string &realRoot, LocalItemList &result,
                                 LeftOut &leftOut) const
{
    const std::string folderPath = folder.getPath();
    const std::string folderDiskPath = folder.getFileSystemPath();
    const auto leaveOut = [&leftOut](const std::string &path, const std::string &diskPath, const std::string &name,
                                     Corvane::ExcludedItemReasonType reason, bool isFolder) {
        Corvane::ExcludedItemInfo info;
        info.itemName = name;
        info.itemId = diskPath;
        info.reason = reason;
        info.isFolder = isFolder;
        info.path = path;
        leftOut.items.push_back(std::move(info));
    };
    std::vector<Corvane::PathEntry> entries;
    std::vector<std::string> unreadable;
    int error = 0;
    const bool listed = listDirectory(folderDiskPath, entries, unreadable, error);
    // A folder whose entries cannot be examined (one that may be listed but not entered) is as
    // unread as one that cannot be listed: made on the server, it would go there empty.
    const auto isLink = [&folderDiskPath](const std::string &name) {
        return Corvane::FileSystemOS::readEntry(folderDiskPath + '/' + name, false).kind == Corvane::PathEntry::Link;
    };
    if (!listed || !std::all_of(unreadable.begin(), unreadable.end(), isLink)) {
        if (leftOut.logs())
            LOG(ERROR) << "scanDirectory" << ": can't read directory '" << Obfuscator::filePath(folderPath)
                       << "': " << std::strerror(listed ? EACCES : error) << "; nothing below it counts as deleted";
        folder.setContentUnread(true);
        // A folder deeper than the system opens is not one this user may not read.
        const bool tooDeep = !listed && error == ENAMETOOLONG;
        leaveOut(folderPath, folderDiskPath, folder.getName(), tooDeep ? Corvane::PathTooLong : Corvane::Unreadable,
                 true);
        return;
    }
    // Names already in Unicode form C come first: of two names that differ only in their form,
    // the one in form C is the one synchronised, whatever order the disk lists them in.
    std::stable_partition(entries.begin(), entries.end(), [](const Corvane::PathEntry &entry) {
        return !hasNonAscii(entry.name) || Corvane::FileSystem::normalizeFileName(entry.name) == entry.name;
    });
    // Of two names that differ only in their form, the second is told at a path of its own: as a
    // folder, it does not stand for what the other holds.
    const auto tellClash = [&](const std::string &diskName, const std::string &diskPath, bool isFolder) {
        if (leftOut.logs())
            LOG(WARNING) << "Two entries share the name " << Obfuscator::filePath(folderPath + '/' + diskName)
                         << ", one of them is left out";
        leaveOut(folderPath + '/' + diskName, diskPath, diskName, Corvane::NameClash, isFolder);
    };
    const auto link = [&](const Corvane::PathEntry &entry) {
        if (!addLink(entry, folder, realRoot, result, leftOut))
            tellClash(entry.name, folderDiskPath + '/' + entry.name, entry.kind != Corvane::PathEntry::File);
    };
    for (const std::string &name : unreadable) {
        // A link whose target cannot be reached (a drive that is not mounted) is a link all the same.
        Corvane::PathEntry entry = Corvane::FileSystemOS::readEntry(folderDiskPath + '/' + name, false);
        if (entry.kind == Corvane::PathEntry::Link) {
            entry.name = name;
            link(entry);
            continue;
        }
        if (leftOut.logs())
            LOG(WARNING) << "scanDirectory" << ": can't examine '" << Obfuscator::filePath(folderPath + "/" + name)
                         << "', left as it is";
    }

    for (const Corvane::PathEntry &entry : entries) {
        if (entry.isLink) {
            link(entry);
            continue;
        }
        const bool nonAscii = hasNonAscii(entry.name);
        const std::string name = nonAscii ? Corvane::FileSystem::normalizeFileName(entry.name) : entry.name;
        const std::string path = folderPath + '/' + name;
        const bool ownDiskPath = (nonAscii && name != entry.name) || folderDiskPath != folderPath;
        const std::string diskPath = ownDiskPath ? folderDiskPath + '/' + entry.name : path;
        std::unique_ptr<LocalSyncItem> item = makeItem(entry, path, name, diskPath);
        if (!item) {
            // A pipe, a socket or a device: nothing that a file could hold. Its name passes the
            // filters as a file's would, or it is left out without a word like any such file.
            LocalSyncItem asFile(File);
            asFile.setPath(path);
            asFile.setName(name);
            asFile.setSize(1);
            asFile.setHidden(!name.empty() && name[0] == '.');
            if (!filterItem(asFile)) {
                if (leftOut.logs())
                    LOG(WARNING) << "Neither a file nor a folder, left out: " << Obfuscator::filePath(path);
                leaveOut(path, diskPath, entry.name, Corvane::NotAFile, false);
            }
            continue;
        }
        if (item->isFolder() && name == SyncEngineConfiguration::getMetadataFilename()) {
            // The name of the file that marks a folder as synced: a folder of that name is never sent.
            if (leftOut.logs())
                LOG(WARNING) << "Folder under the metadata file's name left out: " << Obfuscator::filePath(path);
            leaveOut(path, diskPath, entry.name, Corvane::ReservedName, true);
            continue;
        }
        if (filterItem(*item))
            continue;
        if (nonAscii && result.contains(path)) {
            tellClash(entry.name, diskPath, item->isFolder());
            continue;
        }
        if (item->isFolder())
            scanDirectory(*item, realRoot, result, leftOut);
        result.addItem(std::move(item));
    }
}

bool LocalScanner::addLink(const Corvane::PathEntry &entry, const LocalSyncItem &folder, const std::string &realRoot,
                           LocalItemList &result, LeftOut &leftOut) const
{
    const std::string folderDiskPath = folder.getFileSystemPath();
    const std::string name = hasNonAscii(entry.name) ? Corvane::FileSystem::normalizeFileName(entry.name) : entry.name;
    const std::string path = folder.getPath() + '/' + name;
    if (result.contains(path))
        return false;
    // The filters judge what is synchronised, and a link never is: each one holds its path, hidden
    // or not, whatever it leads to. Only its target's kind is asked, to tell it by.
    Corvane::PathEntry kind = entry;
    if (kind.kind != Corvane::PathEntry::File)
        kind.kind = Corvane::PathEntry::Folder;
    const bool ownDiskPath = name != entry.name || folderDiskPath != folder.getPath();
    std::unique_ptr<LocalSyncItem> item =
        makeItem(kind, path, name, ownDiskPath ? folderDiskPath + '/' + entry.name : path);
    item->setLink(true);
    item->setContentUnread(true);
    if (item->isFile())
        item->setTargetOutside(!isInside(realPath(item->getFileSystemPath()), realRoot));
    if (leftOut.logs())
        LOG(INFO) << "Link left out, nothing goes through it: " << Obfuscator::filePath(path);
    result.addItem(std::move(item));
    return true;
}

} // namespace Sync
