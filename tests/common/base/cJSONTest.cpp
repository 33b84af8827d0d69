/*
 * Checks the JSON parser and printer by round trip: a text is parsed, its root type code compared,
 * and the tree printed back, once from a tree of separate nodes and once from a tree held in
 * blocks. Other tests read number fields and string bytes straight from the nodes, edit trees
 * through add, detach, replace and reference calls, and count allocations through hooks. Node
 * trees are mostly owned by a Tree, which deletes them at scope end, while a block tree goes away
 * as a whole with cJSON_FreeBlocks. Hooks and locale belong to the process, so a test that changes
 * one restores it for the next.
 */
#include "common/base/cJSON.h"

#include "support/GermanLocale.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

namespace {

// unique_ptr calls this for non-null pointers only, so a failed parse can sit in a Tree. A node
// added to another tree must not stay in a Tree of its own, or it would be freed twice.
struct TreeDeleter {
    void operator()(cJSON *item) const { cJSON_Delete(item); }
};
using Tree = std::unique_ptr<cJSON, TreeDeleter>;

// Gives nullopt when the printer returns no text, so a failed print cannot be mistaken for an
// empty one.
std::optional<std::string> printed(const cJSON *item, bool formatted = false)
{
    char *text = formatted ? cJSON_Print(item) : cJSON_PrintUnformatted(item);
    if (!text)
        return std::nullopt;
    std::string result(text);
    // The text came from the library's allocator, so it goes back through cJSON_free, which
    // follows the hooks in force.
    cJSON_free(text);
    return result;
}

// nested(2, "[", "1", "]") gives "[[1]]". An empty close leaves the levels open, and depth 0 gives
// inner alone.
std::string nested(int depth, const std::string &open, const std::string &inner, const std::string &close)
{
    std::string text;
    for (int i = 0; i < depth; ++i)
        text += open;
    text += inner;
    for (int i = 0; i < depth; ++i)
        text += close;
    return text;
}

// Stands in the type column for a text that must give no tree. It has to differ from the type
// codes the table uses, or those rows would be checked as failures.
constexpr int Fails = -1;

struct ParseCase {
    const char *name;
    // A std::string because the depth rows build theirs at run time. It is handed over as a C
    // string, so a real zero byte would end the input early.
    std::string input;
    int type;             // root type code, or Fails
    std::string compact;  // compact print of the parsed tree
};

} // namespace

