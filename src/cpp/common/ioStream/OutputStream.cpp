/*
 * Hands each write to the subclass's writeBuffer and keeps the total size in the observer, not in
 * the stream.
 */
#include "common/ioStream/OutputStream.h"

#include "common/ioStream/OutputStreamObserver.h"

namespace Corvane {

int64_t OutputStream::write(const void *data, int64_t length)
{
    const int64_t result = writeBuffer(data, length);
    // A negative result would count progress backwards; 0 is still reported.
    if (m_observer && result >= 0)
        m_observer->written(result);
    return result;
}

void OutputStream::setTotalSize(int64_t size)
{
    if (m_observer)
        m_observer->setTotalSize(size);
}

int64_t OutputStream::getTotalSize() const
{
    // Without an observer, a size set earlier was dropped, so this gives 0.
    return m_observer ? m_observer->getTotalSize() : 0;
}

} // namespace Corvane
