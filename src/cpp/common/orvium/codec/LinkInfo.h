#pragma once

#include <cstdint>
#include <string>

namespace Corvane {

// A saved link.
struct LinkInfo
{
    int64_t id = 0;
    std::string url;
};

} // namespace Corvane
