#pragma once

#include "common/utils/DataTransformer.h"

namespace Corvane {

// "b64" encoder: Base64 of info.size bytes, returned as a NUL-terminated text.
class B64Encoder : public DataTransformer
{
public:
    B64Encoder() : DataTransformer("b64") {}
    std::unique_ptr<char[]> transform(const char *data, TransformationInfo &info) override;
};

} // namespace Corvane
