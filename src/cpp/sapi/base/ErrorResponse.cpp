/*
 * Both readers accept a document only when its "error" object holds a code and a message, whatever
 * JSON types these have.
 */
#include "sapi/base/ErrorResponse.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace Sapi {

namespace {
const char *const ERROR_KEY = "error";
const char *const ERROR_CODE_KEY = "code";
const char *const ERROR_MESSAGE_KEY = "message";
} // namespace

bool ErrorResponse::fromJson(const std::string &text)
{
    QJsonDocument document;
    if (!parseDocument(text, document))
        return false;
    // Qt gives an empty object when "error" is missing or no object, so {"error":1} ends in
    // wrongBody.
    const QJsonObject error = document.object().value(ERROR_KEY).toObject();
    if (error.contains(ERROR_CODE_KEY) && error.contains(ERROR_MESSAGE_KEY)) {
        m_errorCode = error.value(ERROR_CODE_KEY).toString().toStdString();
        m_errorMessage = error.value(ERROR_MESSAGE_KEY).toString().toStdString();
        return true;
    }
    return wrongBody(document);
}

std::string ErrorResponse::errorCodeOf(const std::string &text)
{
    // Needs no parse check: text that is not JSON gives a null document, which fails the key test
    // below.
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(text));
    const QJsonObject error = document.object().value(ERROR_KEY).toObject();
    if (!error.contains(ERROR_CODE_KEY) || !error.contains(ERROR_MESSAGE_KEY))
        return {};
    return error.value(ERROR_CODE_KEY).toString().toStdString();
}

} // namespace Sapi
