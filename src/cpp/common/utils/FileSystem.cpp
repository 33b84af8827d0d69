/*
 * Keeps folder identifiers in a metadata file inside each folder, computes checksums, moves trees
 * and creates private folders; the remaining methods forward to FileSystemOS. An identifier is
 * read and written back through the attribute methods. A move tries a rename for each item,
 * records what it had to copy instead, and removes those sources only after the copies are
 * flushed. Nothing is remembered between calls except the file mode mask, read once.
 */
#include "common/utils/FileSystem.h"

#include "common/client/SyncEngineConfiguration.h"
#include "common/utils/FileSystemOS.h"
#include "common/utils/Obfuscator.h"
#include "common/utils/PathUtils.h"

#include <easylogging++.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

namespace Corvane {

namespace {

QString toQString(const std::string &text)
{
    return QString::fromUtf8(text.data(), int(text.size()));
}

// The folder must not be empty, as back() is undefined then; both callers test that first.
std::string metadataFilePath(const std::string &folder)
{
    return folder + (folder.back() == '/' ? "" : "/") + SyncEngineConfiguration::getMetadataFilename();
}

// The change time catches a rewrite whose modification time was set back afterwards. Access time
// is left out, since copying reads the file and may move it.
bool sameEntry(const FileStat &before, const FileStat &now)
{
    return before.st_dev == now.st_dev && before.st_ino == now.st_ino && before.st_size == now.st_size
        && before.st_mtim.tv_sec == now.st_mtim.tv_sec && before.st_mtim.tv_nsec == now.st_mtim.tv_nsec
        && before.st_ctim.tv_sec == now.st_ctim.tv_sec && before.st_ctim.tv_nsec == now.st_ctim.tv_nsec;
}

// What a recursive move copied rather than renamed: removed at the source only at the end.
struct CopiedSources
{
    // Each file or link with the record taken before its copy began.
    std::vector<std::pair<std::string, FileStat>> files;
    // Children come before their parents, so removing in this order finds each folder already
    // emptied.
    std::vector<std::string> folders;
};

bool copyForMove(const std::string &source, const std::string &destination, CopiedSources &copied)
{
    FileStat before;
    // The record must come first, so that a write during the copy shows up as a difference later.
    // The copy is not flushed here; moveRecursively flushes once for all of them.
    if (FileSystemOS::lstatFile(source, before) != 0 || !FileSystemOS::copyFileNoReplace(source, destination, false)) {
        LOG(ERROR) << "Cannot copy file: " << source;
        return false;
    }
    copied.files.emplace_back(source, before);
    return true;
}

bool moveItem(const std::string &source, const std::string &destination, CopiedSources &copied)
{
    FileStat status;
    // This follows links, so a link to a folder counts as a folder here, while a dangling link is
    // handled as a file.
    const bool isFolder = FileSystemOS::statFile(source, status) == 0 && S_ISDIR(status.st_mode);
    if (!isFolder) {
        // An existing destination makes both the rename and the copy fail, so nothing is
        // overwritten.
        if (FileSystemOS::renameNoReplace(source, destination) == 0)
            return true;
        LOG(INFO) << "Cannot move file: " << source << " try copy";
        return copyForMove(source, destination, copied);
    }

    // The errno test below needs the value this rename leaves, so no other call may come between.
    if (FileSystemOS::renameNoReplace(source, destination) == 0)
        return true;
    // EINVAL: the destination lies inside the source. Copying the folder into itself would
    // bury its content ever deeper until the path grows too long.
    if (errno == EINVAL || PathUtils::isParentAndChild(source, destination)) {
        LOG(ERROR) << "Cannot create folder item: " << destination;
        return false;
    }
    // A link to a folder is copied as a link: walking into it would leave the tree.
    FileStat own;
    if (FileSystemOS::lstatFile(source, own) == 0 && S_ISLNK(own.st_mode))
        return copyForMove(source, destination, copied);

    // Fails when the destination exists, so two folders are never merged.
    if (!QDir().mkdir(toQString(destination))) {
        LOG(ERROR) << "Cannot create folder item: " << destination;
        return false;
    }
    std::vector<std::string> names;
    // All names are collected before the first child moves, so the renames cannot disturb the
    // listing.
    if (!FileSystemOS::listFolder(source, names)) {
        LOG(ERROR) << "Cannot move item: " << source;
        return false;
    }
    for (const std::string &name : names) {
        if (!moveItem(source + "/" + name, destination + "/" + name, copied)) {
            LOG(ERROR) << "Cannot move item: " << source;
            return false;
        }
    }
    copied.folders.push_back(source);
    return true;
}

} // namespace

// The stored identifier holds only while both stored time parts match the folder's. A folder born
// at second 1700000000 plus 5 ns stores "1700000000" and "5"; a copy born in that second at 9 ns
// brings the file along, differs in the last key and gets a new identifier.
bool FileSystem::folderUniqueId(const std::string &path, std::string &id, bool *carried)
{
    if (carried)
        *carried = false;
    // The creation time in seconds alone would let a copy made within the same second as the
    // original carry the original's identifier; its sub-second part is kept beside it.
    std::string creation;
    std::string creationNanoseconds;
    FileStat status;
    if (FileSystemOS::statFile(path, status) == 0) {
        creation = std::to_string((unsigned long long)FileSystemOS::getFileCreationDate(status));
        creationNanoseconds = std::to_string((unsigned long long)FileSystemOS::getFileCreationNanoseconds(status));
    }

    std::map<std::string, std::string> stored;
    // The result can be ignored: without a metadata file the map stays empty, which reads as no
    // identifier.
    getFolderAttributes(path, {"id", "creationDate", "creationNanoseconds"}, stored);
    if (!stored["id"].empty() && stored["creationDate"] == creation
        && stored["creationNanoseconds"] == creationNanoseconds) {
        id = stored["id"];
        if (carried)
            *carried = true;
        return true;
    }

    std::string fresh;
    // The fresh identifier is made of device and inode, such as "2049__77", so an unmoved folder
    // gets the same one again.
    if (!FileSystemOS::fileUniqueId(path, fresh)) {
        id.clear();
        return false;
    }
    // Where no birth time is kept a rename changes the creation time read: the same inode's id in
    // the file still says that the file came with the folder.
    if (carried)
        *carried = !stored["id"].empty() && stored["id"] == fresh;
    // A failed write does not fail the call: the identifier is still returned, and the next call
    // works it out again.
    setFolderAttributes(path, {{"id", fresh}, {"creationDate", creation}, {"creationNanoseconds", creationNanoseconds}});
    id = fresh;
    return true;
}

bool FileSystem::getFolderAttributes(const std::string &path, const std::vector<std::string> &keys,
                                     std::map<std::string, std::string> &attributes)
{
    attributes.clear();
    if (path.empty())
        return false;
    const std::string file = metadataFilePath(path);
    if (!FileSystemOS::fileExists(file))
        return false;
    QSettings settings(toQString(file), QSettings::IniFormat);
    // Absent keys are left out of the map, so a caller can tell them from keys with an empty
    // value.
    for (const std::string &key : keys) {
        const QString name = toQString(key);
        if (settings.contains(name))
            attributes[key] = settings.value(name).toString().toUtf8().toStdString();
    }
    return true;
}

bool FileSystem::setFolderAttributes(const std::string &path, const std::map<std::string, std::string> &attributes)
{
    // QSettings would create a missing folder, bringing back a folder that was just deleted.
    if (path.empty() || !dirExists(path))
        return false;
    // Opening the existing file keeps its other keys; only the given ones are replaced.
    QSettings settings(toQString(metadataFilePath(path)), QSettings::IniFormat);
    for (const auto &attribute : attributes)
        settings.setValue(toQString(attribute.first), toQString(attribute.second));
    // Writes now, so that status() reports a failed write; otherwise the writing could happen
    // after the status was read.
    settings.sync();
    return settings.status() == QSettings::NoError;
}

std::string FileSystem::getFileChecksum(const std::string &path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        LOG(ERROR) << "Cannot open file to generate md5 for a file: " << Obfuscator::filePath(path);
        return std::string();
    }
    // Read in pieces sized to the file (at most 1 MiB): a small file takes one read and no
    // large buffer, a large one few system calls.
    struct stat info = {};
    const off_t size = ::fstat(fd, &info) == 0 ? info.st_size : 0;
    // A 10,000-byte file gets a 10,001-byte buffer, an empty one 4096 and a 5 MiB one 1,048,576.
    // The size only picks the buffer: the loop reads until the end, even if the file grows
    // meanwhile.
    std::vector<char> buffer(size_t(std::clamp<off_t>(size + 1, 4096, 1024 * 1024)));
    QCryptographicHash hash(QCryptographicHash::Md5);
    for (;;) {
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        if (got == 0)
            break;
        // An interrupted read is repeated; any other error, such as EISDIR for a folder, gives the
        // empty string rather than the hash of a part.
        if (got < 0) {
            if (errno == EINTR)
                continue;
            ::close(fd);
            LOG(ERROR) << "Cannot generate md5 for a file: " << Obfuscator::filePath(path);
            return std::string();
        }
        hash.addData(buffer.data(), int(got));
    }
    ::close(fd);
    return hash.result().toHex().toStdString();
}

