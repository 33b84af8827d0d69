#pragma once

#include <cstdint>

namespace Corvane {

// Told what an output stream writes, so that a transfer can report how far it has got.
class OutputStreamObserver
{
public:
    OutputStreamObserver() = default;
    virtual ~OutputStreamObserver() = default;

    virtual void written(int64_t bytes) = 0;
    virtual void movedToPosition(int64_t position) = 0;
    virtual void setTotalSize(int64_t size) { m_totalSize = size; }
    virtual int64_t getTotalSize() const { return m_totalSize; }

protected:
    int64_t m_totalSize = 0;
};

} // namespace Corvane
