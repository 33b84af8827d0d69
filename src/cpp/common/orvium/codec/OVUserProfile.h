#pragma once

#include "common/orvium/codec/UserEmailInfo.h"

#include <string>
#include <vector>

namespace Corvane {

// The user's profile as the server reports it under "data"."user"."generic".
class OVUserProfile
{
public:
    virtual ~OVUserProfile() = default;

    std::string firstName;
    std::string lastName;
    std::string userId;
    std::vector<UserEmailInfo> emails;
    bool acceptedTermsAndConditions = false;
};

} // namespace Corvane
