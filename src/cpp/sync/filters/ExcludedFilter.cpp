#include "sync/filters/ExcludedFilter.h"

#include <easylogging++.h>

namespace Sync {

ExcludedFilter::ExcludedFilter(ItemType type, const std::vector<std::string> &patterns)
    : m_type(type)
    , m_patterns(patterns)
{
    m_expressions.reserve(patterns.size());
    for (const std::string &pattern : patterns) {
        try {
            m_expressions.emplace_back(pattern, std::regex::ECMAScript | std::regex::icase);
            m_preconditions.push_back(preconditionOf(pattern));
        } catch (const std::regex_error &error) {
            LOG(ERROR) << "ExcludedFilter" << ": invalid pattern '" << pattern << "': " << error.what();
        }
    }
}

bool ExcludedFilter::filterItem(const SyncItem &item) const
{
    return item.getType() == m_type && leavesOutName(item.getName());
}

bool ExcludedFilter::leavesOutName(const std::string &name) const
{
    // The library's matcher recurses about once per character: a server name of many kilobytes
    // would overflow the stack. No file system here takes such a name, so it is left out for its
    // length instead.
    constexpr std::size_t longestNameMatched = 1024;
    if (name.empty() || name.size() > longestNameMatched)
        return false;
    for (std::size_t i = 0; i < m_expressions.size(); ++i) {
        if (m_preconditions[i].admits(name) && std::regex_match(name, m_expressions[i]))
            return true;
    }
    return false;
}

ExcludedFilter::Precondition ExcludedFilter::preconditionOf(const std::string &pattern)
{
    Precondition condition;
    const std::size_t start = !pattern.empty() && pattern[0] == '^' ? 1 : 0;
    // Not when the dot may be left out ("\\.?x", "\\.*") or another branch needs none ("\\.|x").
    const bool optional = start + 2 < pattern.size() && std::string("?*{").find(pattern[start + 2]) != std::string::npos;
    condition.leadingDot =
        pattern.compare(start, 2, "\\.") == 0 && !optional && pattern.find('|') == std::string::npos;
    // Each plain character and each "." matches exactly one character of a whole match.
    static const std::string special = "\\^$*+?()[]{}|";
    if (pattern.find_first_of(special) == std::string::npos)
        condition.length = long(pattern.size());
    return condition;
}

bool ExcludedFilter::Precondition::admits(const std::string &name) const
{
    if (length >= 0 && long(name.size()) != length)
        return false;
    return !leadingDot || name[0] == '.';
}

} // namespace Sync
