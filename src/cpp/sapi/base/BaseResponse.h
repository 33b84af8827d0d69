#pragma once

#include <string>

class QJsonDocument;

namespace Sapi {

// A server answer read from its JSON text.
class BaseResponse
{
public:
    virtual ~BaseResponse() = default;
    // True when the text was understood.
    virtual bool fromJson(const std::string &text) = 0;

protected:
    // The text as a document; false, with the parse error logged, when it is not JSON.
    static bool parseDocument(const std::string &text, QJsonDocument &document);
    // Logs a document that is JSON but not the expected answer; always false.
    static bool wrongBody(const QJsonDocument &document);
};

} // namespace Sapi
