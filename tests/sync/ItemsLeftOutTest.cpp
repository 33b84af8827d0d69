/*
 * Checks how the items left out of the sync are gathered into a set and how that set is boiled
 * down to a digest. The first test adds items by path and reads back which ones are told; the
 * second changes one field at a time and expects another digest. The last builds the same set
 * twice, once whole and once as a sum of fingerprints from RecordsLeftAside plus those of the
 * other items, and expects equal digests wherever toldApartFrom says the two sides can be added
 * up.
 */
#include "sync/ItemsLeftOut.h"

#include "common/orvium/store/OVFolderItemInfo.h"
#include "common/orvium/store/OVSyncItemInfo.h"
#include "sync/CacheSyncItem.h"
#include "sync/RecordsLeftAside.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <memory>

#include <string>
#include <vector>

namespace {

struct Given
{
    const char *path;
    const char *id;
    bool folder;
};

// The path doubles as the item's name and the reason is fixed, since the table below looks only at
// which ids are told.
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
        // Added in this order, which matters where two items share an id.
        std::vector<Given> given;
        std::vector<std::string> told; // ids, ascending
    };
    // In byte order the space, "-" and "." come before "/", so "/r/a b/x", "/r/a-b" and "/r/a.txt"
    // sort between "/r/a" and "/r/a/z"; only the last lies below the folder and is dropped. With a
    // shared id the later item counts for nothing: "/r/a" loses id 7 to "/r/z", so it doesn't
    // cover "/r/a/x" and 8 is told, while "/r/b" holds id 6 and covers "/r/b/y". An item without
    // an id is dropped, one without a path is told.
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
        // Compares the order too, so items() has to give ascending ids whatever the order of
        // adding.
        EXPECT_EQ(told, row.told);
    }
}

// Two sets that differ in anything told have digests of their own.
TEST(ItemsLeftOutTest, EveryFieldToldMakesTheDigest)
{
    const Corvane::ExcludedItemInfo base = info({"/r/a", "1", false});
    // Index 0 stays equal to base; each of the other four differs from it in exactly one field.
    std::vector<Corvane::ExcludedItemInfo> variants(5, base);
    variants[1].itemId = "2";
    variants[2].itemName = "b";
    variants[3].reason = Corvane::NameTooLong;
    variants[4].isFolder = true;
    std::vector<std::string> digests;
    for (const Corvane::ExcludedItemInfo &variant : variants)
        digests.push_back(Sync::ItemsLeftOut::digest({variant}));
    // The empty set and a set of two join the five single items, which makes seven digests and 21
    // pairs to tell apart.
    digests.push_back(Sync::ItemsLeftOut::digest({}));
    digests.push_back(Sync::ItemsLeftOut::digest({base, variants[1]}));
    for (std::size_t i = 0; i < digests.size(); ++i)
        for (std::size_t j = i + 1; j < digests.size(); ++j)
            EXPECT_NE(digests[i], digests[j]) << i << " " << j;
    // The same input must give the same digest again; without this check, a digest that changed at
    // every call would pass the loop above.
    EXPECT_EQ(Sync::ItemsLeftOut::digest({base}), digests[0]);
}

