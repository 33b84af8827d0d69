/*
 * Walks the arguments once, matching each against the caller's option table, and keeps a copy of
 * every match for lookup by short name. An argument that matches no entry, a bare word included,
 * ends parsing with an exception. The lookups read what the last parse stored.
 */
#include "core/engine/GetOpt.h"

namespace GetOpt {

bool option::operator==(const option &other) const
{
    if (shortName == other.shortName)
        return true;
    return longName == other.longName;
}

bool option::operator==(const std::string &text) const
{
    return text == shortName || text == longName;
}

bool option::operator==(const char *text) const
{
    return text && *this == std::string(text);
}

void option_parser::parse(const char *const *argv, const std::vector<option> &options)
{
    if (!argv)
        throw invalid_arg_list();
    if (options.empty())
        throw invalid_opts_list();
    // Cleared only after both checks: a call they refuse leaves the earlier results in place.
    m_found.clear();
    // An empty vector has no program entry to skip.
    if (!argv[0])
        return;
    for (const char *const *argument = argv + 1; *argument; ++argument) {
        auto match = options.begin();
        while (match != options.end() && !(*match == *argument))
            ++match;
        if (match == options.end())
            throw unrecognized_option(*argument);
        // A copy, so the value never lands in the caller's table.
        option found = *match;
        // With "-s -r", "-s" gets the value "-r", and "-r" is not matched itself.
        if (found.takesArgument) {
            if (!argument[1])
                throw mandatory_option_arg_missing(found.shortName);
            // The value is taken as it stands, even when it looks like an option.
            found.value = *++argument;
        }
        m_found.emplace(found.shortName, found);
    }
}

bool option_parser::check_option(const std::string &shortName) const
{
    return !shortName.empty() && m_found.count(shortName) != 0;
}

bool option_parser::get_option(const std::string &shortName, option &found) const
{
    if (shortName.empty())
        return false;
    const auto it = m_found.find(shortName);
    if (it == m_found.end())
        return false;
    found = it->second;
    return true;
}

} // namespace GetOpt
