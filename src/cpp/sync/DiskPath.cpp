/*
 * Maps a composed path to the spelling on disk, walking down from the root and searching a folder
 * only for a component not found as given. forNew sends the parent folder through existing and
 * appends the last name untouched.
 */
#include "sync/DiskPath.h"

#include "common/utils/FileSystem.h"
#include "common/utils/FileSystemOS.h"

namespace Sync {

namespace {

bool hasNonAscii(const std::string &text)
{
    for (const char c : text) {
        // Where char is signed, bytes from 0x80 up are negative, so the comparison would never
        // hold without the cast.
        if (static_cast<unsigned char>(c) >= 0x80)
            return true;
    }
    return false;
}

bool isThere(const std::string &path)
{
    return Corvane::FileSystemOS::readEntry(path, false).presence() == Corvane::PathEntry::Presence::Present;
}

} // namespace

std::string DiskPath::existing(const std::string &path)
{
    // Only a name with non-ASCII bytes has another spelling.
    if (path.empty() || path[0] != '/' || !hasNonAscii(path))
        return path;
    // Any kind but Absent keeps the path as given; only Absent starts the walk.
    if (Corvane::FileSystemOS::readEntry(path, false).kind != Corvane::PathEntry::Absent)
        return path;
    std::string resolved;
    size_t start = 1;
    // For "/a/b", end is 2, then 4, and start becomes 5, past the size of 4, which ends the loop.
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        const std::string component = path.substr(start, end - start);
        start = end + 1;
        if (component.empty())
            continue;
        std::string candidate = resolved + '/' + component;
        // An ASCII component is taken without asking the disk.
        if (!hasNonAscii(component) || isThere(candidate)) {
            resolved = std::move(candidate);
            continue;
        }
        std::string onDisk;
        if (!Corvane::FileSystemOS::findEntry(resolved, Corvane::FileSystem::normalizeFileName(component),
                                             &Corvane::FileSystem::normalizeFileName, onDisk)) {
            // Nothing below a missing folder can be found either.
            return start <= path.size() ? candidate + '/' + path.substr(start) : candidate;
        }
        resolved += '/' + onDisk;
    }
    return resolved.empty() ? path : resolved;
}

std::string DiskPath::forNew(const std::string &path)
{
    const size_t slash = path.rfind('/');
    // A name directly under the root has no parent to resolve.
    if (slash == std::string::npos || slash == 0)
        return path;
    return existing(path.substr(0, slash)) + path.substr(slash);
}

} // namespace Sync