bool FileSystem::moveRecursively(const std::string &source, const std::string &destination)
{
    CopiedSources copied;
    // On failure the record is dropped unused, so no copied source is removed.
    if (!moveItem(source, destination, copied))
        return false;
    if (!copied.files.empty()) {
        // The copies reach the device before the only other version of the data goes; copies
        // that cannot be flushed leave every source in place.
        const std::string parent = dirName(destination);
        // dirName returns a path without "/" unchanged, hence the separate test: "a" flushes ".",
        // "/a" flushes "/" and "/x/a" flushes "/x".
        if (FileSystemOS::syncFileSystem(destination.find('/') == std::string::npos ? "." : parent.empty() ? "/" : parent)
            != 0) {
            LOG(ERROR) << "Cannot move item: " << source;
            return false;
        }
    }
    for (const auto &file : copied.files) {
        FileStat now;
        // A file changed since its record was taken is kept, as the copy may lack the new data;
        // the move still returns true.
        if (FileSystemOS::lstatFile(file.first, now) == 0 && sameEntry(file.second, now))
            FileSystemOS::unlinkFile(file.first);
        else
            LOG(WARNING) << "moveRecursively" << ": file changed while it was copied, kept: " << file.first;
    }
    // rmdir takes only empty folders, so one that holds a kept file or gained an entry stays, and
    // its parents with it.
    for (const std::string &folder : copied.folders)
        QDir().rmdir(toQString(folder));
    return true;
}

