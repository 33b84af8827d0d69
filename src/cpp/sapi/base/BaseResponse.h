#pragma once

#include <string>

namespace Sapi {

// A server answer read from its JSON text.
class BaseResponse
{
public:
    virtual ~BaseResponse() = default;
    // True when the text was understood.
    virtual bool fromJson(const std::string &text) = 0;
};

} // namespace Sapi
