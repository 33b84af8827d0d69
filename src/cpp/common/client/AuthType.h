#pragma once

#include <cstdint>

// How the client logs in: the password login of the REST API, or OAuth2. The numbers are the
// ones callers compare against and must not change.
enum class AuthType : int32_t
{
    Sapi = 0,
    OAuth2 = 1,
};
