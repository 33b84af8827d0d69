#pragma once

#include "common/orvium/OVRequestStatus.h"
#include "sapi/profile/ProfileField.h"

#include <vector>

namespace Sapi {

// Asks the server which profile fields exist and which of them the user may edit.
class ProfileRequestManagerInterface
{
public:
    virtual ~ProfileRequestManagerInterface() = default;
    // The list is emptied first and stays empty after a failure. NotSupported: the server has no
    // editable profile.
    virtual Corvane::OVRequestStatus getProfileFields(std::vector<ProfileField> &fields) const = 0;
};

} // namespace Sapi