// One row per case: the root's type code and the compact print of what was parsed.
TEST(cJSONTest, parsesAndPrintsEveryCase)
{
    // A number stays an integer only without a fraction and with an exponent of zero: "2E-0" is
    // the integer 2, while "1.0" and "1E5" are floats. Floats print with six decimals, and switch
    // to the exponent form between 1e9 and 1e10 at the top and between 1e-6 and 1e-7 at the
    // bottom; zero takes the exponent form too. Literals such as "\x1f" "1" are split because a
    // hex escape swallows every hex digit after it, here the 1 that is meant as text.
    const ParseCase cases[] = {
        // white space and what follows a value
        {"leading white space", "  \t\n42", cJSON_Int, "42"},
        {"every byte up to 32 is white space", "\x01[\x1f" "1\x02]", cJSON_Array, "[1]"},
        {"trailing text ignored", "42abc", cJSON_Int, "42"},
        {"text after an object ignored", "{}xyz", cJSON_Object, "{}"},
        {"literal prefix", "nullx", cJSON_NULL, "null"},
        {"true", "true", cJSON_True, "true"},
        {"false", "false", cJSON_False, "false"},
        // integers
        {"int64 max", "9223372036854775807", cJSON_Int, "9223372036854775807"},
        {"int64 min", "-9223372036854775808", cJSON_Int, "-9223372036854775808"},
        // an integer that does not fit fails rather than wrap into another value
        {"just beyond int64 max", "9223372036854775808", Fails, ""},
        {"just beyond int64 min", "-9223372036854775809", Fails, ""},
        {"beyond uint64", "18446744073709551617", Fails, ""},
        {"far beyond, with a zero exponent", "[123456789012345678901234567890e0]", Fails, ""},
        {"beyond int64 in a member", "{\"size\":99999999999999999999}", Fails, ""},
        {"zero exponent is an integer", "1e0", cJSON_Int, "1"},
        {"negative zero exponent", "2E-0", cJSON_Int, "2"},
        {"leading zero skipped", "0123", cJSON_Int, "123"},
        {"lone minus", "-", cJSON_Int, "0"},
        {"zero", "0", cJSON_Int, "0"},
        // non-integral numbers
        {"fraction", "1.0", cJSON_Float, "1.000000"},
        {"fraction 2.5", "2.5", cJSON_Float, "2.500000"},
        {"negative fraction", "-2.5", cJSON_Float, "-2.500000"},
        {"fraction with exponent", "1.5e3", cJSON_Float, "1500.000000"},
        {"exponent only", "1E5", cJSON_Float, "100000.000000"},
        {"plus exponent", "1e+2", cJSON_Float, "100.000000"},
        {"large prints with %e", "1e10", cJSON_Float, "1.000000e+10"},
        {"1e9 still %f", "1e9", cJSON_Float, "1000000000.000000"},
        {"small prints with %e", "0.0000001", cJSON_Float, "1.000000e-07"},
        {"1e-6 still %f", "0.000001", cJSON_Float, "0.000001"},
        {"negative zero is positive", "-0.0", cJSON_Float, "0.000000e+00"},
        {"zero with huge exponent", "0e999999999999", cJSON_Float, "0.000000e+00"},
        {"underflow", "1e-400", cJSON_Float, "0.000000e+00"},
        // a number too large for a double fails rather than read as infinity
        {"overflow", "1e999", Fails, ""},
        {"negative overflow", "-1e999", Fails, ""},
        {"overflow by the mantissa", "1.8e308", Fails, ""},
        {"overflow in an array", "[1,1e999]", Fails, ""},
        {"largest finite", "1e308", cJSON_Float, "1.000000e+308"},
        {"long fraction does not wrap", "3.14159265358979323846264", cJSON_Float, "3.141593"},
        {"long mantissa with fraction", "123456789012345678901234.5", cJSON_Float, "1.234568e+23"},
        {"dot without digit", "1.", Fails, ""},
        {"dot before brace", "[1.]", Fails, ""},
        // strings
        {"plain string", "\"abc\"", cJSON_String, "\"abc\""},
        {"unterminated at end of text", "\"abc", cJSON_String, "\"abc\""},
        {"ends at a control byte", "[\"ab\n]", cJSON_Array, "[\"ab\"]"},
        {"control byte then more text fails in array", "[\"a\x01\"]", Fails, ""},
        {"simple escapes", "\"\\b\\f\\n\\r\\t\"", cJSON_String, "\"\\b\\f\\n\\r\\t\""},
        {"escaped quote backslash slash", "\"\\\"\\\\\\/\"", cJSON_String, "\"\\\"\\\\/\""},
        {"unknown escape stands for itself", "\"\\q\"", cJSON_String, "\"q\""},
        {"u escape two bytes", "\"a\\u00e9b\"", cJSON_String, "\"a\xC3\xA9" "b\""},
        {"u escape one byte", "\"\\u0041\"", cJSON_String, "\"A\""},
        {"u escape three bytes", "\"\\u20AC\"", cJSON_String, "\"\xE2\x82\xAC\""},
        {"surrogate pair is one character", "\"\\ud83d\\ude00\"", cJSON_String, "\"\xF0\x9F\x98\x80\""},
        // U+0000 and lone surrogates are kept (in forms no valid UTF-8 text holds) and print
        // back as they came
        {"lone high surrogate", "\"\\ud83dx\"", cJSON_String, "\"\\ud83dx\""},
        {"lone low surrogate", "\"\\uDC00\"", cJSON_String, "\"\\udc00\""},
        {"u0000 does not end the text", "\"ok.txt\\u0000.jpg\"", cJSON_String, "\"ok.txt\\u0000.jpg\""},
        {"UTF-8 passes through", "\"\xE6\x97\xA5\xE6\x9C\xAC \xC3\xA9\"", cJSON_String,
         "\"\xE6\x97\xA5\xE6\x9C\xAC \xC3\xA9\""},
        {"short u escape", "\"\\u12\"", Fails, ""},
        {"u escape cut by the end", "\"\\u12", Fails, ""},
        {"backslash at the end", "\"ab\\", Fails, ""},
        // containers
        {"empty array", "[ ]", cJSON_Array, "[]"},
        {"empty object", "{ }", cJSON_Object, "{}"},
        {"nested", " { \"a\" : [ 1 , { \"b\" : true } ] , \"c\" : \"x\" } ", cJSON_Object,
         "{\"a\":[1,{\"b\":true}],\"c\":\"x\"}"},
        {"duplicate names kept", "{\"a\":1,\"a\":2}", cJSON_Object, "{\"a\":1,\"a\":2}"},
        {"escaped key", "{\"k\\\"ey\":null}", cJSON_Object, "{\"k\\\"ey\":null}"},
        {"value after comma required", "[1,2,]", Fails, ""},
        {"missing colon", "{\"a\" 1}", Fails, ""},
        {"name must be a string", "{1:2}", Fails, ""},
        {"missing comma", "[1 2]", Fails, ""},
        {"unclosed array", "[1", Fails, ""},
        {"unclosed object", "{\"a\":", Fails, ""},
        {"empty text", "", Fails, ""},
        {"white space only", " \t\r\n", Fails, ""},
        {"unknown literal", "nul", Fails, ""},
        {"bad start", "x", Fails, ""},
        // nesting depth
        {"1000 levels", nested(1000, "[", "", "]"), cJSON_Array, nested(1000, "[", "", "]")},
        {"1001 levels fail", nested(1001, "[", "", "]"), Fails, ""},
        {"100000 arrays fail", nested(100000, "[", "1", "]"), Fails, ""},
        {"100000 objects fail", nested(100000, "{\"a\":", "1", "}"), Fails, ""},
        {"100000 unclosed fail", nested(100000, "[", "", ""), Fails, ""},
    };

    for (const ParseCase &c : cases) {
        // Names the row in any failure message, as the checks below are the same lines for each
        // row.
        SCOPED_TRACE(c.name);
        // A tree parsed into blocks reads the same.
        cJSON_Blocks *blocks = nullptr;
        cJSON *inBlocks = cJSON_ParseInBlocks(c.input.c_str(), &blocks);
        Tree tree(cJSON_Parse(c.input.c_str()));
        // Both parsers must refuse the same texts, and the block parser must leave its blocks
        // pointer null, so there is nothing to free. The continue keeps such a row away from the
        // checks below, which read through the tree.
        if (c.type == Fails) {
            EXPECT_EQ(tree, nullptr);
            EXPECT_EQ(inBlocks, nullptr);
            EXPECT_EQ(blocks, nullptr);
            continue;
        }
        // An assertion and not an expectation, since the next line reads through the pointer; a
        // failure here ends the test and leaves the later rows unchecked.
        ASSERT_NE(tree, nullptr);
        EXPECT_EQ(tree->type, c.type);
        EXPECT_EQ(printed(tree.get()), c.compact);
        ASSERT_NE(inBlocks, nullptr);
        EXPECT_EQ(inBlocks->type, c.type);
        EXPECT_EQ(printed(inBlocks), c.compact);
        // Releases the nodes and texts of inBlocks together, so it comes after the last print and
        // the tree gets no cJSON_Delete of its own.
        cJSON_FreeBlocks(blocks);
    }
}

