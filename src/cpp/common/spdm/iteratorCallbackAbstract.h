#pragma once

#include <string>
#include <utility>

namespace Corvane {

// Called once per entry of a property map, in key order.
class iteratorCallbackAbstract
{
public:
    virtual void execute(std::pair<std::string, std::string> item) = 0;
    virtual ~iteratorCallbackAbstract() = default;
};

} // namespace Corvane
