/*
 * Lists folders and looks up single entries with the Linux statx call, reporting each as present,
 * absent or unknown. The difference matters because an entry that cannot be examined must not pass
 * for one that is gone. Listing and single lookup share examine, which follows links and describes
 * their target. The folder listing examines names relative to the open folder, so no full paths
 * are built.
 */
#include "sync/DirectoryReaderLinux.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Sync {

namespace {

constexpr unsigned statxMask = STATX_TYPE | STATX_MODE | STATX_SIZE | STATX_MTIME | STATX_BTIME;

void fill(const struct statx &status, bool isLink, DirectoryReaderLinux::Entry &entry)
{
    using Kind = DirectoryReaderLinux::Kind;
    // The mode is the target's when a link was followed, so a link to a folder counts as Folder
    // with isLink set. Sockets, pipes and devices become Other.
    entry.kind = S_ISDIR(status.stx_mode) ? Kind::Folder : S_ISREG(status.stx_mode) ? Kind::File : Kind::Other;
    entry.isLink = isLink;
    entry.size = int64_t(status.stx_size);
    entry.modificationTime = status.stx_mtime.tv_sec;
    // Whole milliseconds within the second, cut off rather than rounded: 123999999 ns gives 123.
    entry.modificationMillis = int(status.stx_mtime.tv_nsec / 1000000);
    // Not every file system records a birth time; stx_mask tells whether it was filled in, and the
    // modification time stands in otherwise.
    entry.creationTime = (status.stx_mask & STATX_BTIME) ? status.stx_btime.tv_sec : status.stx_mtime.tv_sec;
}

bool isDotOrDotDot(const char *name)
{
    // The checks stop at the terminator, so short names are not read past their end. Names such as
    // .git or ... are kept.
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// Examines name inside the folder open as directoryFd (or relative to the working folder).
DirectoryReaderLinux::Presence examine(int directoryFd, const char *name, unsigned char direntType,
                                       DirectoryReaderLinux::Entry &entry)
{
    using Presence = DirectoryReaderLinux::Presence;
    struct statx status;
    // A type of DT_UNKNOWN is fine here: the first statx call finds out whether the name is a
    // link.
    bool isLink = direntType == DT_LNK;
    if (!isLink) {
        // Files and folders, the common case, take one call that follows nothing.
        if (statx(directoryFd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, statxMask, &status) != 0)
            return errno == ENOENT || errno == ENOTDIR ? Presence::Absent : Presence::Unknown;
        // Anything but a link is finished after one call; a link falls through to the second,
        // which follows it.
        if (!S_ISLNK(status.stx_mode)) {
            fill(status, false, entry);
            return Presence::Present;
        }
        isLink = true;
    }
    if (statx(directoryFd, name, AT_NO_AUTOMOUNT, statxMask, &status) != 0) {
        // A link whose target is missing (or cannot be reached) is something the user put
        // there, not an absence.
        return Presence::Unknown;
    }
    fill(status, isLink, entry);
    return Presence::Present;
}

} // namespace

// Adds to both lists without emptying them. An entry that vanishes between listing and examination
// lands in neither, and entries read before a failure stay in the list.
bool DirectoryReaderLinux::readDirectory(const std::string &path, std::vector<Entry> &entries,
                                         std::vector<std::string> &unreadable, int &error)
{
    DIR *directory = opendir(path.c_str());
    if (!directory) {
        error = errno;
        return false;
    }
    // The descriptor belongs to the directory stream, so closedir closes it and it must not be
    // closed separately.
    const int directoryFd = dirfd(directory);
    // readdir returns null both at the end and on failure; only errno tells them apart, so it must
    // be 0 before each call.
    errno = 0;
    while (const dirent *record = readdir(directory)) {
        if (isDotOrDotDot(record->d_name))
            continue;
        Entry entry;
        const Presence presence = examine(directoryFd, record->d_name, record->d_type, entry);
        if (presence == Presence::Present) {
            entry.name = record->d_name;
            entries.push_back(std::move(entry));
        } else if (presence == Presence::Unknown) {
            unreadable.emplace_back(record->d_name);
        }
        // Examining an entry may have set errno, which would make a normal end look like a
        // failure.
        errno = 0;
    }
    // A listing cut short is as unreadable as one that never started.
    error = errno;
    // Closed only after errno was saved, since closedir can change it.
    closedir(directory);
    return error == 0;
}

DirectoryReaderLinux::Presence DirectoryReaderLinux::readEntry(const std::string &path, Entry &entry)
{
    if (path.empty())
        return Presence::Absent;
    // AT_FDCWD resolves a relative path from the working folder and has no effect on an absolute
    // one. The entry's name is not filled in here.
    return examine(AT_FDCWD, path.c_str(), DT_UNKNOWN, entry);
}

// Finds the spelling on disk of a name that may be stored in another form. Only the disk names are
// normalized, so the name passed in must already be in that form; the first match wins, and onDisk
// is untouched without one.
bool DirectoryReaderLinux::findEntry(const std::string &folder, const std::string &name,
                                     std::string (*normalize)(const std::string &), std::string &onDisk)
{
    // An empty folder means the root, as when /a is split at its last slash.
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

} // namespace Sync
