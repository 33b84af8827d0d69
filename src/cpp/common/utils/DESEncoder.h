#pragma once

#include "common/utils/DataTransformer.h"

namespace Corvane {

// "des" encoder of the legacy stored form: DES-ECB with PKCS#7 padding under the first eight
// bytes of info.password, applied to the value up to its first NUL.
class DESEncoder : public DataTransformer
{
public:
    DESEncoder() : DataTransformer("des") {}
    std::unique_ptr<char[]> transform(const char *data, TransformationInfo &info) override;
};

} // namespace Corvane
