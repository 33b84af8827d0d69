#pragma once

#include <string>
#include <string_view>
#include <vector>

struct cJSON;

namespace Corvane {

// Byte-string helpers shared by the whole client. Texts are UTF-8 where they carry names; case
// handling is ASCII only, whatever the process locale.
class StringsUtils
{
public:
    // Copy for C interfaces; release with delete[]. Null for null.
    static char *stringdup(const char *text);

    // Removes every leading and trailing occurrence of the character, in place.
    static std::string &trim(std::string &text, char character);
    static std::string trimTrailing(const std::string &text, char character);

    // Pieces between the occurrences of the delimiter; empty pieces only when keepEmpty is set.
    // An empty delimiter gives the whole text as one piece.
    static std::vector<std::string> splitString(const std::string &text, const std::string &delimiter,
                                                bool keepEmpty);

    // printf into a text (replacing its content), always in the C locale; returns its length,
    // or a negative value (and an empty text) for an invalid format.
    static int stdStringPrintf(std::string &out, const char *format, ...)
        __attribute__((format(printf, 2, 3)));

    // False when either text is empty or the suffix is longer than the text.
    static bool endsWith(const std::string &text, const std::string &suffix);

    // Replaces every occurrence, resuming after each inserted replacement; an empty search does nothing.
    static void replaceAll(std::string &text, const std::string &search, const std::string &replacement);

    // A JSON array of strings as a list (non-strings give empty texts); anything else gives an empty list.
    static std::vector<std::string> fromJson(const std::string &text);
    // The compact JSON array of the texts; an empty list gives an empty text, not "[]".
    static std::string toJson(const std::vector<std::string> &list);

    // The compact print of a JSON tree; empty when it cannot be printed.
    static std::string jsonToStdString(const cJSON *node);

    // Equal length and equal bytes once ASCII letters are lower-cased.
    static bool isEqualCaseInsentive(const std::string &first, const std::string &second);

    // Percent-encoding: ASCII letters, digits and ". _ ~" stay, every other byte becomes "%xx"
    // in lower-case hex. The text is read up to its first NUL.
    static std::string urlEncode(const std::string &text);

    // Well-formed UTF-8 without a NUL: no overlong form (the JSON tree keeps U+0000 as C0 80),
    // no surrogate (how it keeps a lone one), nothing past U+10FFFF, no cut sequence.
    static bool isValidUtf8(std::string_view text);
};

} // namespace Corvane

// The same as Corvane::StringsUtils::stdStringPrintf, for callers outside the namespace.
int stdStringPrintf(std::string &out, const char *format, ...) __attribute__((format(printf, 2, 3)));
