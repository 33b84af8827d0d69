/*
 * Declares the client that fetches profile fields through a request manager it owns.
 */
#pragma once

#include "sapi/profile/ProfileRequestManagerInterface.h"

#include <memory>

namespace Corvane {
class OVMediaRequestManager;
}

namespace Sapi {

extern const char *const sapiProfileFieldsUrl; // "/sapi/profile/fields?action=list"

// The profile-field client over a request manager of its own.
class ProfileRequestManager : public ProfileRequestManagerInterface
{
public:
    // The manager must not be null, because getProfileFields uses it unchecked.
    explicit ProfileRequestManager(std::unique_ptr<Corvane::OVMediaRequestManager> requestManager);
    ~ProfileRequestManager() override;
    // With copying deleted and no move declared, an object stays where it was made, the sole owner
    // of its manager.
    ProfileRequestManager(const ProfileRequestManager &) = delete;
    ProfileRequestManager &operator=(const ProfileRequestManager &) = delete;

    Corvane::OVRequestStatus getProfileFields(std::vector<ProfileField> &fields) const override;

private:
    std::unique_ptr<Corvane::OVMediaRequestManager> m_requestManager;
};

} // namespace Sapi
