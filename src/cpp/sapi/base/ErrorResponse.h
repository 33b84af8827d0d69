#pragma once

#include "sapi/base/BaseResponse.h"

#include <string>

namespace Sapi {

// The server's error document {"error":{"code":...,"message":...}}.
class ErrorResponse : public BaseResponse
{
public:
    // False, leaving code and message as they were, unless "error" holds both members.
    bool fromJson(const std::string &text) override;

    std::string getErrorCode() const { return m_errorCode; }
    std::string getErrorMessage() const { return m_errorMessage; }

private:
    std::string m_errorCode;
    std::string m_errorMessage;
};

} // namespace Sapi
