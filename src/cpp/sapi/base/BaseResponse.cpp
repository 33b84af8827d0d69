/*
 * Shared steps for responses that read JSON; both helpers return false on failure, so a caller can
 * hand their result straight on.
 */
#include "sapi/base/BaseResponse.h"

#include <easylogging++.h>

#include <QJsonDocument>

namespace Sapi {

bool BaseResponse::parseDocument(const std::string &text, QJsonDocument &document)
{
    QJsonParseError parseError;
    // On a parse error Qt returns a null document, so the caller's earlier content is replaced
    // either way.
    document = QJsonDocument::fromJson(QByteArray::fromStdString(text), &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        LOG(ERROR) << "fromJson" << ": Error " << parseError.errorString().toStdString()
                   << " while parsing: " << document.toJson(QJsonDocument::Compact).toStdString();
        return false;
    }
    return true;
}

bool BaseResponse::wrongBody(const QJsonDocument &document)
{
    LOG(ERROR) << "fromJson" << ": Wrong body while parsing " << document.toJson(QJsonDocument::Compact).toStdString();
    return false;
}

} // namespace Sapi