// Texts larger than a block and many small nodes between them read the same in blocks.
TEST(cJSONTest, aTreeInBlocksHoldsLargeAndManyPieces)
{
    // The loop writes 20000 small objects and, at i = 1, 5001, 10001 and 15001, a string of 100000
    // + i letters before the object. With the closing null that makes 20000 + 4 + 1 = 20005
    // elements. Each long string has its own letter (b, j, r, z), so one read in place of another
    // would show in the print.
    std::string text = "[";
    for (int i = 0; i < 20000; ++i) {
        if (i % 5000 == 1)
            text += "\"" + std::string(std::size_t(100000 + i), char('a' + i % 26)) + "\",";
        text += "{\"id\":" + std::to_string(i) + ",\"name\":\"n" + std::to_string(i) + "\"},";
    }
    // Each element in the loop ends with a comma, and a comma must be followed by a value; the
    // null supplies it.
    text += "null]";
    Tree tree(cJSON_Parse(text.c_str()));
    ASSERT_NE(tree, nullptr);
    cJSON_Blocks *blocks = nullptr;
    const cJSON *inBlocks = cJSON_ParseInBlocks(text.c_str(), &blocks);
    ASSERT_NE(inBlocks, nullptr);
    EXPECT_EQ(cJSON_GetArraySize(inBlocks), 20005);
    // The node tree serves as the expected value here, so both trees have to be alive when they
    // are printed.
    EXPECT_EQ(printed(inBlocks), printed(tree.get()));
    cJSON_FreeBlocks(blocks);
}