// Server items left out for their length that a quiet refresh never reads whole are told by their
// fingerprints beside the items it holds: the digest is the one of the whole set, or the set is
// said to need the whole read (an id shared, a folder of one side above an item of the other).
TEST(ItemsLeftOutTest, ItemsToldByFingerprintMakeTheDigestOfTheWholeSet)
{
    const QTemporaryDir folder;
    const std::string root = folder.path().toStdString();
    // With 300 characters the name is over the 255 bytes that common Linux file systems accept.
    // The items exist as records only, and no such file is made.
    const std::string tooLong(300, 'n');
    struct Held
    {
        bool folder;
        std::string path; // below the root
        std::string id;
    };
    struct Case
    {
        const char *name;
        std::vector<Held> aside;  // server items too long, noted as read
        std::vector<Held> held;   // other items of the set, told whole
        // Whether the two sides can be added up, which is the expected answer of toldApartFrom.
        bool apart;
    };
    // Adding up works only if neither side changes what the other tells. A held folder "/d" covers
    // the long name inside it, a long-named folder covers "/x" held below it, and an id on both
    // sides would be summed twice though the whole set tells it once. In the third row both items
    // are on the same side, so the file below the long-named folder can simply be left out of the
    // sum.
    const Case cases[] = {
        {"none held", {{false, "/a" + tooLong, "1"}, {true, "/b" + tooLong, "2"}}, {}, true},
        {"beside others", {{false, "/a" + tooLong, "1"}}, {{false, "/x.tmp", "3"}, {true, "/bad", "4"}}, true},
        {"below a folder left out for its length, untold",
         {{true, "/b" + tooLong, "2"}, {false, "/b" + tooLong + "/f", "5"}},
         {},
         true},
        {"one of them below a folder held", {{false, "/d/a" + tooLong, "1"}}, {{true, "/d", "4"}}, false},
        {"one held below a folder of them",
         {{true, "/b" + tooLong, "2"}},
         {{false, "/b" + tooLong + "/x", "6"}},
         false},
        {"an id of both", {{false, "/a" + tooLong, "1"}}, {{false, "/x.tmp", "1"}}, false},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        Sync::RecordsLeftAside aside(root);
        Sync::ItemsLeftOut whole;
        for (const Held &held : row.aside) {
            // The record's class has to fit the item type given to CacheSyncItem below.
            std::unique_ptr<Corvane::OVSyncableItem> record;
            if (held.folder)
                record = std::make_unique<Corvane::OVFolderItemInfo>();
            else
                record = std::make_unique<Corvane::OVSyncItemInfo>();
            record->setLocalItemPath(root + held.path);
            record->setName(held.path.substr(held.path.rfind('/') + 1));
            record->setGuid(held.id);
            record->setStatus(Corvane::ItemInvalidName);
            const Sync::CacheSyncItem item(held.folder ? Sync::Dir : Sync::File, std::move(record));
            ASSERT_TRUE(aside.setAside(item));
            // As the whole read tells it.
            const bool told = held.path.find('/', 1) == std::string::npos;
            // A second slash means that the item lies inside another folder: "/b…" is told,
            // "/b…/f" is not, because its folder stands for it.
            if (told) {
                Corvane::ExcludedItemInfo info;
                info.itemId = held.id;
                info.itemName = item.getName();
                info.isFolder = held.folder;
                // The reason is part of the digest, so it must be the one the fingerprints of the
                // records set aside are made with.
                info.reason = Corvane::NameTooLong;
                whole.add(root + held.path, info);
            }
        }
        Sync::ItemsLeftOut others;
        for (const Held &held : row.held) {
            Corvane::ExcludedItemInfo info = {};
            info.itemId = held.id;
            info.itemName = held.path.substr(held.path.rfind('/') + 1);
            info.isFolder = held.folder;
            info.reason = Corvane::InvalidChar;
            // What is held goes into both sets: "others" is the part known in full, "whole" is the
            // reference that the sum is measured against.
            others.add(root + held.path, info);
            whole.add(root + held.path, info);
        }
        ASSERT_EQ(aside.toldApartFrom(others.added()), row.apart);
        // The two sides overlap here, so a sum of fingerprints would not stand for the whole set
        // and there is nothing to compare.
        if (!row.apart)
            continue;
        const std::vector<Corvane::ExcludedItemInfo> held = others.items();
        // Starts from the sum of the records set aside and adds each held item. The digest also
        // needs the number of items: one set aside beside two held makes 3 in the second row.
        Sync::ItemsLeftOut::Fingerprint sum = aside.toldSum();
        for (const Corvane::ExcludedItemInfo &info : held)
            sum += Sync::ItemsLeftOut::fingerprint(info);
        EXPECT_EQ(Sync::ItemsLeftOut::digest(sum, held.size() + aside.toldCount()),
                  Sync::ItemsLeftOut::digest(whole.items()));
    }
}
