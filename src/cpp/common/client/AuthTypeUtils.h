#pragma once

#include "common/client/AuthType.h"

#include <string>

// The names of the authentication types as the brand and the configuration write them:
// "sapi" and "oauth2", compared exactly.
class AuthTypeUtils
{
public:
    static bool isValidAuthType(const std::string &name);
    // The type of that name; the password login for a name that is not known.
    static AuthType getAuthTypeByName(const std::string &name);
    static std::string getDefaultAuthTypeName();
};
