/*
 * Turns paths and texts into short MD5-based codes while one shared atomic switch is on, and
 * returns them unchanged while it is off. A list goes path by path through filePath, which hands
 * each component to anonimize_impl, the same step that anonimize uses for whole texts. The hash
 * depends on nothing but the bytes given, so a folder gets the same code in every path it occurs
 * in.
 */
#include "common/utils/Obfuscator.h"

#include <QCryptographicHash>
#include <QString>
#include <QStringList>

namespace {

constexpr int pathHashLength = 10;
constexpr int textHashLength = 15;

} // namespace

std::atomic<bool> Obfuscator::m_needToObfuscate{true};

void Obfuscator::setAnonimize(bool needToObfuscate)
{
    m_needToObfuscate.exchange(needToObfuscate);
}

std::string Obfuscator::filePath(const std::string &path)
{
    // The switch is read once per path, so flipping it while a list is being converted can leave
    // that list partly hashed.
    if (!m_needToObfuscate.load())
        return path;

    // Empty parts are dropped, so leading, doubled and trailing slashes do not reach the result:
    // "/docs/a.tar.gz" becomes two 10-character hashes joined by "/", then ".gz".
    QStringList parts = QString::fromUtf8(path.data(), int(path.size()))
                            .split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return path;

    // The extension stays readable; the name before its last dot is hashed like a folder name.
    QString &last = parts.last();
    QString suffix;
    const int dot = last.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0) {
        suffix = last.mid(dot + 1);
        last.truncate(dot);
    }

    std::string result;
    result.reserve(size_t(parts.size()) * (pathHashLength + 1) + size_t(suffix.size()) + 1);
    for (const QString &part : parts) {
        if (part.isEmpty())
            continue;
        if (!result.empty())
            result += '/';
        result += anonimize_impl(part.toStdString(), pathHashLength);
    }
    if (!suffix.isEmpty()) {
        result += '.';
        result += suffix.toStdString();
    }
    return result;
}

std::vector<std::string> Obfuscator::filePathes(const std::vector<std::string> &paths)
{
    std::vector<std::string> result;
    result.reserve(paths.size());
    for (const std::string &path : paths)
        result.push_back(filePath(path));
    return result;
}

std::string Obfuscator::anonimize(const std::string &text)
{
    return m_needToObfuscate.load() ? anonimize_impl(text, textHashLength) : text;
}

std::string Obfuscator::anonimize_impl(const std::string &text, int length)
{
    // fromRawData does not copy the bytes; that holds here because the text outlives the hash
    // call.
    const QByteArray digest = QCryptographicHash::hash(QByteArray::fromRawData(text.data(), int(text.size())),
                                                       QCryptographicHash::Md5)
                                  .toHex();
    return digest.left(length).toStdString();
}

std::string Obfuscator::token(const std::string &text)
{
    std::string masked = text;
    for (size_t i = 0; i < masked.size(); i += 2)
        masked[i] = 'X';
    return masked;
}
