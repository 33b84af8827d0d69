#include "common/utils/FileSystemOS.h"

#include "common/utils/Obfuscator.h"
#include "common/utils/PathUtils.h"
#include "common/utils/StringsUtils.h"

#include <easylogging++.h>

#include <QByteArray>
#include <QRandomGenerator>
#include <QString>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <new>
#include <regex>
#include <set>
#include <sstream>

namespace Corvane {

namespace {

struct ErrnoKeeper
{
    int saved = errno;
    ~ErrnoKeeper() { errno = saved; }
};

int statWithBirthTime(const std::string &path, FileStat &record, bool followLinks)
{
    struct statx extended{};
    if (statx(AT_FDCWD, path.c_str(), followLinks ? 0 : AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &extended) == 0) {
        FileStat result;
        result.st_dev = makedev(extended.stx_dev_major, extended.stx_dev_minor);
        result.st_ino = extended.stx_ino;
        result.st_mode = extended.stx_mode;
        result.st_nlink = extended.stx_nlink;
        result.st_uid = extended.stx_uid;
        result.st_gid = extended.stx_gid;
        result.st_rdev = makedev(extended.stx_rdev_major, extended.stx_rdev_minor);
        result.st_size = off_t(extended.stx_size);
        result.st_blksize = blksize_t(extended.stx_blksize);
        result.st_blocks = blkcnt_t(extended.stx_blocks);
        result.st_atim = {extended.stx_atime.tv_sec, long(extended.stx_atime.tv_nsec)};
        result.st_mtim = {extended.stx_mtime.tv_sec, long(extended.stx_mtime.tv_nsec)};
        result.st_ctim = {extended.stx_ctime.tv_sec, long(extended.stx_ctime.tv_nsec)};
        result.hasBirthTime = (extended.stx_mask & STATX_BTIME) != 0;
        result.birthTimeSeconds = extended.stx_btime.tv_sec;
        result.birthTimeNanoseconds = extended.stx_btime.tv_nsec;
        record = result;
        return 0;
    }
    if (errno != ENOSYS)
        return -1;
    FileStat result;
    if ((followLinks ? ::stat(path.c_str(), &result) : ::lstat(path.c_str(), &result)) != 0)
        return -1;
    record = result;
    return 0;
}

std::string parentOf(const std::string &path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string &path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A hidden name in the destination's own folder, so that putting the copy in place is a rename
// within one file system.
std::string temporaryPathBeside(const std::string &destination)
{
    std::string name = nameOf(destination);
    if (name.size() > 200)
        name.resize(200);
    char suffix[24];
    snprintf(suffix, sizeof(suffix), "%016llx", (unsigned long long)QRandomGenerator::system()->generate64());
    return parentOf(destination) + "/." + name + "." + suffix + ".tmp";
}

bool writeAll(int fd, const char *data, std::size_t length)
{
    while (length > 0) {
        const ssize_t written = ::write(fd, data, length);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (written == 0) {
            errno = EIO;
            return false;
        }
        data += written;
        length -= std::size_t(written);
    }
    return true;
}

int renameNoReplaceImpl(const char *source, const char *destination)
{
    if (renameat2(AT_FDCWD, source, AT_FDCWD, destination, RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return -1;
    // File systems without the flag: check first; the window left open is theirs.
    struct stat existing;
    if (::lstat(destination, &existing) == 0) {
        errno = EEXIST;
        return -1;
    }
    return ::rename(source, destination);
}

// Copies the open source file to a temporary file beside the destination with its mode and
// times, checking every write and the length, then puts it in place. On failure nothing is
// left behind and the destination is as it was.
// A new private file of a hidden name beside the destination; -1 when none could be made.
int openTemporaryBeside(const std::string &destination, std::string &temporary)
{
    int out = -1;
    for (int attempt = 0; attempt < 8 && out < 0; ++attempt) {
        temporary = temporaryPathBeside(destination);
        out = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (out < 0 && errno != EEXIST)
            return -1;
    }
    return out;
}

// Closes the temporary file written so far (flushed first when asked) and, when all went well,
// renames it over the destination (or only where there is none); otherwise removes it.
bool putTemporaryInPlace(int out, bool ok, const std::string &temporary, const std::string &destination,
                         bool replace, bool flushToDisk)
{
    if (ok && flushToDisk)
        ok = fsync(out) == 0;
    if (::close(out) != 0)
        ok = false;
    if (ok)
        ok = (replace ? ::rename(temporary.c_str(), destination.c_str())
                      : renameNoReplaceImpl(temporary.c_str(), destination.c_str())) == 0;
    if (!ok) {
        ErrnoKeeper keep;
        ::unlink(temporary.c_str());
    }
    return ok;
}

bool copyOpenFileIntoPlace(int in, const struct stat &source, const std::string &destination, bool replace, bool flushToDisk)
{
    std::string temporary;
    const int out = openTemporaryBeside(destination, temporary);
    if (out < 0)
        return false;

    bool ok = true;
    static constexpr std::size_t kBlockSize = 256 * 1024;
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[kBlockSize]);
    ok = buffer != nullptr;
    if (!ok)
        errno = ENOMEM;
    off_t copied = 0;
    while (ok) {
        const ssize_t got = ::read(in, buffer.get(), kBlockSize);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            ok = false;
        } else if (got == 0) {
            break;
        } else {
            ok = writeAll(out, buffer.get(), std::size_t(got));
            copied += got;
        }
    }
    // A source that changed its length meanwhile was not copied whole.
    if (ok && copied != source.st_size) {
        errno = EAGAIN;
        ok = false;
    }
    if (ok) {
        // Ownership, mode and times are kept where the file system lets us: FAT and exFAT
        // volumes refuse most modes, and the data matters more. A refused mode leaves the
        // private 0600 of the temporary file.
        if (geteuid() == 0 && fchown(out, source.st_uid, source.st_gid) != 0) {
            // Not fatal, like the mode and the times below.
        }
        fchmod(out, source.st_mode & 07777);
        const timespec times[2] = {source.st_atim, source.st_mtim};
        futimens(out, times);
    }
    return putTemporaryInPlace(out, ok, temporary, destination, replace, flushToDisk);
}

// Makes what was written to a file, or the entries of a folder, reach the device.
bool syncPath(const std::string &path, int flags)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | flags);
    if (fd < 0)
        return false;
    const bool synced = fsync(fd) == 0;
    ErrnoKeeper keep;
    ::close(fd);
    return synced;
}

// A folder's entries, e.g. a file just renamed into it.
bool syncFolder(const std::string &folder)
{
    return syncPath(folder, O_DIRECTORY);
}

constexpr unsigned kEntryMask = STATX_TYPE | STATX_MODE | STATX_UID | STATX_SIZE | STATX_MTIME | STATX_BTIME;

void fillEntry(const struct statx &status, bool isLink, PathEntry &entry)
{
    entry.kind = S_ISDIR(status.stx_mode) ? PathEntry::Folder
        : S_ISREG(status.stx_mode)        ? PathEntry::File
        : S_ISLNK(status.stx_mode)        ? PathEntry::Link
                                          : PathEntry::Other;
    entry.isLink = isLink;
    entry.size = int64_t(status.stx_size);
    entry.modificationTime = status.stx_mtime.tv_sec;
    entry.modificationMillis = int(status.stx_mtime.tv_nsec / 1000000);
    entry.creationTime = (status.stx_mask & STATX_BTIME) ? status.stx_btime.tv_sec : status.stx_mtime.tv_sec;
    entry.mode = status.stx_mode & 07777;
    entry.owner = status.stx_uid;
    entry.error = 0;
}

bool isDotOrDotDot(const char *name)
{
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// One statx call; what cannot be examined is Unreadable.
PathEntry statxEntry(int directoryFd, const char *name, int flags, bool isLink)
{
    PathEntry entry;
    struct statx status;
    if (statx(directoryFd, name, flags, kEntryMask, &status) != 0) {
        entry.error = errno;
        entry.kind = PathEntry::Unreadable;
        return entry;
    }
    fillEntry(status, isLink, entry);
    return entry;
}

// Examines name inside the folder open as directoryFd (or relative to the working folder).
PathEntry examine(int directoryFd, const char *name, unsigned char direntType, bool followLinks)
{
    PathEntry entry;
    struct statx status;
    bool isLink = direntType == DT_LNK;
    if (!isLink || !followLinks) {
        // Files and folders, the common case, take one call that follows nothing.
        if (statx(directoryFd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, kEntryMask, &status) != 0) {
            entry.error = errno;
            // A name longer than the file system takes names nothing; a path longer than the
            // system opens may still lead somewhere, by shorter steps.
            const bool nameTooLong = errno == ENAMETOOLONG && std::strlen(name) < PATH_MAX;
            entry.kind = errno == ENOENT || errno == ENOTDIR || nameTooLong ? PathEntry::Absent : PathEntry::Unreadable;
            return entry;
        }
        if (!followLinks || !S_ISLNK(status.stx_mode)) {
            fillEntry(status, false, entry);
            return entry;
        }
        isLink = true;
    }
    // A link whose target is missing (or cannot be reached) is something the user put there,
    // not an absence.
    return statxEntry(directoryFd, name, AT_NO_AUTOMOUNT, isLink);
}

bool sameEntry(const struct stat &before, const struct stat &now)
{
    return before.st_dev == now.st_dev && before.st_ino == now.st_ino && before.st_size == now.st_size
        && before.st_mtim.tv_sec == now.st_mtim.tv_sec && before.st_mtim.tv_nsec == now.st_mtim.tv_nsec
        && before.st_ctim.tv_sec == now.st_ctim.tv_sec && before.st_ctim.tv_nsec == now.st_ctim.tv_nsec;
}

struct MovedSource
{
    std::string path;
    struct stat status;
};

// First half of a move across devices: copies the tree, remembering every source entry (folders
// after their content) and everything created at the destination.
bool copyTreeForMove(const std::string &source, const std::string &destination, std::vector<MovedSource> &sources,
                     std::vector<std::string> &created)
{
    struct stat status;
    if (::lstat(source.c_str(), &status) != 0)
        return false;
    if (!S_ISDIR(status.st_mode)) {
        if (!FileSystemOS::copyFileNoReplace(source, destination, false))
            return false;
        created.push_back(destination);
        sources.push_back({source, status});
        return true;
    }
    if (::mkdir(destination.c_str(), 0700) != 0)
        return false;
    created.push_back(destination);
    std::vector<std::string> names;
    if (!FileSystemOS::listFolder(source, names))
        return false;
    for (const std::string &name : names)
        if (!copyTreeForMove(source + "/" + name, destination + "/" + name, sources, created))
            return false;
    // Best effort, as for files: a refused mode leaves the folder at 0700.
    ::chmod(destination.c_str(), status.st_mode & 07777);
    const timespec times[2] = {status.st_atim, status.st_mtim};
    utimensat(AT_FDCWD, destination.c_str(), times, 0);
    sources.push_back({source, status});
    return true;
}

void removeCreated(const std::vector<std::string> &created)
{
    ErrnoKeeper keep;
    for (auto it = created.rbegin(); it != created.rend(); ++it)
        if (::unlink(it->c_str()) != 0 && errno == EISDIR)
            ::rmdir(it->c_str());
}

// Second half: once the copy is on the device, the sources go; a file changed since it was
// copied stays, and so does a folder that gained entries.
void removeMovedSources(const std::vector<MovedSource> &sources)
{
    for (const MovedSource &source : sources) {
        if (S_ISDIR(source.status.st_mode)) {
            if (::rmdir(source.path.c_str()) != 0)
                LOG(WARNING) << "renameFile" << ": folder kept after the move: " << Obfuscator::filePath(source.path);
            continue;
        }
        struct stat now;
        if (::lstat(source.path.c_str(), &now) == 0 && sameEntry(source.status, now))
            ::unlink(source.path.c_str());
        else
            LOG(WARNING) << "renameFile" << ": file changed during the move, kept: " << Obfuscator::filePath(source.path);
    }
}

// Removes the entry name under the folder parentFd without ever following a symbolic link.
int removeTreeAt(int parentFd, const char *name)
{
    struct stat status;
    if (fstatat(parentFd, name, &status, AT_SYMLINK_NOFOLLOW) != 0)
        return -1;
    if (!S_ISDIR(status.st_mode))
        return unlinkat(parentFd, name, 0);
    const int fd = openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return -1;
    DIR *folder = fdopendir(fd);
    if (!folder) {
        ::close(fd);
        return -1;
    }
    std::vector<std::string> names;
    while (const dirent *entry = readdir(folder)) {
        if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0)
            names.emplace_back(entry->d_name);
    }
    int result = 0;
    for (const std::string &entry : names)
        if (removeTreeAt(dirfd(folder), entry.c_str()) != 0)
            result = -1;
    closedir(folder);
    if (unlinkat(parentFd, name, AT_REMOVEDIR) != 0)
        result = -1;
    return result;
}

std::string joinPath(const std::string &folder, const std::string &name)
{
    return folder + (StringsUtils::endsWith(folder, "/") ? "" : "/") + name;
}

using FolderKey = std::pair<dev_t, ino_t>;

// The folders on the current walk; a symbolic link back to one of them would loop for ever.
bool enterFolder(const struct stat &status, std::set<FolderKey> &onWalk)
{
    return onWalk.insert({status.st_dev, status.st_ino}).second;
}

// Regular files below the folder that pass the file patterns go to files; every folder met is
// recorded in folderMap, and those that pass the folder patterns (which alone are walked) go to
// folders when it is given. Without recursive, folders are left out altogether.
bool walkTree(const std::string &path, bool recursive, const char *operation,
              const std::vector<std::string> &filePatterns, const std::vector<std::string> &folderPatterns,
              std::map<std::string, bool> &folderMap, std::vector<std::string> &files,
              std::vector<std::string> *folders, std::set<FolderKey> &onWalk)
{
    if (path.empty())
        return true;
    std::vector<std::string> names;
    if (!FileSystemOS::listFolder(path, names)) {
        const int error = errno;
        LOG(ERROR) << operation << ": can't read directory '" << path << "': " << strerror(error);
        return false;
    }
    for (const std::string &name : names) {
        const std::string full = joinPath(path, name);
        struct stat status;
        if (::stat(full.c_str(), &status) != 0)
            continue;
        const std::string matchName = FileSystemOS::normalizeFileName(name);
        if (S_ISDIR(status.st_mode)) {
            if (!recursive)
                continue;
            folderMap[full] = true;
            if (FileSystemOS::applyFilterFromPatternsList(matchName, folderPatterns))
                continue;
            if (folders)
                folders->push_back(full);
            if (enterFolder(status, onWalk)) {
                walkTree(full, true, operation, filePatterns, folderPatterns, folderMap, files, folders, onWalk);
                onWalk.erase({status.st_dev, status.st_ino});
            }
        } else if (S_ISREG(status.st_mode)) {
            if (!FileSystemOS::applyFilterFromPatternsList(matchName, filePatterns))
                files.push_back(full);
        }
    }
    return true;
}

std::set<FolderKey> walkStart(const std::string &path)
{
    std::set<FolderKey> onWalk;
    struct stat status;
    if (!path.empty() && ::stat(path.c_str(), &status) == 0)
        onWalk.insert({status.st_dev, status.st_ino});
    return onWalk;
}

// mountinfo escapes blanks, tabs, new lines and backslashes in paths as three octal digits.
std::string unescapeMountField(const std::string &field)
{
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            const std::string digits = field.substr(i + 1, 3);
            if (digits.size() == 3 && digits.find_first_not_of("01234567") == std::string::npos) {
                out += char(std::stoi(digits, nullptr, 8));
                i += 3;
                continue;
            }
        }
        out += field[i];
    }
    return out;
}

