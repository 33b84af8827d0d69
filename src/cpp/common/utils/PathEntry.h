#pragma once

#include <cstdint>
#include <string>

namespace Corvane {

// What is at a path (or one entry of a folder), as one call of Corvane::FileSystemOS sees it.
// Read with links followed, a link reports its target's kind with isLink set, and a link whose
// target cannot be reached is Unreadable; read without, a link is a Link.
struct PathEntry
{
    enum Kind {
        // Nothing at the path (or a component of it is not a folder, or a name in it is longer
        // than the file system takes).
        Absent,
        File,
        Folder,
        Link,
        // Devices, pipes, sockets.
        Other,
        // Something may be there but cannot be examined: a permission or I/O error.
        Unreadable,
    };
    enum class Presence { Present, Absent, Unknown };

    // In a folder's listing, the name's bytes as stored on disk.
    std::string name;
    Kind kind = Absent;
    bool isLink = false;
    int64_t size = -1;
    // Seconds since 1970; the creation time falls back to the modification time on file systems
    // that keep no birth time.
    int64_t modificationTime = 0;
    int64_t creationTime = 0;
    // The milliseconds of the modification time, on file systems that keep them.
    int modificationMillis = 0;
    // Permission bits and owner.
    unsigned mode = 0;
    unsigned owner = 0;
    // errno's value when the entry is Absent or Unreadable.
    int error = 0;

    Presence presence() const
    {
        return kind == Absent ? Presence::Absent : kind == Unreadable ? Presence::Unknown : Presence::Present;
    }
};

} // namespace Corvane
