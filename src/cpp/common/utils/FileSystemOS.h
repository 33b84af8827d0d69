#pragma once

#include "common/utils/FileStat.h"
#include "common/utils/PathEntry.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace Corvane {

// The platform layer under Corvane::FileSystem, built on Linux system calls. Paths are UTF-8;
// int results follow POSIX (0 or -1), bool results are true on success.
class FileSystemOS
{
public:
    // Moves a file or folder; refuses an existing destination. Across devices the item is copied
    // beside the target, verified, put in place and only then removed at the source.
    static int renameFile(const std::string &source, const std::string &destination);

    // "<device>__<inode>" of the path (symbolic links followed); false and id untouched on failure.
    static bool fileUniqueId(const std::string &path, std::string &id);

    static int getFreeDiskSpace(const char *path, std::uint64_t &totalBytes, std::uint64_t &availableBytes);
    static bool fileExists(const std::string &path);
    static FILE *fileOpen(const std::string &path, const char *mode);
    static FILE *fileOpenShared(const std::string &path, const char *mode);

    // stat with the birth time (symbolic links followed).
    static int statFile(const std::string &path, FileStat &record);

    // Seconds of the birth time; where the file system keeps none, the status-change time, which
    // a copy cannot inherit (unlike the modification time).
    static std::int64_t getFileCreationDate(const FileStat &record);

    // The sub-second part of that same time, 0 to 999999999.
    static std::int64_t getFileCreationNanoseconds(const FileStat &record);

    static std::int64_t fileTell(FILE *file);
    static int fileSeek(FILE *file, std::int64_t offset, int origin);
    static int unlinkFile(const std::string &path);

    // Removes a file, a symbolic link (never its target) or a folder with everything in it; links
    // inside the tree are removed, never followed. -1 for an empty path or any failure.
    static int removeDir(const std::string &path);

    // The whole file in a new buffer (released with delete[]), NUL-terminated.
    static bool readFile(const std::string &path, char *&buffer, std::size_t &length, bool binary);

    // Appends the folder's entry names in normalisation form C.
    static bool readDir(const std::string &path, std::vector<std::string> &names);

    // Regular files below the folder; visited folders are recorded in the map. Names matching
    // a pattern are left out (folders are then not walked).
    static bool readFilesInDirRecursive(const std::string &path, bool recursive,
                                        const std::vector<std::string> &filePatterns,
                                        const std::vector<std::string> &folderPatterns,
                                        std::map<std::string, bool> &folders,
                                        std::vector<std::string> &files);
    static void readDirRecursive(const std::string &path, const std::vector<std::string> &filePatterns,
                                 const std::vector<std::string> &folderPatterns,
                                 std::map<std::string, bool> &folderMap, std::vector<std::string> &files,
                                 std::vector<std::string> &folders);

    // The name in normalisation form C; a text that is not valid UTF-8 comes back unchanged.
    static std::string normalizeFileName(const std::string &name);

    // Puts a finished download in place, replacing the destination. On any failure the source
    // and an existing destination are left as they were and the result is false.
    static bool moveFile(const std::string &source, const std::string &destination);

    // Whether the path lies strictly inside a network, respectively removable, volume.
    static bool isNetworkDrivePath(const std::string &path);
    static bool isRemovableDrivePath(const std::string &path);

    // Whether the whole name matches one of the ECMAScript patterns, ignoring case.
    static bool applyFilterFromPatternsList(const std::string &name, const std::vector<std::string> &patterns);

    // Building blocks of the recursive move of Corvane::FileSystem.

    // Writes the file's data, respectively the folder's entries, to the device.
    static bool flushFile(const std::string &path);
    static bool flushFolder(const std::string &path);

    // rename that refuses an existing destination and never copies (EXDEV across devices).
    static int renameNoReplace(const std::string &source, const std::string &destination);

    // Copies a file (a symbolic link as a link) with mode and times; the data goes to a temporary
    // file beside the destination, every write checked, and is put in place only when complete.
    // Fails when the destination exists. flushToDisk syncs the copy before it is put in place.
    static bool copyFileNoReplace(const std::string &source, const std::string &destination, bool flushToDisk);

    // stat of the entry itself (symbolic links not followed), with the birth time.
    static int lstatFile(const std::string &path, FileStat &record);

    // The folder's entry names as stored, without normalisation.
    static bool listFolder(const std::string &path, std::vector<std::string> &names);

    // Writes everything cached for the file system that holds the path to its device.
    static int syncFileSystem(const std::string &path);

    // The one way a whole file is written: the data goes to a temporary file beside the target,
    // every write checked, is flushed to the device, renamed over the target, and the folder is
    // flushed. The file gets the mode where the file system allows it. On failure the target is
    // as it was, no temporary file is left and errno tells why.
    static bool writeFileAtomically(const std::string &path, const std::string &data, unsigned mode);

    // What is at the path; with followLinks a link is examined through to its target.
    static PathEntry readEntry(const std::string &path, bool followLinks);
    // The same for an open file.
    static PathEntry readOpenEntry(int descriptor);
    // A socket file stands at the path itself (a link to one is not).
    static bool isSocket(const std::string &path);
    // The file can be opened for reading: false only when the system refuses it to this user.
    static bool isReadable(const std::string &path);
    // The longest name, in bytes, that the file system holding the folder takes (NAME_MAX when it
    // cannot tell), and the longest path any call takes (PATH_MAX less its terminating NUL).
    static std::size_t longestName(const std::string &folder);
    static std::size_t longestPath();
    // How many descriptors this process has open, as the kernel gives it cheaply; 0 where it
    // does not.
    static long openDescriptorCount();
    // The descriptors this process has open, in no given order; empty where the kernel does not
    // list them.
    static std::vector<int> openDescriptors();
    // The inode of the socket open on the descriptor; 0 when it is closed or no socket.
    static std::uint64_t socketInode(int descriptor);
    // Whether the open file or folder is the entry at the path itself (a link there is not
    // followed): the same device and inode.
    static bool isOpenEntryAt(int descriptor, const std::string &path);
    // A new folder with the mode (less the file mode mask); POSIX result. Whatever stands at the
    // path, a link included, is left as it is (EEXIST).
    static int makeFolder(const std::string &path, unsigned mode);

    // The entries of one folder, "." and ".." left out, in the order the system gives them, links
    // examined through to their target. Entries that vanish while the folder is read are skipped;
    // entries that cannot be examined are skipped and named in unreadable. False, with errno's
    // value in error, when the folder cannot be listed.
    static bool readDirectory(const std::string &path, std::vector<PathEntry> &entries,
                              std::vector<std::string> &unreadable, int &error);

    // The name's bytes on disk of the entry of the folder whose name, once normalised by
    // normalize, equals name; false when there is none.
    static bool findEntry(const std::string &folder, const std::string &name,
                          std::string (*normalize)(const std::string &), std::string &onDisk);
};

// Mount points of network and/or removable volumes (a volume that is both is listed twice when
// both flags are set), read from /proc/self/mountinfo and /sys.
std::vector<std::string> getListOfMedia(bool network, bool removable);

// The same from a mountinfo text and a sysfs root folder.
std::vector<std::string> getListOfMediaFromMountInfo(const std::string &mountInfo, bool network, bool removable,
                                                     const std::string &sysfsRoot = "/sys");

} // namespace Corvane