bool isNetworkFileSystem(const std::string &type)
{
    static const std::set<std::string> kTypes = {
        "nfs",  "nfs4",      "cifs",   "smb3",   "smbfs",     "ncpfs",           "afs",         "coda",
        "ceph", "9p",        "lustre", "davfs",  "glusterfs", "fuse.sshfs",      "fuse.rclone", "fuse.s3fs",
        "fuse.glusterfs"};
    return kTypes.count(type) != 0;
}

std::string readFirstLine(const std::string &path)
{
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// A block device counts as removable when the kernel says so or when it hangs off USB.
bool isRemovableBlockDevice(const std::string &majorMinor, const std::string &sysfsRoot)
{
    if (majorMinor.rfind("0:", 0) == 0)
        return false;
    char resolved[PATH_MAX];
    if (!realpath((sysfsRoot + "/dev/block/" + majorMinor).c_str(), resolved))
        return false;
    std::string device = resolved;
    if (::access((device + "/partition").c_str(), F_OK) == 0)
        device = parentOf(device);
    if (readFirstLine(device + "/removable") == "1")
        return true;
    return device.find("/usb") != std::string::npos;
}

} // namespace

int FileSystemOS::renameFile(const std::string &source, const std::string &destination)
{
    if (renameNoReplaceImpl(source.c_str(), destination.c_str()) == 0)
        return 0;
    if (errno != EXDEV)
        return -1;
    std::vector<MovedSource> sources;
    std::vector<std::string> created;
    if (!copyTreeForMove(source, destination, sources, created)) {
        removeCreated(created);
        return -1;
    }
    // The copies reach the device before the only other version of the data goes; when they
    // cannot be flushed, the move is undone and the sources stay.
    if (syncFileSystem(parentOf(destination)) != 0) {
        LOG(ERROR) << "renameFile" << ": cannot flush the copy, the source is kept: " << Obfuscator::filePath(source);
        removeCreated(created);
        return -1;
    }
    removeMovedSources(sources);
    return 0;
}

