/*
 * Exercises a property store that keeps each value as text under a string key. Typed setters turn
 * numbers, flags and lists into text, and typed getters parse that text again, so the cases write
 * through one side and check the other. Getters also set an error flag, which is how a caller
 * tells an absent key from a default-looking value. The last case covers removal, assignment
 * between stores and visiting the entries.
 */
#include "common/spdm/CustomConfig.h"

#include <gtest/gtest.h>

using Corvane::CustomConfig;

TEST(CustomConfig, NumbersAndFlags)
{
    CustomConfig config;
    bool error = false;
    config.setIntProperty("neg", -5);
    // This is 2^53 + 1, the first whole number a double cannot hold; a detour through floating
    // point would return a value ending in 992.
    config.setLongLongProperty("big", 9007199254740993LL);
    config.setBoolProperty("on", true);
    config.setBoolProperty("off", false);
    EXPECT_EQ(config.getProperty("neg"), "-5");
    EXPECT_EQ(config.getProperty("big"), "9007199254740993");
    EXPECT_EQ(config.getProperty("on"), "1");
    EXPECT_EQ(config.getProperty("off"), "0");
    EXPECT_EQ(config.getLongLongProperty("big", error), 9007199254740993LL);
    EXPECT_FALSE(error);

    const struct {
        const char *text;
        int64_t number;
    } numbers[] = {{"12abc", 12}, {"  -7", -7}, {"abc", 0}, {"", 0}, {"+3", 3}};
    // Parsing takes the leading number and ignores the rest, so "12abc" gives 12. Text without
    // digits gives 0, and even that is not an error.
    for (const auto &row : numbers) {
        config.setProperty("n", row.text);
        EXPECT_EQ(config.getIntProperty("n", error), row.number) << row.text;
        EXPECT_FALSE(error);
        EXPECT_EQ(config.getLongProperty("n", error), row.number) << row.text;
    }
    // A number beyond 32 bits stops at INT32_MAX instead of wrapping round.
    config.setProperty("n", "99999999999");
    EXPECT_EQ(config.getIntProperty("n", error), INT32_MAX);
    // A stored -1 would return the same number, so the flag has to be checked to recognise an
    // absent key.
    EXPECT_EQ(config.getIntProperty("absent", error), -1);
    EXPECT_TRUE(error);
    EXPECT_EQ(config.getLongProperty("absent", error), -1);
    EXPECT_TRUE(error);

    const struct {
        const char *text;
        bool value;
    } flags[] = {{"0", false}, {"false", false}, {"FaLsE", false}, {"1", true}, {"no", true}, {"", true}};
    // "0" and "false" in any letter case are false; other text, even "no" or the empty text, is
    // true.
    for (const auto &row : flags) {
        config.setProperty("f", row.text);
        EXPECT_EQ(config.getBoolProperty("f", error), row.value) << row.text;
        EXPECT_FALSE(error);
    }
    EXPECT_FALSE(config.getBoolProperty("absent", error));
    EXPECT_TRUE(error);
}

TEST(CustomConfig, Lists)
{
    CustomConfig config;
    // Starts as true, so the first check also proves that a successful read clears the flag.
    bool error = true;
    config.setVectorProperty("list", {"a", "b \"quoted\""});
    EXPECT_EQ(config.getProperty("list"), R"(["a","b \"quoted\""])");
    EXPECT_EQ(config.getVectorProperty("list", error), (std::vector<std::string>{"a", "b \"quoted\""}));
    EXPECT_FALSE(error);

    config.setVectorProperty("empty", {});
    EXPECT_EQ(config.getProperty("empty"), "[]");
    EXPECT_TRUE(config.getVectorProperty("empty", error).empty());
    EXPECT_FALSE(error);

    const struct {
        const char *text;
        std::vector<std::string> values;
        bool error;
    } rows[] = {
        {"not json", {}, true},
        {R"({"x":"1","y":"2"})", {"1", "2"}, false},
        {R"("plain")", {}, false},
        {R"(["a",1,"b"])", {"a", "b"}, true},
    };
    // An object gives its values without the keys, and a lone string gives an empty list without
    // error. In ["a",1,"b"] the number is skipped and reported, yet both strings are still
    // returned.
    for (const auto &row : rows) {
        config.setProperty("v", row.text);
        EXPECT_EQ(config.getVectorProperty("v", error), row.values) << row.text;
        EXPECT_EQ(error, row.error) << row.text;
    }
    EXPECT_TRUE(config.getVectorProperty("absent", error).empty());
    EXPECT_TRUE(error);
}

TEST(CustomConfig, RemoveAssignAndVisit)
{
    CustomConfig config;
    config.setProperty("b", "2");
    config.setProperty("a", "1");
    EXPECT_FALSE(config.removeProperty("absent"));
    EXPECT_TRUE(config.removeProperty("b"));
    EXPECT_FALSE(config.removeProperty("b"));

    CustomConfig other;
    other.setProperty("z", "26");
    other.setProperty("y", "25");
    config.assign(other);
    // Assigning a store to itself must not lose the entries it has just received.
    config.assign(config);

    struct Collect : Corvane::iteratorCallbackAbstract {
        std::vector<std::pair<std::string, std::string>> seen;
        void execute(std::pair<std::string, std::string> item) override { seen.push_back(item); }
    } collect;
    config.applyCallbackToStringMapItems(collect);
    // The earlier "a" is gone, so assign replaces and does not merge. The visit runs in key order,
    // although "z" was set before "y".
    EXPECT_EQ(collect.seen, (std::vector<std::pair<std::string, std::string>>{{"y", "25"}, {"z", "26"}}));
}