// A number lands in one of the two value fields and leaves the other at zero. The choice follows
// the spelling and not the value: "1e0" sets intValue to 1, while "1.5e3" sets floatValue to
// 1500.0 although it is whole. A parsed true carries intValue 1.
TEST(cJSONTest, numberFieldsAreKeptApart)
{
    struct {
        const char *input;
        int type;
        int64_t intValue;
        double floatValue;
    } const cases[] = {
        {"true", cJSON_True, 1, 0.0},
        {"-42", cJSON_Int, -42, 0.0},
        {"1e0", cJSON_Int, 1, 0.0},
        {"1.5e3", cJSON_Float, 0, 1500.0},
        {"0.1", cJSON_Float, 0, 0.1},
        {"-1.25E-2", cJSON_Float, 0, -0.0125},
        {"1.7976931348623157e308", cJSON_Float, 0, 1.7976931348623157e308},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.input);
        Tree tree(cJSON_Parse(c.input));
        ASSERT_NE(tree, nullptr);
        EXPECT_EQ(tree->type, c.type);
        EXPECT_EQ(tree->intValue, c.intValue);
        // An exact comparison: the parser has to reach the same double as the compiler does for
        // the literal, also for 0.1 and for the largest finite double in the last row.
        EXPECT_EQ(tree->floatValue, c.floatValue);
    }
    // 0.0 and -0.0 compare equal, so a row in the table could not tell them apart; only the sign
    // bit can.
    Tree negativeZero(cJSON_Parse("-0.0"));
    EXPECT_FALSE(std::signbit(negativeZero->floatValue));
}

// Objects put each member on a line of its own, indented by one tab per level and with a tab after
// the colon, while arrays stay on one line with ", " between elements. An empty object still
// breaks the line before its closing brace, which stands at the object's own depth, but an empty
// array prints as "[]".
TEST(cJSONTest, formattedPrint)
{
    Tree tree(cJSON_Parse("{\"a\":1,\"b\":[1,2],\"c\":{\"d\":\"x\"},\"e\":{}}"));
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(printed(tree.get(), true),
              "{\n\t\"a\":\t1,\n\t\"b\":\t[1, 2],\n\t\"c\":\t{\n\t\t\"d\":\t\"x\"\n\t},\n\t\"e\":\t{\n\t}\n}");
    Tree empty(cJSON_CreateObject());
    EXPECT_EQ(printed(empty.get(), true), "{\n}");
    Tree array(cJSON_Parse("[]"));
    EXPECT_EQ(printed(array.get(), true), "[]");
}

