#pragma once

#include <QByteArray>

namespace Corvane {

// Consumes a response body chunk by chunk.
class HttpResponsePayloadHandler
{
public:
    virtual ~HttpResponsePayloadHandler() = default;

    // False when the chunk was empty or did not arrive whole.
    virtual bool handleDataChunk(const QByteArray &chunk) = 0;
    // True for a file sink, which never receives the body of an error answer.
    virtual bool isBlob() const = 0;
};

} // namespace Corvane
