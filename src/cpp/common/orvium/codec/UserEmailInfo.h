#pragma once

#include <cstdint>
#include <string>

namespace Corvane {

// One e-mail address of the user's profile.
struct UserEmailInfo
{
    std::string address;
    // 0 "valid", 1 "not yet validated", 2 "validating", 3 anything else.
    int32_t status = 3;
    bool principal = false;
};

} // namespace Corvane