bool FileSystemOS::fileUniqueId(const std::string &path, std::string &id)
{
    struct stat status;
    if (::stat(path.c_str(), &status) != 0 || status.st_ino == 0)
        return false;
    id = std::to_string((long long)status.st_dev) + "__" + std::to_string((unsigned long long)status.st_ino);
    return true;
}

int FileSystemOS::getFreeDiskSpace(const char *path, std::uint64_t &totalBytes, std::uint64_t &availableBytes)
{
    struct statvfs info;
    if (!path || statvfs(path, &info) != 0)
        return -1;
    totalBytes = std::uint64_t(info.f_frsize) * info.f_blocks;
    availableBytes = std::uint64_t(info.f_frsize) * info.f_bavail;
    return 0;
}

bool FileSystemOS::fileExists(const std::string &path)
{
    return !path.empty() && ::access(path.c_str(), F_OK) == 0;
}

FILE *FileSystemOS::fileOpen(const std::string &path, const char *mode)
{
    return fopen(path.c_str(), mode);
}

FILE *FileSystemOS::fileOpenShared(const std::string &path, const char *mode)
{
    return fileOpen(path, mode);
}

int FileSystemOS::statFile(const std::string &path, FileStat &record)
{
    return statWithBirthTime(path, record, true);
}

int FileSystemOS::lstatFile(const std::string &path, FileStat &record)
{
    return statWithBirthTime(path, record, false);
}