// A German locale makes the C number functions use a decimal comma. 2.5 would then print as
// "2,500000", which inside an array reads as two elements.
TEST(cJSONTest, printsNumbersWithADotUnderAnyLocale)
{
    const std::string german = germanLocaleName();
    if (german.empty())
        GTEST_SKIP() << "no German locale on this machine";
    // Set before the parse, so reading "2.5" is put to the test under the comma locale as well as
    // printing it.
    ASSERT_NE(setlocale(LC_ALL, german.c_str()), nullptr);
    Tree tree(cJSON_Parse("[2.5,1e10,-7]"));
    EXPECT_EQ(printed(tree.get()), "[2.500000,1.000000e+10,-7]");
    // setlocale acts on the whole process; without this, later tests would run with the German
    // settings.
    setlocale(LC_ALL, "C");
}

// The bytes a text holds for U+0000 and for a lone surrogate are not valid UTF-8, so a reader
// that checks names refuses them; nothing is cut.
TEST(cJSONTest, keepsU0000AndLoneSurrogatesAsInvalidUtf8)
{
    // U+0000 is held as the two bytes C0 80, so the C string runs on to ".jpg" and does not end at
    // "ok.txt". The lone D800 is held as its plain three-byte form ED A0 80.
    Tree tree(cJSON_Parse("[\"ok.txt\\u0000.jpg\",\"\\ud800\",\"\\ud83d\\ude00\"]"));
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(std::string(cJSON_GetArrayItem(tree.get(), 0)->textValue), "ok.txt\xC0\x80.jpg");
    EXPECT_EQ(std::string(cJSON_GetArrayItem(tree.get(), 1)->textValue), "\xED\xA0\x80");
    // The pair D83D DE00 joins to 0x10000 + 0x3D * 0x400 + 0x200 = 0x1F600, whose UTF-8 form is F0
    // 9F 98 80.
    EXPECT_EQ(std::string(cJSON_GetArrayItem(tree.get(), 2)->textValue), "\xF0\x9F\x98\x80");
    // The printer turns the two special forms back into escapes but leaves the joined pair as raw
    // UTF-8.
    EXPECT_EQ(printed(tree.get()), "[\"ok.txt\\u0000.jpg\",\"\\ud800\",\"\xF0\x9F\x98\x80\"]");
}

TEST(cJSONTest, printEscapesControlBytesAndFailsOnUnknownType)
{
    Tree text(cJSON_CreateString("a\x01" "b\x1f\tc/\xC3\xA9"));
    EXPECT_EQ(printed(text.get()), "\"a\\u0001b\\u001f\\tc/\xC3\xA9\"");

    Tree object(cJSON_CreateObject());
    cJSON_AddItemToObject(object.get(), "ok", cJSON_CreateInt(1));
    cJSON *bad = cJSON_CreateNull();
    // 9 is a type the printer does not know. The node sits in an array inside the object, after a
    // member that prints well, so the failure has to travel up two levels and discard the text
    // already made.
    bad->type = 9;
    cJSON *array = cJSON_CreateArray();
    cJSON_AddItemToArray(array, bad);
    // The object now owns the array and the array owns the bad node, so the single Tree frees all
    // of them.
    cJSON_AddItemToObject(object.get(), "bad", array);
    EXPECT_EQ(printed(object.get()), std::nullopt);
    EXPECT_EQ(printed(object.get(), true), std::nullopt);
    EXPECT_EQ(printed(nullptr), std::nullopt);
    EXPECT_EQ(cJSON_Parse(nullptr), nullptr);
}

