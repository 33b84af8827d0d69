#pragma once

#include "qt/http/HttpResponsePayloadHandler.h"

namespace Corvane {

class OutputStream;

// Writes the body into an output stream, which it closes when it goes.
class OutputStreamHttpResponsePayloadHandler : public HttpResponsePayloadHandler
{
public:
    // The stream is not owned.
    explicit OutputStreamHttpResponsePayloadHandler(OutputStream &stream);
    ~OutputStreamHttpResponsePayloadHandler() override;

    bool handleDataChunk(const QByteArray &chunk) override;
    bool isBlob() const override;

private:
    OutputStream &m_stream;
};

} // namespace Corvane