std::int64_t FileSystemOS::getFileCreationDate(const FileStat &record)
{
    return record.hasBirthTime ? record.birthTimeSeconds : std::int64_t(record.st_ctim.tv_sec);
}

std::int64_t FileSystemOS::getFileCreationNanoseconds(const FileStat &record)
{
    return record.hasBirthTime ? record.birthTimeNanoseconds : std::int64_t(record.st_ctim.tv_nsec);
}

std::int64_t FileSystemOS::fileTell(FILE *file)
{
    return ftello(file);
}

int FileSystemOS::fileSeek(FILE *file, std::int64_t offset, int origin)
{
    return fseeko(file, off_t(offset), origin);
}

int FileSystemOS::unlinkFile(const std::string &path)
{
    return ::unlink(path.c_str());
}

int FileSystemOS::removeDir(const std::string &path)
{
    // "link/" would resolve the link, so the trailing slashes go; the root folder is never removed.
    std::string item = path;
    while (item.size() > 1 && item.back() == '/')
        item.pop_back();
    // "." and ".." can never be removed themselves; walking them would only empty the folder
    // and then fail.
    const std::string last = nameOf(item);
    if (item.empty() || item == "/" || last == "." || last == "..") {
        errno = EINVAL;
        return -1;
    }
    return removeTreeAt(AT_FDCWD, item.c_str());
}

