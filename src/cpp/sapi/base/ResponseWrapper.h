#pragma once

#include "sapi/base/BaseResponse.h"
#include "sapi/base/ErrorResponse.h"

#include <string>

namespace Sapi {

// An answer that is either the expected response or the server's error document.
template<typename T>
class ResponseWrapper : public BaseResponse
{
public:
    // True when the text is one of the two; isError tells which.
    bool fromJson(const std::string &text) override
    {
        m_isError = false;
        if (m_response.fromJson(text))
            return true;
        if (m_errorResponse.fromJson(text)) {
            m_isError = true;
            return true;
        }
        return false;
    }

    bool isError() const { return m_isError; }
    const T &getResponse() const { return m_response; }
    const ErrorResponse &getErrorResponse() const { return m_errorResponse; }

private:
    bool m_isError = false;
    T m_response;
    ErrorResponse m_errorResponse;
};

} // namespace Sapi
