#include "common/utils/B64Decoder.h"

#include "common/utils/Base64Routines.h"

#include <cstring>

namespace Corvane {

std::unique_ptr<char[]> B64Decoder::transform(const char *data, TransformationInfo &info)
{
    // The text ends at its first NUL, but never beyond the size the caller vouches for.
    const size_t length = !data ? 0 : info.size >= 0 ? strnlen(data, size_t(info.size)) : strlen(data);
    const std::string text(data ? data : "", length);
    int32_t count = 0;
    std::unique_ptr<char[]> result = b64_decode(count, text.c_str());
    info.size = count;
    info.resultIsNew = true;
    return result;
}

} // namespace Corvane