// Names compare without regard to ASCII case, and the first match wins: "a" finds 2, although "A"
// with 3 also matches. The bytes of É (C3 89) and é (C3 A9) are not folded into each other, and a
// mere prefix such as "nam" finds nothing.
TEST(cJSONTest, lookupsIgnoreAsciiCaseAndStopAtTheEnd)
{
    Tree tree(cJSON_Parse("{\"Name\":1,\"a\":2,\"A\":3,\"\xC3\x89t\xC3\xA9\":4}"));
    ASSERT_NE(tree, nullptr);
    for (const char *name : {"name", "NAME", "Name"}) {
        ASSERT_NE(cJSON_GetObjectItem(tree.get(), name), nullptr) << name;
        EXPECT_EQ(cJSON_GetObjectItem(tree.get(), name)->intValue, 1);
    }
    EXPECT_EQ(cJSON_GetObjectItem(tree.get(), "a")->intValue, 2);
    EXPECT_EQ(cJSON_GetObjectItem(tree.get(), "\xC3\xA9t\xC3\xA9"), nullptr);
    EXPECT_EQ(cJSON_GetObjectItem(tree.get(), "nam"), nullptr);

    // The array calls work on an object's members too. A negative index gives the first one, and
    // an index equal to the size gives null.
    EXPECT_EQ(cJSON_GetArraySize(tree.get()), 4);
    EXPECT_EQ(cJSON_GetArrayItem(tree.get(), -1)->intValue, 1);
    EXPECT_EQ(cJSON_GetArrayItem(tree.get(), 3)->intValue, 4);
    EXPECT_EQ(cJSON_GetArrayItem(tree.get(), 4), nullptr);

    // Two nulls are equal, and a single null gives 1 on whichever side it stands, so the result is
    // no ordering for nulls. Otherwise it is the difference of the first unequal lower-cased
    // bytes: "ABC" against "abd" gives 'c' - 'd' = -1, and "ab" against "a" gives 'b' - 0.
    EXPECT_EQ(cJSON_strcasecmp(nullptr, nullptr), 0);
    EXPECT_EQ(cJSON_strcasecmp(nullptr, "a"), 1);
    EXPECT_EQ(cJSON_strcasecmp("a", nullptr), 1);
    EXPECT_EQ(cJSON_strcasecmp("ABC", "abd"), 'c' - 'd');
    EXPECT_EQ(cJSON_strcasecmp("ab", "a"), 'b');
}

