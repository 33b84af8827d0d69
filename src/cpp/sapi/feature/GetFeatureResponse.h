#pragma once

#include "sapi/base/BaseResponse.h"
#include "sapi/feature/Feature.h"

#include <vector>

namespace Sapi {

// The account's features in server order: "data"."features", each with "name" and "status".
class GetFeatureResponse : public BaseResponse
{
public:
    bool fromJson(const std::string &text) override;
    std::vector<Feature> getFeatues() const { return m_features; }

private:
    std::vector<Feature> m_features;
};

} // namespace Sapi
