#include "sync/ItemsLeftOut.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Given
{
    const char *path;
    const char *id;
    bool folder;
};

Corvane::ExcludedItemInfo info(const Given &given)
{
    Corvane::ExcludedItemInfo item;
    item.itemId = given.id;
    item.itemName = given.path;
    item.isFolder = given.folder;
    item.reason = Corvane::InvalidChar;
    return item;
}

} // namespace

// A folder of the set stands for everything below it, and an item is told once, whatever names
// sort between a folder and what lies below it.
TEST(ItemsLeftOutTest, AFolderStandsForWhatLiesBelowItAndEachItemIsToldOnce)
{
    struct Case
    {
        const char *name;
        std::vector<Given> given;
        std::vector<std::string> told; // ids, ascending
    };
    const Case cases[] = {
        {"a folder and its content", {{"/r/a", "1", true}, {"/r/a/x", "2", false}, {"/r/a/b/y", "3", false}}, {"1"}},
        {"names that sort between a folder and its content",
         {{"/r/a", "1", true}, {"/r/a b/x", "2", false}, {"/r/a-b", "3", false}, {"/r/a.txt", "4", false},
          {"/r/a/z", "5", false}},
         {"1", "2", "3", "4"}},
        {"a file of the folder's name", {{"/r/a", "1", false}, {"/r/a/x", "2", false}}, {"1", "2"}},
        {"nested folders", {{"/r/a/b", "2", true}, {"/r/a", "1", true}, {"/r/a/b/c", "3", false}}, {"1"}},
        {"the same id twice", {{"/r/x", "7", false}, {"/r/y", "7", false}}, {"7"}},
        {"of one id the first added stays",
         {{"/r/z", "7", false}, {"/r/a", "7", true}, {"/r/a/x", "8", false}, {"/r/b", "6", true}, {"/r/b/y", "9", false}, {"/r/c", "6", false}},
         {"6", "7", "8"}},
        {"no id", {{"/r/x", "", false}}, {}},
        {"no path", {{"", "9", false}, {"/r/a", "1", true}}, {"1", "9"}},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        Sync::ItemsLeftOut set;
        for (const Given &given : row.given)
            set.add(given.path, info(given));
        std::vector<std::string> told;
        for (const Corvane::ExcludedItemInfo &item : set.items())
            told.push_back(item.itemId);
        EXPECT_EQ(told, row.told);
    }
}

// Two sets that differ in anything told have digests of their own.
TEST(ItemsLeftOutTest, EveryFieldToldMakesTheDigest)
{
    const Corvane::ExcludedItemInfo base = info({"/r/a", "1", false});
    std::vector<Corvane::ExcludedItemInfo> variants(5, base);
    variants[1].itemId = "2";
    variants[2].itemName = "b";
    variants[3].reason = Corvane::NameTooLong;
    variants[4].isFolder = true;
    std::vector<std::string> digests;
    for (const Corvane::ExcludedItemInfo &variant : variants)
        digests.push_back(Sync::ItemsLeftOut::digest({variant}));
    digests.push_back(Sync::ItemsLeftOut::digest({}));
    digests.push_back(Sync::ItemsLeftOut::digest({base, variants[1]}));
    for (std::size_t i = 0; i < digests.size(); ++i)
        for (std::size_t j = i + 1; j < digests.size(); ++j)
            EXPECT_NE(digests[i], digests[j]) << i << " " << j;
    EXPECT_EQ(Sync::ItemsLeftOut::digest({base}), digests[0]);
}
