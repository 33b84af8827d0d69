#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Sync {

// The local scanner's view of the disk on Linux: one folder's entries with the facts the scan
// needs, read with one system call per entry. Symbolic links are examined through to their
// target, and reported as links.
class DirectoryReaderLinux
{
public:
    enum class Kind { File, Folder, Other };

    struct Entry
    {
        // The name's bytes as stored on disk.
        std::string name;
        Kind kind = Kind::Other;
        bool isLink = false;
        int64_t size = 0;
        // Seconds since 1970; the creation time falls back to the modification time on file
        // systems that keep no birth time.
        int64_t modificationTime = 0;
        int64_t creationTime = 0;
        // The milliseconds of the modification time, on file systems that keep them.
        int modificationMillis = 0;
    };

    enum class Presence {
        Present,
        // Nothing at the path (or a component of it is not a folder).
        Absent,
        // Something may be there but cannot be examined: a link whose target is missing, a
        // permission or I/O error.
        Unknown,
    };

    // The entries of one folder, "." and ".." left out, in the order the system gives them.
    // Entries that vanish while the folder is read are skipped; entries that cannot be examined
    // are skipped and named in unreadable. False, with errno's value in error, when the folder
    // cannot be listed.
    static bool readDirectory(const std::string &path, std::vector<Entry> &entries,
                              std::vector<std::string> &unreadable, int &error);

    // One path, links followed.
    static Presence readEntry(const std::string &path, Entry &entry);

    // The name's bytes on disk of the entry of the folder whose name, once normalised by
    // normalize, equals name; false when there is none.
    static bool findEntry(const std::string &folder, const std::string &name,
                          std::string (*normalize)(const std::string &), std::string &onDisk);
};

} // namespace Sync