// Adding an item hands it to the container, and detaching hands it back to the caller. Each step
// below works on the members the one before left, so indexes and expected prints depend on the
// order of the calls.
TEST(cJSONTest, buildsDetachesReplacesAndReferences)
{
    Tree object(cJSON_CreateObject());
    cJSON_AddItemToObject(object.get(), "t", cJSON_CreateTrue());
    cJSON_AddItemToObject(object.get(), "f", cJSON_CreateFalse());
    cJSON_AddItemToObject(object.get(), "n", cJSON_CreateNull());
    cJSON_AddItemToObject(object.get(), "b", cJSON_CreateBool(5));
    cJSON_AddItemToObject(object.get(), "i", cJSON_CreateInt(INT64_MIN));
    cJSON_AddItemToObject(object.get(), "x", cJSON_CreateFloat(0.0));
    cJSON_AddItemToObject(object.get(), "s", cJSON_CreateString("q\"\\"));
    // Adding a null item changes nothing, as the expected print has no such member.
    cJSON_AddItemToObject(object.get(), "ignored", nullptr);
    // A created true has intValue 0, while a parsed one has 1, so truth must be read from the type
    // and not from this field.
    EXPECT_EQ(cJSON_GetObjectItem(object.get(), "t")->intValue, 0);
    EXPECT_EQ(printed(object.get()),
              "{\"t\":true,\"f\":false,\"n\":null,\"b\":true,\"i\":-9223372036854775808,"
              "\"x\":0.000000e+00,\"s\":\"q\\\"\\\\\"}");

    // An item re-added under another name takes that name.
    cJSON *moved = cJSON_DetachItemFromObject(object.get(), "T");
    ASSERT_NE(moved, nullptr);
    // The node must come out with both links cleared, or adding it again would drag its old
    // neighbours along.
    EXPECT_EQ(moved->next, nullptr);
    EXPECT_EQ(moved->previous, nullptr);
    cJSON_AddItemToObject(object.get(), "moved", moved);
    cJSON_DeleteItemFromObject(object.get(), "s");
    cJSON_DeleteItemFromObject(object.get(), "absent");
    // At this point the members are f, n, b, i, x and moved, so index 1 removes the null.
    cJSON_DeleteItemFromArray(object.get(), 1);
    // "I" finds the member "i", and the replacement takes the name as passed here, which is why
    // the print shows a capital I.
    cJSON_ReplaceItemInObject(object.get(), "I", cJSON_CreateInt(7));
    EXPECT_EQ(printed(object.get()), "{\"f\":false,\"b\":true,\"I\":7,\"x\":0.000000e+00,\"moved\":true}");

    Tree array(cJSON_Parse("[1,2,3]"));
    // First, last and then middle: the head, the tail and an inner node each have their own links
    // to mend. The check of previous below covers the backward link, which a print would not
    // reveal.
    cJSON_ReplaceItemInArray(array.get(), 0, cJSON_CreateString("first"));
    cJSON_ReplaceItemInArray(array.get(), 2, cJSON_CreateString("last"));
    cJSON_ReplaceItemInArray(array.get(), 1, cJSON_CreateNull());
    EXPECT_EQ(printed(array.get()), "[\"first\",null,\"last\"]");
    EXPECT_EQ(cJSON_GetArrayItem(array.get(), 2)->previous, cJSON_GetArrayItem(array.get(), 1));

    // Nothing to replace: the new item stays with the caller.
    Tree stray(cJSON_CreateInt(1));
    cJSON_ReplaceItemInArray(object.get(), 9, stray.get());
    cJSON_ReplaceItemInObject(object.get(), "none", stray.get());
    // The object has five members, so neither index 9 nor the name "none" matches. A key set here
    // would mean the item had been changed; had it been taken in, both Trees would free it.
    EXPECT_EQ(stray->key, nullptr);
    EXPECT_EQ(cJSON_GetArraySize(object.get()), 5);
    EXPECT_EQ(cJSON_DetachItemFromArray(object.get(), 5), nullptr);

    // References share the original's children and text and free neither.
    Tree shared(cJSON_Parse("{\"list\":[1,2],\"text\":\"t\"}"));
    Tree holder(cJSON_CreateArray());
    // The reference is a new node with the reference flag added to its type. It does not carry
    // over the name "list", as the null key below shows.
    cJSON_AddItemReferenceToArray(holder.get(), cJSON_GetObjectItem(shared.get(), "list"));
    cJSON *byName = cJSON_CreateObject();
    cJSON_AddItemReferenceToObject(byName, "alias", cJSON_GetObjectItem(shared.get(), "text"));
    cJSON_AddItemToArray(holder.get(), byName);
    EXPECT_EQ(cJSON_GetArrayItem(holder.get(), 0)->type, cJSON_Array | cJSON_IsReference);
    EXPECT_EQ(cJSON_GetArrayItem(holder.get(), 0)->key, nullptr);
    EXPECT_EQ(printed(holder.get()), "[[1,2],{\"alias\":\"t\"}]");
    // Drops the references first, then prints the original: had their deletion freed the shared
    // children or text, this print would read freed memory.
    holder.reset();
    EXPECT_EQ(printed(shared.get()), "{\"list\":[1,2],\"text\":\"t\"}");
}

// INT64_MAX has to come out digit for digit, which a detour through double would not give. The
// float inputs, 0.5 and 2.0, are exact in binary, so widening them to double adds no stray digits.
TEST(cJSONTest, createsNumberAndTextArrays)
{
    const int64_t ints[] = {INT64_MAX, -1, 0};
    const float floats[] = {0.5f, 2.0f};
    const double doubles[] = {1e-7, 3.25};
    const char *texts[] = {"a", "b\"c"};
    Tree all(cJSON_CreateArray());
    cJSON_AddItemToArray(all.get(), cJSON_CreateIntArray(ints, 3));
    cJSON_AddItemToArray(all.get(), cJSON_CreateFloatArray(floats, 2));
    cJSON_AddItemToArray(all.get(), cJSON_CreateDoubleArray(doubles, 2));
    cJSON_AddItemToArray(all.get(), cJSON_CreateStringArray(texts, 2));
    // A negative count gives an empty array, not a null, and nothing is read from ints.
    cJSON_AddItemToArray(all.get(), cJSON_CreateIntArray(ints, -1));
    EXPECT_EQ(printed(all.get()),
              "[[9223372036854775807,-1,0],[0.500000,2.000000],[1.000000e-07,3.250000],"
              "[\"a\",\"b\\\"c\"],[]]");
    // 2.0 is whole but stays a float node, since the type follows the call that created it.
    EXPECT_EQ(cJSON_GetArrayItem(cJSON_GetArrayItem(all.get(), 1), 1)->type, cJSON_Float);
}

