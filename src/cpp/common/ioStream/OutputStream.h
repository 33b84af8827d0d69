#pragma once

#include <cstdint>

namespace Corvane {

class OutputStreamObserver;

// Where a response body goes: a file for downloads, a text for REST answers.
class OutputStream
{
public:
    OutputStream() = default;
    virtual ~OutputStream() = default;
    OutputStream(const OutputStream &) = delete;
    OutputStream &operator=(const OutputStream &) = delete;

    // Writes through writeBuffer and tells the observer what was written; negative on failure.
    virtual int64_t write(const void *data, int64_t length);
    virtual int64_t writeBuffer(const void *data, int64_t length) = 0;
    virtual int close() = 0;
    virtual int64_t size() const { return m_size; }
    virtual void setTotalSize(int64_t size);
    virtual int64_t getTotalSize() const;
    virtual void reset() = 0;
    // True when the stream holds downloaded content itself, so error answers must not reach it.
    virtual bool isBlob() const = 0;

    // Not owned; may be null.
    void setObserver(OutputStreamObserver *observer) { m_observer = observer; }
    OutputStreamObserver *getObserver() const { return m_observer; }

protected:
    int64_t m_size = 0;
    OutputStreamObserver *m_observer = nullptr;
};

} // namespace Corvane
