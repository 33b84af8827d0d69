/*
 * Runs tables of inputs and exact outputs through the text helpers for trimming, splitting,
 * replacing, URL encoding, formatting, JSON and UTF-8 checking. Many cases sit at the edges, such
 * as empty text, invalid bytes and overlapping delimiters. Inputs with a NUL inside are built with
 * an explicit length, since a plain literal would end there. The formatting test switches the
 * whole process to a German locale and then back to "C".
 */
#include "common/utils/StringsUtils.h"

#include "common/base/cJSON.h"
#include "support/GermanLocale.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

using Corvane::StringsUtils;
using Texts = std::vector<std::string>;

TEST(StringsUtilsTest, trimAndTrimTrailing)
{
    const struct {
        std::string text;
        char character;
        std::string trimmed;
        std::string trailingTrimmed;
    } cases[] = {
        {"  a b  ", ' ', "a b", "  a b"},
        {"   ", ' ', "", ""},
        {"", ' ', "", ""},
        {"a//", '/', "a", "a"},
        {"//a//b//", '/', "a//b", "//a//b"},
        {"abc", ' ', "abc", "abc"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        std::string text = c.text;
        // trim() works in place and returns a reference to its argument, which comparing the
        // addresses proves. trimTrailing() is given the untouched c.text and returns its result.
        EXPECT_EQ(&StringsUtils::trim(text, c.character), &text);
        EXPECT_EQ(text, c.trimmed);
        EXPECT_EQ(StringsUtils::trimTrailing(c.text, c.character), c.trailingTrimmed);
    }
}

TEST(StringsUtilsTest, splitString)
{
    // Empty pieces arise between neighbouring delimiters and at either end, and keepEmpty decides
    // whether they stay. The search goes on behind each match, so "aaa" split at "aa" gives "" and
    // "a". An empty delimiter cannot split anything and leaves the text in one piece.
    const struct {
        std::string text;
        std::string delimiter;
        bool keepEmpty;
        Texts pieces;
    } cases[] = {
        {"a..b", ".", false, {"a", "b"}},
        {"a..b", ".", true, {"a", "", "b"}},
        {"", ".", true, {""}},
        {"", ".", false, {}},
        {".a.", ".", true, {"", "a", ""}},
        {".a.", ".", false, {"a"}},
        {"head.payload.signature", ".", true, {"head", "payload", "signature"}},
        {"a::b::", "::", false, {"a", "b"}},
        {"aaa", "aa", true, {"", "a"}},
        {"abc", "", true, {"abc"}},
        {"", "", false, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text + " | " + c.delimiter);
        EXPECT_EQ(StringsUtils::splitString(c.text, c.delimiter, c.keepEmpty), c.pieces);
    }
}

TEST(StringsUtilsTest, endsWithReplaceAllAndCaseInsensitiveEquality)
{
    // An empty suffix gives false, even for an empty text. This differs from
    // std::string::ends_with(), which returns true for it.
    const struct {
        std::string text;
        std::string suffix;
        bool expected;
    } suffixes[] = {
        {"abc", "bc", true}, {"abc", "abc", true}, {"abc", "b", false},
        {"abc", "", false},  {"", "", false},      {"bc", "abc", false},
    };
    for (const auto &c : suffixes)
        EXPECT_EQ(StringsUtils::endsWith(c.text, c.suffix), c.expected) << c.text << " / " << c.suffix;

    // Inserted text is not searched again: "aaa" with "a" replaced by "aa" gives six letters,
    // where a rescan would never end. An empty search string leaves the text as it is.
    const struct {
        std::string text;
        std::string search;
        std::string replacement;
        std::string result;
    } replacements[] = {
        {"aaa", "a", "aa", "aaaaaa"},
        {"a\\b\\c", "\\", "/", "a/b/c"},
        {"abab", "ab", "b", "bb"},
        {"abc", "", "x", "abc"},
        {"xyz", "q", "r", "xyz"},
        {"", "a", "b", ""},
    };
    for (const auto &c : replacements) {
        std::string text = c.text;
        StringsUtils::replaceAll(text, c.search, c.replacement);
        EXPECT_EQ(text, c.result) << c.text;
    }

    // "[" and "{" differ only in the bit that separates upper from lower case in ASCII, so folding
    // by that bit alone would wrongly make them equal.
    const struct {
        std::string first;
        std::string second;
        bool expected;
    } equalities[] = {
        {"Session-ID", "session-id", true},
        {"", "", true},
        {"ab", "abc", false},
        {"\xC3\x89", "\xC3\xA9", false}, // only ASCII letters fold
        {"[", "{", false},
    };
    for (const auto &c : equalities)
        EXPECT_EQ(StringsUtils::isEqualCaseInsentive(c.first, c.second), c.expected) << c.first;
}

TEST(StringsUtilsTest, urlEncode)
{
    // Letters, digits, dot, underscore and tilde pass unchanged. The other bytes, the hyphen
    // included, become a percent sign with two lowercase hex digits, so a two-byte UTF-8 letter
    // gives two escapes. Encoding stops at a NUL byte.
    const struct {
        std::string text;
        std::string encoded;
    } cases[] = {
        {"a-b c.d_e~f", "a%2db%20c.d_e~f"},
        {"\xC3\xA9", "%c3%a9"},
        {"AZaz09", "AZaz09"},
        {"&=+/?%", "%26%3d%2b%2f%3f%25"},
        {std::string("ab\0cd", 5), "ab"},
        {"\x01\x7f\xff", "%01%7f%ff"},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(StringsUtils::urlEncode(c.text), c.encoded) << c.encoded;
}

TEST(StringsUtilsTest, printfReplacesTheTextInTheCLocale)
{
    std::string out = "old content";
    // The result is the length of the new text, 37 characters here, and the old content is
    // replaced, not extended.
    EXPECT_EQ(StringsUtils::stdStringPrintf(out, "DELETE FROM %s WHERE %s = %lu", "media_items", "id", 42ul), 37);
    EXPECT_EQ(out, "DELETE FROM media_items WHERE id = 42");

    // Ten thousand characters and two brackets make 10002, so a small fixed buffer would show up
    // as a cut text.
    const std::string longText(10000, 'x');
    EXPECT_EQ(stdStringPrintf(out, "<%s>", longText.c_str()), 10002);
    EXPECT_EQ(out, "<" + longText + ">");
    EXPECT_EQ(stdStringPrintf(out, "%s", ""), 0);
    EXPECT_EQ(out, "");

    const std::string german = germanLocaleName();
    if (german.empty())
        GTEST_SKIP() << "no German locale on this machine";
    ASSERT_NE(setlocale(LC_ALL, german.c_str()), nullptr);
    // A German locale uses a comma as decimal separator, so plain printf would give "2,5". The
    // text must keep the point whatever locale is set.
    StringsUtils::stdStringPrintf(out, "%.1f", 2.5);
    EXPECT_EQ(out, "2.5");
    stdStringPrintf(out, "%.2f", 0.25);
    EXPECT_EQ(out, "0.25");
    setlocale(LC_ALL, "C");
}

TEST(StringsUtilsTest, jsonListsRoundTrip)
{
    // An empty list is written as an empty string and not as "[]". Quotes and backslashes are
    // escaped, while the slash and the bytes of UTF-8 letters stay as they are.
    const struct {
        Texts list;
        std::string json;
    } cases[] = {
        {{}, ""},
        {{"a", "b"}, "[\"a\",\"b\"]"},
        {{"\xC3\xA9t\xC3\xA9", "q\"/\\"}, "[\"\xC3\xA9t\xC3\xA9\",\"q\\\"/\\\\\"]"},
        {{""}, "[\"\"]"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(StringsUtils::toJson(c.list), c.json);
        EXPECT_EQ(StringsUtils::fromJson(c.json), c.list);
    }
    // The NUL ends the entry, so this list would not survive a round trip and stands outside the
    // table.
    EXPECT_EQ(StringsUtils::toJson({std::string("ab\0cd", 5)}), "[\"ab\"]");

    // Text that is not a complete JSON array gives an empty list. Inside an array, an entry that
    // is not a string keeps its place as an empty string, so the others do not shift.
    const struct {
        std::string json;
        Texts list;
    } readings[] = {
        {"{\"a\":1}", {}},
        {"not json", {}},
        {"[1,\"x\",null,[\"y\"]]", {"", "x", "", ""}},
        {" [ \"a\" ] ", {"a"}},
        {"[\"a\",", {}},
    };
    for (const auto &c : readings)
        EXPECT_EQ(StringsUtils::fromJson(c.json), c.list) << c.json;
}

TEST(StringsUtilsTest, jsonToStdStringAndStringdup)
{
    cJSON *tree = cJSON_Parse("{ \"data\" : [ 1, 2.5, \"x\" ] }");
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(StringsUtils::jsonToStdString(tree), "{\"data\":[1,2.500000,\"x\"]}");
    tree->child->type = 42; // cannot be printed
    EXPECT_EQ(StringsUtils::jsonToStdString(tree), "");
    // The real type is put back so that cJSON_Delete() gets the tree as it was parsed.
    tree->child->type = cJSON_Array;
    cJSON_Delete(tree);
    EXPECT_EQ(StringsUtils::jsonToStdString(nullptr), "");

    char *copy = StringsUtils::stringdup("abc");
    EXPECT_STREQ(copy, "abc");
    // The caller owns the copy and must release it with delete[], not with free().
    delete[] copy;
    EXPECT_EQ(StringsUtils::stringdup(nullptr), nullptr);
}

TEST(StringsUtilsTest, isValidUtf8RefusesWhatNoNameMayHold)
{
    // Several cases sit on both sides of a limit: F4 8F BF BF is U+10FFFF and passes, while F4 90
    // 80 80 is one code point further and fails. An overlong form spends more bytes than its
    // character needs, and C0 80 would bring in a NUL that way.
    const struct {
        std::string text;
        bool valid;
    } cases[] = {
        {"", true},
        {"plain.txt", true},
        {"\xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 \xF4\x8F\xBF\xBF", true},
        {std::string("a\0b", 3), false},   // NUL
        {"ok.txt\xC0\x80.jpg", false},      // U+0000 as the JSON tree keeps it (overlong)
        {"\xED\xA0\x80", false},            // lone surrogate
        {"\xED\x9F\xBF", true},             // U+D7FF, just below the surrogates
        {"\xE0\x9F\xBF", false},            // overlong three bytes
        {"\xF0\x8F\xBF\xBF", false},        // overlong four bytes
        {"\xF4\x90\x80\x80", false},        // beyond U+10FFFF
        {"\xFF", false},
        {"\x80", false},                    // continuation byte alone
        {"\xC3", false},                    // cut at the end
        {"\xE2\x82", false},
        {"\xE2\x82x", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(StringsUtils::isValidUtf8(c.text), c.valid) << c.text;
}