std::int64_t FileSystem::fgetsize(FILE *file)
{
    if (!file)
        return -1;
    const std::int64_t position = FileSystemOS::fileTell(file);
    // A stream that cannot seek, such as a pipe, gives -1.
    if (position < 0 || FileSystemOS::fileSeek(file, 0, SEEK_END) != 0)
        return -1;
    const std::int64_t size = FileSystemOS::fileTell(file);
    FileSystemOS::fileSeek(file, position, SEEK_SET);
    return size;
}

bool FileSystem::dirExists(const std::string &path)
{
    // An empty QDir means the working folder, which no caller can mean.
    return !path.empty() && QDir(toQString(path)).exists();
}

bool FileSystem::removeDirRecursively(const std::string &path)
{
    FileStat status;
    if (path.empty())
        return false;
    // Only a missing path counts as removed; after any other error something may still be there.
    if (FileSystemOS::lstatFile(path, status) != 0)
        return errno == ENOENT;
    if (S_ISLNK(status.st_mode))
        return FileSystemOS::unlinkFile(path) == 0;
    // A plain file is refused and left in place.
    if (!S_ISDIR(status.st_mode))
        return false;
    // For "link/" the lstat above saw the target folder, but removeDir strips the slash and
    // removes the link alone.
    return FileSystemOS::removeDir(path) == 0;
}

