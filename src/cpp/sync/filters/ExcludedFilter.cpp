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
        } catch (const std::regex_error &error) {
            LOG(ERROR) << "ExcludedFilter" << ": invalid pattern '" << pattern << "': " << error.what();
        }
    }
}

bool ExcludedFilter::filterItem(const SyncItem &item) const
{
    if (item.getType() != m_type)
        return false;
    const std::string name = item.getName();
    if (name.empty())
        return false;
    for (const std::regex &expression : m_expressions) {
        if (std::regex_match(name, expression))
            return true;
    }
    return false;
}

} // namespace Sync
