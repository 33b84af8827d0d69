/*
 * Searches names for a pattern compiled once in the constructor, either a single name or the names
 * of the folders above a path, one after the other.
 */
#include "sync/filters/InvalidCharsFilter.h"

#include "common/utils/PathUtils.h"

#include <easylogging++.h>

namespace Sync {

InvalidCharsFilter::InvalidCharsFilter(const std::string &pattern, const std::string &rootPath)
    : m_pattern(pattern)
    , m_rootPath(rootPath)
{
    if (pattern.empty())
        return;
    try {
        m_expression = std::regex(pattern, std::regex::ECMAScript | std::regex::icase);
        // Reached only when the assignment above did not throw, so a bad pattern leaves every name
        // accepted.
        m_valid = true;
    } catch (const std::regex_error &error) {
        LOG(ERROR) << "InvalidCharsFilter" << ": invalid pattern '" << pattern << "': " << error.what();
    }
}

bool InvalidCharsFilter::filterItem(const std::string &name) const
{
    if (name.empty() || !m_valid)
        return false;
    return std::regex_search(name, m_expression);
}

bool InvalidCharsFilter::filterByPath(const std::string &path) const
{
    // With root "/r", the path "/r/a/b/c.txt" has "b" checked first, then "a".
    std::string parent = PathUtils::getParentPath(path);
    while (!parent.empty() && PathUtils::isParentAndChild(m_rootPath, parent)) {
        const size_t slash = parent.rfind('/');
        if (filterItem(slash == std::string::npos ? parent : parent.substr(slash + 1)))
            return true;
        const std::string next = PathUtils::getParentPath(parent);
        // A path that is its own parent would keep the loop going forever.
        if (next == parent)
            break;
        parent = next;
    }
    return false;
}

} // namespace Sync
