#pragma once

#include "common/http/HttpAuthentication.h"

namespace Corvane {

// Password accounts: the session travels in the cookie and the validation key, so requests get
// no "Authorization" header and responses carry nothing to read.
class SapiHttpAuthentication : public HttpAuthentication
{
public:
    SapiHttpAuthentication() = default;

    std::string getRequestAuthentication(const std::string &) const override { return {}; }
    void processAuthenticationResponse(const std::string &, const std::string &) override {}
};

} // namespace Corvane