bool FileSystemOS::readFile(const std::string &path, char *&buffer, std::size_t &length, bool binary)
{
    FILE *file = fopen(path.c_str(), binary ? "rb" : "r");
    if (!file)
        return false;
    struct stat status;
    if (fstat(fileno(file), &status) != 0) {
        fclose(file);
        return false;
    }
    const std::size_t size = std::size_t(status.st_size);
    char *data = new (std::nothrow) char[size + 1];
    if (!data) {
        fclose(file);
        return false;
    }
    data[size] = '\0';
    length = fread(data, 1, size, file);
    if (ferror(file) || length < size) {
        fclose(file);
        delete[] data;
        return false;
    }
    buffer = data;
    fclose(file);
    return true;
}

bool FileSystemOS::listFolder(const std::string &path, std::vector<std::string> &names)
{
    DIR *folder = opendir(path.c_str());
    if (!folder)
        return false;
    errno = 0;
    while (const dirent *entry = readdir(folder)) {
        if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0)
            names.emplace_back(entry->d_name);
    }
    const int error = errno;
    closedir(folder);
    errno = error;
    return error == 0;
}

bool FileSystemOS::readDir(const std::string &path, std::vector<std::string> &names)
{
    if (path.empty())
        return true;
    std::vector<std::string> raw;
    if (!listFolder(path, raw)) {
        const int error = errno;
        LOG(ERROR) << "readDir" << ": can't read directory '" << path << "': " << strerror(error);
        return false;
    }
    for (const std::string &name : raw)
        names.push_back(normalizeFileName(name));
    return true;
}