bool FileSystem::createFolder(const std::string &path)
{
    // An empty path must be refused, since QDir would take it for the working folder.
    return !path.empty() && QDir(toQString(path)).mkpath(".");
}

bool FileSystem::createPrivateFolder(const std::string &path)
{
    std::string folder = path;
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    if (folder.empty())
        return false;
    // From the top down, so that no folder is ever open to others, not even for a moment.
    size_t end = 0;
    do {
        // Searching from end + 1 skips a leading slash, so the prefix is never empty. "/a/b" gives
        // "/a" (end 2), then "/a/b" (end npos), which ends the loop.
        end = folder.find('/', end + 1);
        const std::string prefix = folder.substr(0, end);
        // Creating without checking first shows which folders are new; only those have their mode
        // set.
        if (::mkdir(prefix.c_str(), 0700) == 0) {
            // Exactly 0700, whatever the file mode mask takes away.
            ::chmod(prefix.c_str(), 0700);
        } else if (errno != EEXIST) {
            LOG(ERROR) << "createPrivateFolder" << ": cannot create " << Obfuscator::filePath(prefix) << " : "
                       << std::strerror(errno);
            return false;
        }
    } while (end != std::string::npos);
    // EEXIST is also what mkdir reports for a plain file at the path, so the result is checked.
    return dirExists(folder);
}

bool FileSystem::makeFolderPrivate(const std::string &path)
{
    // Links are followed, as they are by the chmod below, so both concern the same folder.
    const PathEntry folder = FileSystemOS::readEntry(path, true);
    if (folder.kind != PathEntry::Folder)
        return false;
    // The mode includes the set-id and sticky bits, so 02700 is not equal and goes on to the
    // chmod.
    if (folder.mode == 0700)
        return true;
    // Another user's folder is refused even when running as root.
    if (folder.owner != ::geteuid() || ::chmod(path.c_str(), 0700) != 0) {
        LOG(ERROR) << "makeFolderPrivate" << ": cannot make " << Obfuscator::filePath(path) << " private";
        return false;
    }
    return true;
}

unsigned FileSystem::defaultFileMode()
{
    // Read, not set and put back: a file another thread created in between would get no mask.
    static const unsigned mask = [] {
        // Used when the status file cannot be opened or has no readable "Umask:" line.
        unsigned value = 022;
        QFile status(QStringLiteral("/proc/self/status"));
        if (!status.open(QIODevice::ReadOnly))
            return value;
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("Umask:")) {
                bool ok = false;
                // The value is octal: "Umask: 0027" gives 027, and the method returns 0666 & ~027
                // = 0640. Being static, the mask is read on the first call only; later changes to
                // it go unseen.
                const unsigned read = line.mid(6).trimmed().toUInt(&ok, 8);
                if (ok)
                    value = read;
                break;
            }
        }
        return value;
    }();
    return 0666u & ~mask;
}

bool FileSystem::exists(const std::string &path)
{
    // Links are followed, so a dangling one does not exist here.
    return !path.empty() && QFileInfo::exists(toQString(path));
}

bool FileSystem::copyFile(const std::string &source, const std::string &destination)
{
    return QFile::copy(toQString(source), toQString(destination));
}

std::string FileSystem::dirName(const std::string &path)
{
    const std::size_t slash = path.rfind('/');
    // "/a/b" gives "/a", "/a" gives an empty string and "/a/b/" gives "/a/b".
    return slash == std::string::npos ? path : path.substr(0, slash);
}

