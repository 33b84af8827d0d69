/*
 * Compares the end of a file's name with a list of extensions, on a lower-cased copy of the name.
 */
#include "sync/filters/FileTypeFilter.h"

namespace Sync {

FileTypeFilter::FileTypeFilter(const std::vector<std::string> &extensions)
    : m_extensions(extensions)
{}

bool FileTypeFilter::filterItem(const SyncItem &item) const
{
    if (item.isFolder() || m_extensions.empty())
        return false;
    std::string name = item.getName();
    for (char &c : name) {
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    for (const std::string &extension : m_extensions) {
        // The size test keeps the subtraction from wrapping around. "a.TMP" has become "a.tmp",
        // whose last 4 characters equal ".tmp".
        if (!extension.empty() && name.size() >= extension.size()
            && name.compare(name.size() - extension.size(), extension.size(), extension) == 0)
            return true;
    }
    return false;
}

} // namespace Sync
