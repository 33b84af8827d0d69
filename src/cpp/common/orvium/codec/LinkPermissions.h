#pragma once

#include <cstdint>
#include <string>

namespace Corvane {

// The settings of a folder link.
struct LinkPermissions
{
    uint32_t expires = 0;
    bool passwordRequired = false;
    std::string password;
};

} // namespace Corvane
