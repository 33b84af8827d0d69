#pragma once

#include <regex>
#include <string>

namespace Sync {

// Tells names that hold a forbidden character (the pattern, an ECMAScript regular expression
// searched anywhere in the name, ASCII case ignored).
class InvalidCharsFilter
{
public:
    // The pattern is compiled here, once; one that does not compile is logged and matches nothing.
    InvalidCharsFilter(const std::string &pattern, const std::string &rootPath);
    virtual ~InvalidCharsFilter() = default;

    bool filterItem(const std::string &name) const;
    // Whether a folder between the root and the item (both left out) has a forbidden name.
    bool filterByPath(const std::string &path) const;

private:
    std::string m_pattern;
    std::string m_rootPath;
    std::regex m_expression;
    bool m_valid = false;
};

} // namespace Sync
