#pragma once

// What the source files of OVMediaRequestManager share between them; for no other user.

#include <initializer_list>
#include <string>

namespace Corvane {
namespace RequestManagerParts {

inline constexpr const char *kFormContentType = "application/x-www-form-urlencoded; charset=UTF-8";
inline constexpr const char *kJsonContentType = "application/json";

// Puts the values, in order, in place of the "%s" markers of the format.
std::string fillFormat(const std::string &format, std::initializer_list<std::string> values);

} // namespace RequestManagerParts
} // namespace Corvane