namespace {
// Blocks handed out and not yet given back; zero means each one was returned through the matching
// hook.
int g_allocations = 0;
void *countingMalloc(size_t size)
{
    ++g_allocations;
    return malloc(size);
}
void countingFree(void *pointer)
{
    // Freeing null is legal and releases nothing, so it must not lower the count.
    if (pointer)
        --g_allocations;
    free(pointer);
}
// -1 lets each allocation succeed. A value n of 0 or more lets n succeed and then refuses the
// rest: with 2, the third call and all after it return null.
int g_failAfter = -1;
void *failingMalloc(size_t size)
{
    if (g_failAfter == 0)
        return nullptr;
    if (g_failAfter > 0)
        --g_failAfter;
    return malloc(size);
}
} // namespace

// Memory must go back through the hooks it came from, so the hooks change only while no tree, text
// or block is alive.
TEST(cJSONTest, everyAllocationGoesThroughTheHooks)
{
    cJSON_Hooks hooks{countingMalloc, countingFree};
    cJSON_InitHooks(&hooks);
    const char *document = "{\"a\":[1,2.5,\"x\",{\"b\":null}],\"c\":true}";
    cJSON *tree = cJSON_Parse(document);
    ASSERT_NE(tree, nullptr);
    char *text = cJSON_Print(tree);
    // Proves that the hooks are in use at all; otherwise the zero checked further down would mean
    // nothing.
    EXPECT_GT(g_allocations, 0);
    cJSON_free(text);
    cJSON_Delete(tree);
    // The text breaks off three levels deep, so the parser has to free the nodes it has already
    // built.
    EXPECT_EQ(cJSON_Parse("[1,{\"a\":[2,"), nullptr);
    EXPECT_EQ(g_allocations, 0);
    cJSON_Blocks *blocks = nullptr;
    ASSERT_NE(cJSON_ParseInBlocks(document, &blocks), nullptr);
    EXPECT_GT(g_allocations, 0);
    cJSON_FreeBlocks(blocks);
    EXPECT_EQ(cJSON_ParseInBlocks("[1,{\"a\":[2,", &blocks), nullptr);
    EXPECT_EQ(g_allocations, 0);

    // An allocation failing at any point of a parse gives nothing and leaks nothing
    // (the sanitizer build checks the leaks).
    cJSON_Hooks failing{failingMalloc, nullptr};
    cJSON_InitHooks(&failing);
    // The document has eight values, three names and one string text. With one allocation for each
    // that is twelve, so the limits 0 to 11 make each of them fail once, the last name or value
    // included.
    for (int failAfter = 0; failAfter < 12; ++failAfter) {
        g_failAfter = failAfter;
        cJSON *partial = cJSON_Parse(document);
        // Ends the failing mode right after the parse, since a counter that has reached 0 would go
        // on refusing memory.
        g_failAfter = -1;
        EXPECT_EQ(partial, nullptr) << failAfter;
        cJSON_Delete(partial);
    }
    // In blocks: the blocks' record, then the first block.
    for (int failAfter = 0; failAfter < 2; ++failAfter) {
        g_failAfter = failAfter;
        cJSON_Blocks *blocks = nullptr;
        const cJSON *partial = cJSON_ParseInBlocks(document, &blocks);
        g_failAfter = -1;
        EXPECT_EQ(partial, nullptr) << failAfter;
        EXPECT_EQ(blocks, nullptr) << failAfter;
    }
    // Null brings back the default functions. Without it, the tests that follow would still
    // allocate through failingMalloc. The parse after it shows that the failures left nothing
    // behind that stops a later one.
    cJSON_InitHooks(nullptr);
    Tree again(cJSON_Parse(document));
    EXPECT_NE(again, nullptr);
}