bool FileSystemOS::readFilesInDirRecursive(const std::string &path, bool recursive, const std::vector<std::string> &filePatterns,
                                           const std::vector<std::string> &folderPatterns,
                                           std::map<std::string, bool> &folders, std::vector<std::string> &files)
{
    files.clear();
    std::set<FolderKey> onWalk = walkStart(path);
    return walkTree(path, recursive, "readFilesInDirRecursive", filePatterns, folderPatterns, folders, files, nullptr,
                    onWalk);
}

void FileSystemOS::readDirRecursive(const std::string &path, const std::vector<std::string> &filePatterns,
                                    const std::vector<std::string> &folderPatterns, std::map<std::string, bool> &folderMap,
                                    std::vector<std::string> &files, std::vector<std::string> &folders)
{
    std::set<FolderKey> onWalk = walkStart(path);
    walkTree(path, true, "readDirRecursive", filePatterns, folderPatterns, folderMap, files, &folders, onWalk);
}

std::string FileSystemOS::normalizeFileName(const std::string &name)
{
    bool ascii = true;
    for (const char c : name)
        ascii = ascii && (static_cast<unsigned char>(c) < 0x80);
    if (ascii)
        return name;
    const QString text = QString::fromUtf8(name.data(), int(name.size()));
    const QByteArray back = text.toUtf8();
    if (std::size_t(back.size()) != name.size() || memcmp(back.constData(), name.data(), name.size()) != 0)
        return name;
    const QByteArray normalized = text.normalized(QString::NormalizationForm_C).toUtf8();
    return std::string(normalized.constData(), std::size_t(normalized.size()));
}

bool FileSystemOS::moveFile(const std::string &source, const std::string &destination)
{
    bool moved = false;
    const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in >= 0) {
        struct stat status;
        if (fstat(in, &status) == 0 && S_ISREG(status.st_mode)) {
            // On one file system a rename is the same outcome at once; across devices the copy
            // goes beside the destination first.
            if (::rename(source.c_str(), destination.c_str()) == 0) {
                moved = true;
            } else if (errno == EXDEV && copyOpenFileIntoPlace(in, status, destination, true, true)) {
                moved = true;
                // The source, on another device, goes only once the new name is on this one:
                // otherwise a crash could keep the unlink and lose the rename.
                if (!syncFolder(parentOf(destination)))
                    LOG(WARNING) << "moveFile" << ": source kept, the destination folder could not be flushed: "
                                 << Obfuscator::filePath(source);
                else if (::unlink(source.c_str()) != 0)
                    LOG(WARNING) << "moveFile" << ": source kept after the copy: " << Obfuscator::filePath(source);
            }
        }
        ::close(in);
    }
    if (!moved)
        LOG(ERROR) << "Unable to move downloaded file from " << Obfuscator::filePath(source) << " to "
                   << Obfuscator::filePath(destination);
    return moved;
}

bool FileSystemOS::isNetworkDrivePath(const std::string &path)
{
    return PathUtils::isChildOfAny(path, getListOfMedia(true, false));
}

bool FileSystemOS::isRemovableDrivePath(const std::string &path)
{
    return PathUtils::isChildOfAny(path, getListOfMedia(false, true));
}

