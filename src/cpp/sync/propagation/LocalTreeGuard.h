#pragma once

#include "common/utils/PathEntry.h"

#include <cstdint>
#include <string>

namespace Sync {

// What the actions ask before they change anything on the local disk. Paths come from the
// server or from the cache the server filled, so an action never writes, moves or deletes
// outside the synchronised folder nor through a symbolic link; and it deletes a file only while
// it is still what the scan saw, since the user may edit during a refresh.
class LocalTreeGuard
{
public:
    explicit LocalTreeGuard(const std::string &rootFolder);

    const std::string &rootFolder() const { return m_rootFolder; }

    // Absolute, strictly below the root folder, every component a plain name (no empty, "."
    // or ".." component). The root folder itself is not below itself.
    bool isBelowRoot(const std::string &path) const;
    // No folder between the root folder and the path's parent is a symbolic link or anything
    // but a folder; missing folders are fine (nothing below them can be a link).
    bool hasNoLinkAbove(const std::string &path) const;
    // Both, with an error line naming the operation when refused.
    bool mayChange(const std::string &path, const char *operation) const;

    // One entry as it is: links are never followed.
    using Entry = Corvane::PathEntry;
    static Entry readEntry(const std::string &path);

    // A plain file of the size and modification time (in seconds) the scan or the cache
    // recorded; a record without a size or time never matches.
    static bool isUnchanged(const Entry &entry, int64_t size, int64_t modificationTime);

    // A folder carrying the id a record knows it by; read only, so a folder of the user's own
    // is never written into.
    static bool carriesFolderId(const std::string &diskPath, const std::string &luid);

private:
    std::string m_rootFolder;
};

} // namespace Sync