std::string FileSystem::baseName(const std::string &path)
{
    const std::size_t slash = path.rfind('/');
    // A path that ends in "/" gives an empty name.
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool FileSystem::fileUniqueId(const std::string &path, std::string &id)
{
    // Built from device and inode, so hard links to one file share an identifier.
    return FileSystemOS::fileUniqueId(path, id);
}

int FileSystem::statFile(const std::string &path, FileStat &record)
{
    return FileSystemOS::statFile(path, record);
}

std::int64_t FileSystem::getFileCreationDate(const FileStat &record)
{
    // Falls back to the change time where the record has no birth time.
    return FileSystemOS::getFileCreationDate(record);
}

std::int64_t FileSystem::fileTell(FILE *file)
{
    return FileSystemOS::fileTell(file);
}

int FileSystem::fileSeek(FILE *file, std::int64_t offset, int origin)
{
    return FileSystemOS::fileSeek(file, offset, origin);
}

int FileSystem::getFreeDiskSpace(const char *path, std::uint64_t &totalBytes, std::uint64_t &availableBytes)
{
    return FileSystemOS::getFreeDiskSpace(path, totalBytes, availableBytes);
}

bool FileSystem::fileExists(const std::string &path)
{
    return FileSystemOS::fileExists(path);
}

FILE *FileSystem::fileOpen(const std::string &path, const char *mode)
{
    return FileSystemOS::fileOpen(path, mode);
}

FILE *FileSystem::fileOpenShared(const std::string &path, const char *mode)
{
    return FileSystemOS::fileOpenShared(path, mode);
}

bool FileSystem::readFile(const std::string &path, char *&buffer, std::size_t &length, bool binary)
{
    // On success the caller owns the buffer and frees it with delete[]; a NUL follows the content
    // and is not counted in length.
    return FileSystemOS::readFile(path, buffer, length, binary);
}

bool FileSystem::readDir(const std::string &path, std::vector<std::string> &names)
{
    // Names are appended in composed Unicode form (NFC), so one may differ in bytes from the name
    // on disk.
    return FileSystemOS::readDir(path, names);
}

bool FileSystem::readFilesInDirRecursive(const std::string &path, bool recursive, const std::vector<std::string> &filePatterns,
                                         const std::vector<std::string> &folderPatterns,
                                         std::map<std::string, bool> &folders, std::vector<std::string> &files)
{
    // Clears files but only adds to folders. Names matching a pattern are left out, and an
    // unreadable subfolder is logged without failing the call.
    return FileSystemOS::readFilesInDirRecursive(path, recursive, filePatterns, folderPatterns, folders, files);
}

void FileSystem::readDirRecursive(const std::string &path, const std::vector<std::string> &filePatterns,
                                  const std::vector<std::string> &folderPatterns, std::map<std::string, bool> &folderMap,
                                  std::vector<std::string> &files, std::vector<std::string> &folders)
{
    // Appends to all three results without clearing them. A folder matching a pattern appears in
    // folderMap but is neither walked nor listed in folders.
    FileSystemOS::readDirRecursive(path, filePatterns, folderPatterns, folderMap, files, folders);
}

int FileSystem::unlinkFile(const std::string &path)
{
    return FileSystemOS::unlinkFile(path);
}

std::string FileSystem::normalizeFileName(const std::string &name)
{
    return FileSystemOS::normalizeFileName(name);
}

bool FileSystem::moveFile(const std::string &source, const std::string &destination)
{
    // Takes regular files only and replaces an existing destination, unlike renameFile. True may
    // come back with the source still there, when it could not be removed after a copy across
    // devices.
    return FileSystemOS::moveFile(source, destination);
}

bool FileSystem::isNetworkDrivePath(const std::string &path)
{
    return FileSystemOS::isNetworkDrivePath(path);
}

bool FileSystem::isRemovableDrivePath(const std::string &path)
{
    return FileSystemOS::isRemovableDrivePath(path);
}

bool FileSystem::renameFile(const std::string &source, const std::string &destination)
{
    // Refuses an existing destination; across devices it copies the whole tree, flushes it and
    // then removes the sources.
    return FileSystemOS::renameFile(source, destination) == 0;
}

bool FileSystem::removeDir(const std::string &path)
{
    // Deletes the content too. A missing path gives false here, but true from
    // removeDirRecursively.
    return FileSystemOS::removeDir(path) == 0;
}

bool FileSystem::flushFile(const std::string &path)
{
    // A symbolic link as the last part of the path is not followed and gives false.
    return FileSystemOS::flushFile(path);
}

bool FileSystem::flushFolder(const std::string &path)
{
    // Needed after a rename if the new name is to survive a crash, since flushing the file covers
    // only its data.
    return FileSystemOS::flushFolder(path);
}

} // namespace Corvane
