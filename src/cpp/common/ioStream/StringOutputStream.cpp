/*
 * Appends response bytes to a string in memory.
 */
#include "common/ioStream/StringOutputStream.h"

namespace Corvane {

int64_t StringOutputStream::writeBuffer(const void *data, int64_t length)
{
    // A negative length would become a huge size_t.
    if (length <= 0)
        return 0;
    m_text.append(static_cast<const char *>(data), size_t(length));
    return length;
}

} // namespace Corvane
