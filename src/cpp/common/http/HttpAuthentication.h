#pragma once

#include <string>

namespace Corvane {

// Adds authentication to a request and reads refreshed credentials from the response.
class HttpAuthentication
{
public:
    virtual ~HttpAuthentication() = default;

    // The whole "Authorization" value for the next request; empty for none.
    virtual std::string getRequestAuthentication(const std::string &requestId) const = 0;
    // The response's non-empty "Authorization" value.
    virtual void processAuthenticationResponse(const std::string &headerValue, const std::string &requestId) = 0;
};

} // namespace Corvane
