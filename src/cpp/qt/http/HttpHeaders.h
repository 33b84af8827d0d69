#pragma once

#include <map>
#include <string>

namespace Corvane {

// Request and response headers: ordered byte-wise by name, names are case-sensitive keys.
using http_headers_t = std::map<std::string, std::string>;

} // namespace Corvane
