#pragma once

#include "sapi/base/BaseResponse.h"
#include "sapi/profile/ProfileField.h"

#include <string>
#include <vector>

namespace Sapi {

// The answer {"data":{"profile":{"fields":[{"name":...,"editable":...}]}}}.
class GetProfileFieldsResponse : public BaseResponse
{
public:
    // False when a member is missing; the fields read before it stay in the list.
    bool fromJson(const std::string &text) override;

    std::vector<ProfileField> getProfileFields() const { return m_fields; }

private:
    std::vector<ProfileField> m_fields;
};

} // namespace Sapi
