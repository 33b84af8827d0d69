/*
 * Pins down which items each scan filter leaves out; a result of true means that the item is
 * dropped. Most filters are given local items made in memory by one helper, so no files are needed
 * on disk. The filter for invalid characters is given plain names and paths instead.
 */
#include "sync/filters/ExcludedFilter.h"
#include "sync/filters/FileSizeFilter.h"
#include "sync/filters/FileTypeFilter.h"
#include "sync/filters/HiddenItemsFilter.h"
#include "sync/filters/InvalidCharsFilter.h"

#include "common/utils/LogCapture.h"

#include <gtest/gtest.h>

using namespace Sync;

namespace {

// The size is set for files only, and its default of 1 is just enough to pass the lower size
// bound.
LocalSyncItem item(ItemType type, const std::string &name, int64_t size = 1)
{
    LocalSyncItem result(type);
    result.setPath("/r/" + name);
    result.setName(name);
    if (type == File)
        result.setSize(size);
    return result;
}

} // namespace

TEST(FileSizeFilter, BoundsOfTheEngine)
{
    LogCapture log;
    // Both bounds are inclusive: 1 and 4294967296 bytes pass, 0 and 4294967297 do not. Folders
    // pass without a size check.
    const FileSizeFilter filter(1, 4294967296);
    EXPECT_TRUE(filter.filterItem(item(File, "empty", 0)));
    EXPECT_TRUE(log.contains(el::Level::Info, "  - too small"));
    EXPECT_FALSE(filter.filterItem(item(File, "one", 1)));
    EXPECT_FALSE(filter.filterItem(item(File, "max", 4294967296)));
    EXPECT_TRUE(filter.filterItem(item(File, "over", 4294967297)));
    EXPECT_TRUE(log.contains(el::Level::Info, "  - too big"));
    EXPECT_FALSE(filter.filterItem(item(Dir, "folder")));
    // A maximum of 0 switches the upper bound off.
    EXPECT_FALSE(FileSizeFilter(1, 0).filterItem(item(File, "huge", int64_t(1) << 50)));
}

TEST(ExcludedFilter, WholeNameIgnoringCase)
{
    // A pattern has to match the whole name, so "a.DS_Store" stays although it contains one. The
    // third pattern needs a character after the dot, so "." stays too.
    const ExcludedFilter files(File, {".DS_Store", "Icon\r", "^\\..+", ".syncmetadata"});
    EXPECT_TRUE(files.filterItem(item(File, ".DS_Store")));
    EXPECT_TRUE(files.filterItem(item(File, ".ds_store")));
    EXPECT_TRUE(files.filterItem(item(File, "Icon\r")));
    EXPECT_FALSE(files.filterItem(item(File, "Icon")));
    EXPECT_TRUE(files.filterItem(item(File, ".hidden")));
    EXPECT_FALSE(files.filterItem(item(File, ".")));
    EXPECT_FALSE(files.filterItem(item(File, "a.DS_Store")));
    // The dot in ".DS_Store" stands for any character.
    EXPECT_TRUE(files.filterItem(item(File, "xDS_Store")));
    // Only items of its own type, and never an empty name.
    EXPECT_FALSE(files.filterItem(item(Dir, ".hidden")));
    EXPECT_FALSE(files.filterItem(item(File, "")));
}

// A name is checked against cheap conditions before the expression; they must never keep a
// name from a pattern that matches it.
TEST(ExcludedFilter, PatternsMatchAsExpressionsWhateverTheirShape)
{
    struct Case
    {
        std::string pattern;
        std::string name;
        bool excluded;
    };
    // Several patterns begin with an escaped dot and still match "x", because the dot is optional
    // or one side of an alternation. A shortcut that demands a leading dot for them would wrongly
    // keep "x" in the sync.
    const std::vector<Case> cases = {
        {"a.c", "ABC", true},        {"a.c", "abcd", false},   {"\\.|x", "x", true},    {"\\.?x", "x", true},
        {"^\\.*x", "x", true},     {"\\.{0,1}x", "x", true}, {"\\.+", "..", true},   {"\\.+", "a.", false},
        {"^\\..+", ".a", true},    {"^\\..+", "a.", false},  {"x+", "xxx", true},     {"[ab]c", "bc", true},
        {"Icon\r", "ICON\r", true}, {"Icon\r", "Icon", false},
    };
    for (const Case &test : cases) {
        EXPECT_EQ(ExcludedFilter(File, {test.pattern}).filterItem(item(File, test.name)), test.excluded)
            << test.pattern << " against " << test.name;
    }
}

TEST(ExcludedFilter, InvalidPatternIsReportedAndIgnored)
{
    LogCapture log;
    // The bad pattern is reported on construction and dropped, while the one after it still works.
    // It is not used as literal text either, so a file named "(" stays.
    const ExcludedFilter filter(File, {"(", "^a$"});
    EXPECT_TRUE(log.contains(el::Level::Error, "invalid pattern '('"));
    EXPECT_TRUE(filter.filterItem(item(File, "A")));
    EXPECT_FALSE(filter.filterItem(item(File, "(")));
}

TEST(FileTypeFilter, ExtensionsIgnoringCase)
{
    // The extension must be equal, not just begin alike: "a.partial" passes in spite of ".part".
    // The empty entry matches none of the names here.
    const FileTypeFilter filter({".tmp", "", ".part"});
    EXPECT_TRUE(filter.filterItem(item(File, "NOTES.TMP")));
    EXPECT_TRUE(filter.filterItem(item(File, "a.part")));
    EXPECT_FALSE(filter.filterItem(item(File, "a.partial")));
    EXPECT_TRUE(filter.filterItem(item(File, ".tmp")));
    EXPECT_FALSE(filter.filterItem(item(Dir, "x.tmp")));
    EXPECT_FALSE(FileTypeFilter({}).filterItem(item(File, "x.tmp")));
}

TEST(HiddenItemsFilter, HiddenFlag)
{
    LocalSyncItem hidden = item(File, ".x");
    hidden.setHidden(true);
    EXPECT_TRUE(HiddenItemsFilter().filterItem(hidden));
    EXPECT_FALSE(HiddenItemsFilter().filterItem(item(File, "x")));
}

// filterItem tests a single name, while filterByPath tests the folders above an item.
TEST(InvalidCharsFilter, NamesAndTheFoldersBetweenRootAndItem)
{
    const InvalidCharsFilter filter("[:*?]", "/r");
    EXPECT_TRUE(filter.filterItem("a:b"));
    EXPECT_FALSE(filter.filterItem("ab"));
    EXPECT_FALSE(filter.filterItem(""));
    EXPECT_FALSE(InvalidCharsFilter("", "/r").filterItem("a:b"));

    // Only b and a are tested: not the item's own name, not the root.
    EXPECT_FALSE(filter.filterByPath("/r/a/b/c:.txt"));
    EXPECT_TRUE(filter.filterByPath("/r/a/b?/c.txt"));
    // The folder directly below the root is tested as well, so a clean "b" does not end the search
    // before "a*".
    EXPECT_TRUE(filter.filterByPath("/r/a*/b/c.txt"));
    EXPECT_FALSE(InvalidCharsFilter("[:*?]", "/r:").filterByPath("/r:/a/c.txt"));

    // Case is ignored.
    EXPECT_TRUE(InvalidCharsFilter("q", "/r").filterItem("Q"));
}
