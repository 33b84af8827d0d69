/*
 * Passes each received chunk to an output stream and reports a short write as failure, on which
 * the request manager aborts the reply. Destroying the handler closes the stream but does not
 * delete it.
 */
#include "qt/http/OutputStreamHttpResponsePayloadHandler.h"

#include "common/ioStream/OutputStream.h"

namespace Corvane {

OutputStreamHttpResponsePayloadHandler::OutputStreamHttpResponsePayloadHandler(OutputStream &stream)
    : m_stream(stream)
{
}

OutputStreamHttpResponsePayloadHandler::~OutputStreamHttpResponsePayloadHandler()
{
    m_stream.close();
}

bool OutputStreamHttpResponsePayloadHandler::handleDataChunk(const QByteArray &chunk)
{
    if (chunk.isEmpty())
        return false;
    return m_stream.write(chunk.constData(), chunk.size()) == chunk.size();
}

bool OutputStreamHttpResponsePayloadHandler::isBlob() const
{
    return m_stream.isBlob();
}

} // namespace Corvane