bool FileSystemOS::applyFilterFromPatternsList(const std::string &name, const std::vector<std::string> &patterns)
{
    if (name.empty() || patterns.empty())
        return false;
    for (const std::string &pattern : patterns) {
        const std::regex expression(pattern, std::regex::ECMAScript | std::regex::icase);
        if (std::regex_match(name, expression))
            return true;
    }
    return false;
}

bool FileSystemOS::flushFile(const std::string &path)
{
    return syncPath(path, O_NOFOLLOW);
}

bool FileSystemOS::flushFolder(const std::string &path)
{
    return syncFolder(path);
}

int FileSystemOS::renameNoReplace(const std::string &source, const std::string &destination)
{
    return renameNoReplaceImpl(source.c_str(), destination.c_str());
}

bool FileSystemOS::copyFileNoReplace(const std::string &source, const std::string &destination, bool flushToDisk)
{
    struct stat status;
    if (::lstat(source.c_str(), &status) != 0)
        return false;
    if (S_ISLNK(status.st_mode)) {
        std::string target(std::size_t(status.st_size) + 1, '\0');
        const ssize_t length = readlink(source.c_str(), &target[0], target.size());
        if (length < 0 || std::size_t(length) >= target.size()) {
            errno = length < 0 ? errno : EAGAIN;
            return false;
        }
        target.resize(std::size_t(length));
        if (symlink(target.c_str(), destination.c_str()) != 0)
            return false;
        const timespec times[2] = {status.st_atim, status.st_mtim};
        utimensat(AT_FDCWD, destination.c_str(), times, AT_SYMLINK_NOFOLLOW);
        return true;
    }
    if (!S_ISREG(status.st_mode)) {
        errno = EINVAL;
        return false;
    }
    struct stat existing;
    if (::lstat(destination.c_str(), &existing) == 0) {
        errno = EEXIST;
        return false;
    }
    const int in = ::open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (in < 0)
        return false;
    bool ok = fstat(in, &status) == 0 && S_ISREG(status.st_mode)
           && copyOpenFileIntoPlace(in, status, destination, false, flushToDisk);
    ErrnoKeeper keep;
    ::close(in);
    return ok;
}

int FileSystemOS::syncFileSystem(const std::string &path)
{
    // Links are followed: a destination folder reached through one lives on the link's target.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    const int result = syncfs(fd);
    ErrnoKeeper keep;
    ::close(fd);
    return result;
}

bool FileSystemOS::writeFileAtomically(const std::string &path, const std::string &data, unsigned mode)
{
    std::string temporary;
    const int out = openTemporaryBeside(path, temporary);
    if (out < 0)
        return false;
    bool ok = writeAll(out, data.data(), data.size());
    if (ok) {
        // Volumes without modes (FAT, exFAT) keep the private mode of the temporary file.
        fchmod(out, mode & 07777);
    }
    if (!putTemporaryInPlace(out, ok, temporary, path, true, true))
        return false;
    // The new name reaches the device with the folder; the old file stays readable until then.
    ErrnoKeeper keep;
    syncFolder(parentOf(path));
    return true;
}

PathEntry FileSystemOS::readEntry(const std::string &path, bool followLinks)
{
    if (path.empty()) {
        PathEntry entry;
        entry.error = ENOENT;
        return entry;
    }
    return examine(AT_FDCWD, path.c_str(), DT_UNKNOWN, followLinks);
}

PathEntry FileSystemOS::readOpenEntry(int descriptor)
{
    return statxEntry(descriptor, "", AT_EMPTY_PATH, false);
}

bool FileSystemOS::isSocket(const std::string &path)
{
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 && S_ISSOCK(status.st_mode);
}

bool FileSystemOS::isReadable(const std::string &path)
{
    // Non-blocking, so that a FIFO does not wait for a writer.
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (descriptor >= 0) {
        ::close(descriptor);
        return true;
    }
    return errno != EACCES && errno != EPERM;
}

std::size_t FileSystemOS::longestName(const std::string &folder)
{
    const long longest = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    return longest > 0 ? std::size_t(longest) : std::size_t(NAME_MAX);
}

std::size_t FileSystemOS::longestPath()
{
    return std::size_t(PATH_MAX) - 1;
}

long FileSystemOS::openDescriptorCount()
{
    // The size of the process's descriptor folder is their number (0 on kernels that keep none).
    struct stat status {};
    return ::stat("/proc/self/fd", &status) == 0 ? long(status.st_size) : 0;
}

