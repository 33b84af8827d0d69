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
    // The code of an error document; empty for any other text. Logs nothing: most answers that are
    // looked at this way are the expected ones.
    static std::string errorCodeOf(const std::string &text);

    std::string getErrorCode() const { return m_errorCode; }
    std::string getErrorMessage() const { return m_errorMessage; }

private:
    std::string m_errorCode;
    std::string m_errorMessage;
};

} // namespace Sapi
