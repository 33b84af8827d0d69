/*
 * Text helpers for trimming, splitting, replacing, comparing, formatting, URL encoding, UTF-8
 * checking and conversion to and from JSON. The two printf-style functions share formatInto, which
 * formats in the C locale and replaces the output once the new text is complete. The character
 * tests compare byte values directly and so do not depend on a locale. No text is remembered
 * between calls; the one lasting object is the C locale, created on first use.
 */
#include "common/utils/StringsUtils.h"

#include "common/base/cJSON.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QString>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <new>

namespace {

// Formatting must not follow the user's locale (Qt adopts it): SQL statements and URLs are built
// with these texts.
locale_t cLocale()
{
    // Created once, even when several threads arrive together, and kept for the life of the
    // process.
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

char asciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool isUnreserved(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.'
           || c == '_' || c == '~';
}

// Formats twice, first to learn the length and then into a buffer of that size. uselocale affects
// the calling thread alone, and the previous locale is put back on the failure path too.
int formatInto(std::string &out, const char *format, va_list arguments)
{
    const locale_t previous = uselocale(cLocale());
    va_list measuring;
    // The first vsnprintf uses up the argument list it is given, so it gets a copy and the second
    // one the original.
    va_copy(measuring, arguments);
    const int length = vsnprintf(nullptr, 0, format, measuring);
    va_end(measuring);
    if (length < 0) {
        uselocale(previous);
        out.clear();
        return length;
    }
    // One byte more than the text, for the zero that vsnprintf writes; it is cut off again below.
    std::string buffer(static_cast<size_t>(length) + 1, '\0');
    vsnprintf(&buffer[0], buffer.size(), format, arguments);
    uselocale(previous);
    buffer.resize(static_cast<size_t>(length));
    // The output stays untouched until here, so an argument may point into it, as when a text is
    // formatted into itself with "%s".
    out.swap(buffer);
    return length;
}

} // namespace

namespace Corvane {

char *StringsUtils::stringdup(const char *text)
{
    if (!text)
        return nullptr;
    const size_t size = strlen(text) + 1;
    // Allocated with new[], so the caller must release it with delete[].
    char *copy = new char[size];
    memcpy(copy, text, size);
    return copy;
}

std::string &StringsUtils::trim(std::string &text, char character)
{
    const size_t first = text.find_first_not_of(character);
    if (first == std::string::npos) {
        text.clear();
        return text;
    }
    const size_t last = text.find_last_not_of(character);
    // The end goes first, because erasing the front would shift the position in last. For "  ab "
    // first is 2 and last is 3, so the text is cut at 4 and then loses two characters.
    text.erase(last + 1);
    text.erase(0, first);
    return text;
}

std::string StringsUtils::trimTrailing(const std::string &text, char character)
{
    const size_t last = text.find_last_not_of(character);
    if (last == std::string::npos)
        return {};
    return text.substr(0, last + 1);
}

// Splitting "a,,b" at "," gives "a" and "b", or "a", "" and "b" with keepEmpty. An empty text
// gives no piece, or a single empty one with keepEmpty.
std::vector<std::string> StringsUtils::splitString(const std::string &text, const std::string &delimiter,
                                                   bool keepEmpty)
{
    std::vector<std::string> pieces;
    size_t start = 0;
    // An empty delimiter would be found at the same position forever; the text is returned as one
    // piece instead.
    if (!delimiter.empty()) {
        for (size_t found = text.find(delimiter); found != std::string::npos;
             found = text.find(delimiter, start)) {
            if (found > start || keepEmpty)
                pieces.push_back(text.substr(start, found - start));
            start = found + delimiter.size();
        }
    }
    // After a delimiter at the very end, start equals the size and the last piece is empty, so it
    // is added just with keepEmpty.
    if (start < text.size() || keepEmpty)
        pieces.push_back(text.substr(start));
    return pieces;
}

int StringsUtils::stdStringPrintf(std::string &out, const char *format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    const int length = formatInto(out, format, arguments);
    va_end(arguments);
    return length;
}

bool StringsUtils::endsWith(const std::string &text, const std::string &suffix)
{
    // An empty suffix counts as no match, unlike the usual convention that every text ends with
    // it.
    if (text.empty() || suffix.empty() || suffix.size() > text.size())
        return false;
    return text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

void StringsUtils::replaceAll(std::string &text, const std::string &search, const std::string &replacement)
{
    // An empty search text matches at every position, so the loop below would not end.
    if (search.empty())
        return;
    // The search resumes after the inserted text, so a replacement that contains the search text
    // is not replaced again: "a" to "aa" turns "aba" into "aabaa".
    for (size_t position = text.find(search); position != std::string::npos;
         position = text.find(search, position + replacement.size()))
        text.replace(position, search.size(), replacement);
}

std::vector<std::string> StringsUtils::fromJson(const std::string &text)
{
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(text));
    std::vector<std::string> list;
    if (!document.isArray())
        return list;
    const QJsonArray array = document.array();
    list.reserve(static_cast<size_t>(array.size()));
    // An element that is not a string becomes an empty text, which keeps the others at their
    // positions: ["a",1] gives "a" and "".
    for (const QJsonValue &value : array)
        list.push_back(value.toString().toStdString());
    return list;
}

std::string StringsUtils::toJson(const std::vector<std::string> &list)
{
    // An empty list is written as an empty text rather than "[]"; fromJson reads either one back
    // as an empty list.
    if (list.empty())
        return {};
    QJsonArray array;
    // Going through c_str ends each text at its first NUL byte.
    for (const std::string &text : list)
        array.append(QString::fromUtf8(text.c_str()));
    return QJsonDocument(array).toJson(QJsonDocument::Compact).toStdString();
}

std::string StringsUtils::jsonToStdString(const cJSON *node)
{
    char *printed = cJSON_PrintUnformatted(node);
    if (!printed)
        return {};
    std::string text(printed);
    // The printed text was allocated by cJSON, so it goes back through cJSON's own release
    // function once copied.
    cJSON_free(printed);
    return text;
}

// Folds the letters A to Z and compares all other bytes exactly, so accented letters in UTF-8
// match in the same case only.
bool StringsUtils::isEqualCaseInsentive(const std::string &first, const std::string &second)
{
    if (first.size() != second.size())
        return false;
    for (size_t i = 0; i < first.size(); ++i) {
        if (asciiLower(first[i]) != asciiLower(second[i]))
            return false;
    }
    return true;
}

std::string StringsUtils::urlEncode(const std::string &text)
{
    static const char hexDigits[] = "0123456789abcdef";
    // The length stops at the first NUL byte, and whatever follows it is not encoded.
    const size_t length = strlen(text.c_str());
    std::string encoded;
    try {
        // A byte takes at most three characters, so the loop never has to grow the text.
        encoded.reserve(length * 3);
    } catch (const std::bad_alloc &) {
        return {};
    }
    for (size_t i = 0; i < length; ++i) {
        // Must be unsigned: as a negative char, a byte above 0x7F would give a negative index into
        // the digits. The byte 0xC3 becomes "%c3".
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (isUnreserved(c)) {
            encoded += static_cast<char>(c);
        } else {
            encoded += '%';
            encoded += hexDigits[c >> 4];
            encoded += hexDigits[c & 0x0F];
        }
    }
    return encoded;
}

// Accepts a text when every byte belongs to a well-formed UTF-8 sequence and none is NUL; an empty
// text is valid.
bool StringsUtils::isValidUtf8(std::string_view text)
{
    const auto *p = reinterpret_cast<const unsigned char *>(text.data());
    const unsigned char *const end = p + text.size();
    while (p < end) {
        // Eight bytes of ASCII without a NUL at a time: paths and names are mostly that.
        if (end - p >= 8) {
            uint64_t word;
            // Copied rather than read through a cast pointer, since p need not be aligned for an
            // eight-byte read.
            std::memcpy(&word, p, 8);
            constexpr uint64_t high = 0x8080808080808080ULL;
            // The first test finds a byte of 0x80 or more. In the second, subtracting one from
            // each byte sets the top bit where a byte was zero. If either finds something, the
            // bytes are examined singly below.
            if ((word & high) == 0 && ((word - 0x0101010101010101ULL) & ~word & high) == 0) {
                p += 8;
                continue;
            }
        }
        const unsigned char c = *p;
        if (c == 0)
            return false;
        if (c < 0x80) {
            ++p;
            continue;
        }
        size_t length = 0;
        unsigned low = 0x80;
        unsigned high = 0xBF; // bounds of the second byte
        // 0xC0 and 0xC1 are left out because they could only start overlong forms of ASCII
        // characters.
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            // The narrowed second byte rejects overlong forms after 0xE0 and 0xF0, the surrogates
            // U+D800 to U+DFFF after 0xED, and values above U+10FFFF after 0xF4.
            if (c == 0xE0)
                low = 0xA0;
            else if (c == 0xED)
                high = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            if (c == 0xF0)
                low = 0x90;
            else if (c == 0xF4)
                high = 0x8F;
        } else {
            return false;
        }
        // The length is tested first, so a sequence cut off at the end is refused without reading
        // past the text.
        if (size_t(end - p) < length || p[1] < low || p[1] > high)
            return false;
        for (size_t i = 2; i < length; ++i) {
            if (p[i] < 0x80 || p[i] > 0xBF)
                return false;
        }
        p += length;
    }
    return true;
}

} // namespace Corvane

int stdStringPrintf(std::string &out, const char *format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    const int length = formatInto(out, format, arguments);
    va_end(arguments);
    return length;
}
