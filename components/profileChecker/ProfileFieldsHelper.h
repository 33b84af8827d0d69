#pragma once

#include <memory>

namespace Sapi {
class ProfileRequestManagerInterface;
}

// Answers from the server's profile fields what the user may change in the profile.
class ProfileFieldsHelper
{
public:
    explicit ProfileFieldsHelper(std::unique_ptr<Sapi::ProfileRequestManagerInterface> requestManager);
    ~ProfileFieldsHelper();

    // True when the field "email" is editable, or when the server has no profile fields at all;
    // blocks until the server answered.
    bool isEmailEditable() const;

private:
    std::unique_ptr<Sapi::ProfileRequestManagerInterface> m_requestManager;
};
