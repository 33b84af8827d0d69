#pragma once

#include "sync/filters/Filter.h"

#include <regex>
#include <string>
#include <vector>

namespace Sync {

// Leaves out items of one type whose whole name matches one of the patterns (ECMAScript
// regular expressions, ASCII case ignored).
class ExcludedFilter : public Filter
{
public:
    // Patterns are compiled here, once; one that does not compile is logged and ignored.
    ExcludedFilter(ItemType type, const std::vector<std::string> &patterns);
    bool filterItem(const SyncItem &item) const override;

private:
    ItemType m_type;
    std::vector<std::string> m_patterns;
    std::vector<std::regex> m_expressions;
};

} // namespace Sync
