/*
 * Tables of paths and expected answers pin down how paths are compared, shortened and rewritten as
 * text; the paths need not exist. The later tests check the time prefix for conflict names in
 * several time zones and under a German locale. Zone and locale belong to the whole process, so
 * each case sets the zone it needs and the locale is put back to "C".
 */
#include "common/utils/PathUtils.h"

#include "support/GermanLocale.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

using Paths = std::vector<std::string>;

TEST(PathUtilsTest, parentChildAndEquality)
{
    // One trailing slash is ignored on either side, so "/a" equals "/a/" and is not its parent. A
    // parent must end at a component border, which rules out "/a" for "/ab". The empty string acts
    // as the root: it equals "/" and is a parent of "/x", but not of the relative "x".
    const struct {
        std::string first;
        std::string second;
        bool parentAndChild; // first is a parent of second
        bool equal;
    } cases[] = {
        {"/a", "/a/b", true, false},
        {"/a/", "/a/b", true, false},
        {"/a", "/a/b/", true, false},
        {"/a", "/a/", false, true},
        {"/a/", "/a", false, true},
        {"/a", "/ab", false, false},
        {"/A", "/a/b", false, false},
        {"/a/b", "/a", false, false},
        {"/a/b", "/a/b", false, true},
        {"/a/b/", "/a/b//", true, false}, // no collapsing of "//"
        {"/a/b//", "/a/b//c", true, false},
        {"", "/x", true, false},
        {"", "/", false, true},
        {"", "", false, true},
        {"", "x", false, false},
        {"/r", "/r/./x", true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE("'" + c.first + "' '" + c.second + "'");
        EXPECT_EQ(PathUtils::isParentAndChild(c.first, c.second), c.parentAndChild);
        EXPECT_EQ(PathUtils::isEqualPathes(c.first, c.second), c.equal);
        // Equality is asked in both orders because it must be symmetric, while isParentAndChild()
        // has a direction.
        EXPECT_EQ(PathUtils::isEqualPathes(c.second, c.first), c.equal);
    }
}

TEST(PathUtilsTest, listQueries)
{
    // childOfAny means that some entry lies above path, inPathOfAny that one lies below it or is
    // the same path. So "/a/" against "/a" is true for inPathOfAny and inList but not for
    // childOfAny.
    const struct {
        std::string path;
        Paths list;
        bool childOfAny;
        bool inPathOfAny;
        bool inList;
    } cases[] = {
        {"/a", {"/a/b/c"}, false, true, false},
        {"/a/b/c", {"/a"}, true, false, false},
        {"/a/", {"/x", "/a"}, false, true, true},
        {"/a", {"/ab", "/a-b"}, false, false, false},
        {"/a/b", {"/x", "/a/"}, true, false, false},
        {"/a", {}, false, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(PathUtils::isChildOfAny(c.path, c.list), c.childOfAny);
        EXPECT_EQ(PathUtils::isInPathOfAny(c.path, c.list), c.inPathOfAny);
        EXPECT_EQ(PathUtils::isPathInList(c.path, c.list), c.inList);
    }
}

TEST(PathUtilsTest, pathEdits)
{
    // removeTrailingSlashes() strips them all, while getParentPath() cuts at the last slash only.
    // For "a/b/" that slash is the final character, so the result is "a/b". A name without a slash
    // is returned unchanged.
    const struct {
        std::string path;
        std::string withoutSlashes;
        std::string parent;
    } paths[] = {
        {"/a/b", "/a/b", "/a"},
        {"a/b/", "a/b", "a/b"},
        {"/a", "/a", ""},
        {"name", "name", "name"},
        {"/", "", ""},
        {"///", "", "//"},
        {"", "", ""},
    };
    for (const auto &c : paths) {
        EXPECT_EQ(PathUtils::removeTrailingSlashes(c.path), c.withoutSlashes) << c.path;
        EXPECT_EQ(PathUtils::getParentPath(c.path), c.parent) << c.path;
    }

    // Only the first occurrence is replaced. An oldPart that is not found gives an empty string,
    // and an empty one matches at the start, so newPart is put in front.
    const struct {
        std::string path;
        std::string oldPart;
        std::string newPart;
        std::string result;
    } moves[] = {
        {"/x/old/y", "/old", "/new", "/x/new/y"},
        {"/old/old", "/old", "/new", "/new/old"},
        {"/x/y", "/old", "/new", ""},
        {"/x/y", "", "/new", "/new/x/y"},
        {"/r/a/f", "/r/a", "/r/b/c", "/r/b/c/f"},
    };
    for (const auto &c : moves)
        EXPECT_EQ(PathUtils::buildNewPath(c.path, c.oldPart, c.newPart), c.result) << c.path;
}

namespace {
// tzset() makes the C library read TZ again, since localtime_r() need not notice the change by
// itself.
void setTimeZone(const char *zone)
{
    setenv("TZ", zone, 1);
    tzset();
}
} // namespace

TEST(PathUtilsTest, conflictTimePrefix)
{
    const int64_t thursday = 1796861294; // 2026-12-10 00:08:14 UTC
    // TZ offsets count westwards: "IST-5:30" is ahead of UTC and turns 00:08:14 into 05:38:14,
    // while "EST5" is five hours behind and falls on the evening before, which changes weekday and
    // date too.
    const struct {
        const char *zone;
        int64_t seconds;
        std::string prefix;
    } cases[] = {
        {"UTC0", thursday, "-Thu-10-12-2026-00-08-14"},
        {"IST-5:30", thursday, "-Thu-10-12-2026-05-38-14"},
        {"EST5", thursday, "-Wed-09-12-2026-19-08-14"},
        {"UTC0", 0, "-Thu-01-01-1970-00-00-00"},
        {"UTC0", 253402300800, "-Sat-01-01-10000-00-00-00"}, // 25 characters still fit
        {"UTC0", 3093527980800, ""},                         // year 100000 does not
        {"UTC0", INT64_MAX, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + std::to_string(c.seconds));
        setTimeZone(c.zone);
        EXPECT_EQ(PathUtils::generateConflictTimePrefix(c.seconds), c.prefix);
    }
}

TEST(PathUtilsTest, conflictTimePrefixIgnoresTheUserLocale)
{
    const std::string german = germanLocaleName();
    if (german.empty())
        GTEST_SKIP() << "no German locale on this machine";
    ASSERT_NE(setlocale(LC_ALL, german.c_str()), nullptr);
    setTimeZone("UTC0");
    char germanDay[16] = {};
    const time_t thursday = 1796861294;
    struct tm fields = {};
    gmtime_r(&thursday, &fields);
    // Without this proof the test could pass merely because the locale had no effect.
    strftime(germanDay, sizeof germanDay, "%a", &fields);
    ASSERT_STREQ(germanDay, "Do"); // the environment really is German
    EXPECT_EQ(PathUtils::generateConflictTimePrefix(thursday), "-Thu-10-12-2026-00-08-14");
    setlocale(LC_ALL, "C");
}
