/*
 * Sizes a buffer for the padded text, lets b64_encode fill it and terminates it.
 */
#include "common/utils/B64Encoder.h"

#include "common/utils/Base64Routines.h"

#include <limits>

namespace Corvane {

std::unique_ptr<char[]> B64Encoder::transform(const char *data, TransformationInfo &info)
{
    const int64_t size = (data && info.size > 0) ? info.size : 0;
    // b64_encode counts its output in int32_t and turns three bytes into four characters, so a
    // larger input could overflow that count.
    if (size > std::numeric_limits<int32_t>::max() / 4 * 3)
        return nullptr;
    // Rounds up to whole groups: 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
    const int64_t capacity = (size + 2) / 3 * 4;
    std::unique_ptr<char[]> result(new char[capacity + 1]);
    const int32_t written = b64_encode(result.get(), data, int32_t(size));
    result[written] = '\0';
    info.size = written;
    info.resultIsNew = true;
    return result;
}

} // namespace Corvane
