#pragma once

#include <string>

namespace Sapi {

// One account feature as the server names it, with its status ("active" when on).
struct Feature
{
    std::string name;
    std::string status;
};

} // namespace Sapi
