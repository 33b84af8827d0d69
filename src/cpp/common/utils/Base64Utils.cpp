/*
 * Wraps Qt's Base64 conversion for std::string, cutting the input at its first NUL beforehand.
 */
#include "common/utils/Base64Utils.h"

#include <QByteArray>

#include <cstring>

namespace Corvane {

namespace {

QByteArray upToFirstNul(const std::string &text)
{
    // strnlen yields the full size when the text holds no NUL.
    return QByteArray(text.data(), int(strnlen(text.data(), text.size())));
}

} // namespace

std::string Base64Utils::encode(const std::string &text)
{
    return upToFirstNul(text).toBase64().toStdString();
}

std::string Base64Utils::decode(const std::string &text)
{
    return QByteArray::fromBase64(upToFirstNul(text)).toStdString();
}

} // namespace Corvane
