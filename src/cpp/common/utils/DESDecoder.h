#pragma once

#include "common/utils/DataTransformer.h"

namespace Corvane {

// "des" decoder of the legacy stored form: DES-ECB with PKCS#7 padding under the first eight
// bytes of info.password; returns the plain bytes followed by a NUL, null when they do not decrypt.
class DESDecoder : public DataTransformer
{
public:
    DESDecoder() : DataTransformer("des") {}
    std::unique_ptr<char[]> transform(const char *data, TransformationInfo &info) override;

    // The eight key bytes taken from a key text; a shorter text is filled out with NUL bytes.
    static std::string desKey(const std::string &password);
};

} // namespace Corvane
