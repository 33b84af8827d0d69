#pragma once

#include "common/utils/DataTransformer.h"

namespace Corvane {

// "b64" decoder: decodes a Base64 text and returns the bytes followed by a NUL.
class B64Decoder : public DataTransformer
{
public:
    B64Decoder() : DataTransformer("b64") {}
    std::unique_ptr<char[]> transform(const char *data, TransformationInfo &info) override;
};

} // namespace Corvane