std::vector<int> FileSystemOS::openDescriptors()
{
    std::vector<int> descriptors;
    DIR *folder = ::opendir("/proc/self/fd");
    if (!folder)
        return descriptors;
    const int own = ::dirfd(folder);
    while (const dirent *entry = ::readdir(folder)) {
        char *end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        if (end != entry->d_name && *end == '\0' && fd != own && fd >= 0 && fd <= INT_MAX)
            descriptors.push_back(int(fd));
    }
    ::closedir(folder);
    return descriptors;
}

std::uint64_t FileSystemOS::socketInode(int descriptor)
{
    struct stat status {};
    return ::fstat(descriptor, &status) == 0 && S_ISSOCK(status.st_mode) ? std::uint64_t(status.st_ino) : 0;
}

bool FileSystemOS::isOpenEntryAt(int descriptor, const std::string &path)
{
    struct stat opened {};
    struct stat atPath {};
    return ::fstat(descriptor, &opened) == 0 && ::lstat(path.c_str(), &atPath) == 0
           && opened.st_dev == atPath.st_dev && opened.st_ino == atPath.st_ino;
}

int FileSystemOS::makeFolder(const std::string &path, unsigned mode)
{
    return ::mkdir(path.c_str(), mode_t(mode & 07777));
}

bool FileSystemOS::readDirectory(const std::string &path, std::vector<PathEntry> &entries,
                                 std::vector<std::string> &unreadable, int &error)
{
    DIR *directory = opendir(path.c_str());
    if (!directory) {
        error = errno;
        return false;
    }
    const int directoryFd = dirfd(directory);
    errno = 0;
    while (const dirent *record = readdir(directory)) {
        if (isDotOrDotDot(record->d_name))
            continue;
        PathEntry entry = examine(directoryFd, record->d_name, record->d_type, true);
        const PathEntry::Presence presence = entry.presence();
        if (presence == PathEntry::Presence::Present) {
            entry.name = record->d_name;
            entries.push_back(std::move(entry));
        } else if (presence == PathEntry::Presence::Unknown) {
            unreadable.emplace_back(record->d_name);
        }
        errno = 0;
    }
    // A listing cut short is as unreadable as one that never started.
    error = errno;
    closedir(directory);
    return error == 0;
}

bool FileSystemOS::findEntry(const std::string &folder, const std::string &name,
                             std::string (*normalize)(const std::string &), std::string &onDisk)
{
    DIR *directory = opendir(folder.empty() ? "/" : folder.c_str());
    if (!directory)
        return false;
    bool found = false;
    while (const dirent *record = readdir(directory)) {
        if (!isDotOrDotDot(record->d_name) && normalize(record->d_name) == name) {
            onDisk = record->d_name;
            found = true;
            break;
        }
    }
    closedir(directory);
    return found;
}

std::vector<std::string> getListOfMedia(bool network, bool removable)
{
    std::ifstream in("/proc/self/mountinfo");
    std::stringstream text;
    text << in.rdbuf();
    return getListOfMediaFromMountInfo(text.str(), network, removable);
}

std::vector<std::string> getListOfMediaFromMountInfo(const std::string &mountInfo, bool network, bool removable,
                                                     const std::string &sysfsRoot)
{
    std::vector<std::string> mountPoints;
    std::map<std::string, bool> removableDevices;
    std::istringstream lines(mountInfo);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::vector<std::string> parts;
        std::string field;
        while (fields >> field)
            parts.push_back(field);
        // id, parent, major:minor, root, mount point, options, optional fields, "-", type, source.
        std::size_t separator = 6;
        while (separator < parts.size() && parts[separator] != "-")
            ++separator;
        if (parts.size() < 6 || separator + 1 >= parts.size())
            continue;
        const std::string mountPoint = unescapeMountField(parts[4]);
        const std::string &type = parts[separator + 1];
        if (network && isNetworkFileSystem(type))
            mountPoints.push_back(mountPoint);
        if (removable) {
            auto known = removableDevices.find(parts[2]);
            if (known == removableDevices.end())
                known = removableDevices.emplace(parts[2], isRemovableBlockDevice(parts[2], sysfsRoot)).first;
            if (known->second)
                mountPoints.push_back(mountPoint);
        }
    }
    return mountPoints;
}

} // namespace Corvane
