#pragma once

#include <cstdint>

namespace Corvane {

// Told by the transport how many bytes of a request body have been sent.
class HttpConnectionUploadObserver
{
public:
    HttpConnectionUploadObserver() = default;
    virtual ~HttpConnectionUploadObserver() = default;

    // Bytes sent by the current request; a resumed upload adds its start offset.
    virtual void uploadProgress(int64_t bytesSent) { m_currentProgress = m_startProgress + bytesSent; }
    virtual void setStartProgress(int64_t start) { m_startProgress = start; }

    int64_t getCurrentProgress() const { return m_currentProgress; }

protected:
    int64_t m_startProgress = 0;
    int64_t m_currentProgress = 0;
};

} // namespace Corvane
