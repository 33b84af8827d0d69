#pragma once

#include "common/utils/FileStat.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace Corvane {

// The portable file-system layer every other part uses: folder identifiers kept in the folder's
// ".syncmetadata", MD5 checksums, the recursive move, path splitting, and the operations of
// Corvane::FileSystemOS under the same names. Paths are UTF-8.
class FileSystem
{
public:
    // A folder's identifier, kept in its metadata file together with its creation time, so it
    // follows the folder through renames while a copy gets one of its own.
    // `carried`, when given, tells whether the metadata file already held the identifier (it came
    // with the folder) rather than the folder being given one now.
    static bool folderUniqueId(const std::string &path, std::string &id, bool *carried = nullptr);

    // The requested keys present in the folder's metadata file; false when there is none.
    static bool getFolderAttributes(const std::string &path, const std::vector<std::string> &keys,
                                    std::map<std::string, std::string> &attributes);
    static bool setFolderAttributes(const std::string &path, const std::map<std::string, std::string> &attributes);

    // 32 lower-case hexadecimal characters of the content's MD5; empty on failure.
    static std::string getFileChecksum(const std::string &path);

    // Moves a file or a folder tree: by rename where possible, else by copying. Sources that
    // were copied are removed only after the whole tree has arrived; a failure leaves them all.
    static bool moveRecursively(const std::string &source, const std::string &destination);

    // Size of an open file; the position is left where it was. -1 for a null handle.
    static std::int64_t fgetsize(FILE *file);

    static bool dirExists(const std::string &path);

    // Removes the folder with everything in it, never following a symbolic link; a link at the
    // path is removed itself. True when nothing is left there.
    static bool removeDirRecursively(const std::string &path);

    // Creates the folder and its missing parents; true also when it exists.
    static bool createFolder(const std::string &path);
    // The same for what belongs to the user alone: every folder it creates gets mode 0700;
    // folders that exist keep theirs.
    static bool createPrivateFolder(const std::string &path);
    // Narrows an existing folder of the user's to mode 0700; true when it has that mode.
    static bool makeFolderPrivate(const std::string &path);
    // The mode a new file of the user gets: 0666 less the process's file mode mask.
    static unsigned defaultFileMode();
    static bool exists(const std::string &path);

    // Fails when the destination exists.
    static bool copyFile(const std::string &source, const std::string &destination);

    // The text before, respectively after, the last "/"; a path without "/" comes back as it is.
    static std::string dirName(const std::string &path);
    static std::string baseName(const std::string &path);

    // Corvane::FileSystemOS, same arguments and results.
    static bool fileUniqueId(const std::string &path, std::string &id);
    static int statFile(const std::string &path, FileStat &record);
    static std::int64_t getFileCreationDate(const FileStat &record);
    static std::int64_t fileTell(FILE *file);
    static int fileSeek(FILE *file, std::int64_t offset, int origin);
    static int getFreeDiskSpace(const char *path, std::uint64_t &totalBytes, std::uint64_t &availableBytes);
    static bool fileExists(const std::string &path);
    static FILE *fileOpen(const std::string &path, const char *mode);
    static FILE *fileOpenShared(const std::string &path, const char *mode);
    static bool readFile(const std::string &path, char *&buffer, std::size_t &length, bool binary);
    static bool readDir(const std::string &path, std::vector<std::string> &names);
    static bool readFilesInDirRecursive(const std::string &path, bool recursive,
                                        const std::vector<std::string> &filePatterns,
                                        const std::vector<std::string> &folderPatterns,
                                        std::map<std::string, bool> &folders, std::vector<std::string> &files);
    static void readDirRecursive(const std::string &path, const std::vector<std::string> &filePatterns,
                                 const std::vector<std::string> &folderPatterns,
                                 std::map<std::string, bool> &folderMap, std::vector<std::string> &files,
                                 std::vector<std::string> &folders);
    static int unlinkFile(const std::string &path);
    static std::string normalizeFileName(const std::string &name);
    static bool moveFile(const std::string &source, const std::string &destination);
    static bool isNetworkDrivePath(const std::string &path);
    static bool isRemovableDrivePath(const std::string &path);

    // True exactly when the platform operation returns 0.
    static bool renameFile(const std::string &source, const std::string &destination);
    static bool removeDir(const std::string &path);
    // Corvane::FileSystemOS: the file's data, respectively the folder's entries, reach the device.
    static bool flushFile(const std::string &path);
    static bool flushFolder(const std::string &path);
};

} // namespace Corvane
