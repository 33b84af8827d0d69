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
    // Whether the name alone, whatever its item's type, is one the patterns leave out.
    bool leavesOutName(const std::string &name) const;

private:
    // What a name must have for a pattern to match it at all, checked before the expression:
    // a scan asks every filter about every entry, and most names fail these at once.
    struct Precondition
    {
        // The name's length for patterns of plain characters and "." only, else -1.
        long length = -1;
        // For patterns that begin with a literal dot ("\." or "^\.").
        bool leadingDot = false;
        bool admits(const std::string &name) const;
    };
    static Precondition preconditionOf(const std::string &pattern);

    ItemType m_type;
    std::vector<std::string> m_patterns;
    std::vector<std::regex> m_expressions;
    std::vector<Precondition> m_preconditions;
};

} // namespace Sync
