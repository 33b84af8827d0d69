/*
 * Tests the handles that stand for field names. Interning a name returns one handle per distinct
 * text, however the text is passed in, while find looks a name up without adding it and gives a
 * null handle for an unknown one. Handles sort as their texts do, and several threads may intern
 * and look up at once.
 */
#include "common/orvium/store/OVFieldName.h"

#include "common/orvium/store/OVSyncableItemFields.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

using Corvane::OVFieldName;

TEST(OVFieldName, SameNameSameHandleWhateverItsForm)
{
    const char *guid = Corvane::OVSyncableItemFields::guid_field_name;
    EXPECT_EQ(OVFieldName::intern(guid), OVFieldName::intern(std::string("guid")));
    // With a length given, just the first four bytes of "guidance" count, so both calls mean
    // "guid".
    EXPECT_EQ(OVFieldName::find("guid", 4), OVFieldName::intern("guidance", 4));
    EXPECT_EQ(OVFieldName::intern(guid).str(), "guid");
    EXPECT_NE(OVFieldName::intern("guid"), OVFieldName::intern("name"));

    // A name nobody set is not interned by looking it up.
    EXPECT_TRUE(OVFieldName::find("field name looked up only").isNull());
    // The second lookup would succeed if the first had quietly added the name.
    EXPECT_TRUE(OVFieldName::find("field name looked up only").isNull());
    const OVFieldName added = OVFieldName::intern("field name set once");
    EXPECT_FALSE(added.isNull());
    EXPECT_EQ(OVFieldName::find(std::string("field name set once")), added);
    EXPECT_EQ(added.str(), "field name set once");
    const OVFieldName empty = OVFieldName::intern("");
    EXPECT_FALSE(empty.isNull());
    EXPECT_EQ(OVFieldName::find(""), empty);
}

TEST(OVFieldName, OrdersByteWiseAcrossKnownAndOtherNames)
{
    // The mix covers an empty name, a name that is a prefix of another (guid, guid2), upper case,
    // and bytes above 0x7f, which must sort after ASCII as std::string sorts them.
    std::vector<std::string> names = {"status", "Zulu", "guid", "", "guid2", "id", "\xc3\xa9t\xc3\xa9",
                                      "size", "local_item_path", "a", "parent_id", "parent_guid", "sizes"};
    std::vector<OVFieldName> handles;
    for (const std::string &name : names)
        handles.push_back(OVFieldName::intern(name));
    std::sort(names.begin(), names.end());
    std::sort(handles.begin(), handles.end());
    std::vector<std::string> sorted;
    for (OVFieldName handle : handles)
        sorted.push_back(handle.str());
    EXPECT_EQ(sorted, names);
}

TEST(OVFieldName, ThreadsInterningTheSameNewNamesAgree)
{
    const int threadCount = 8;
    const int nameCount = 200;
    // The outer vector has its full size before the threads start and each thread appends to its
    // own element, so the results need no lock.
    std::vector<std::vector<OVFieldName>> seen(threadCount);
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        threads.emplace_back([t, &seen] {
            for (int i = 0; i < nameCount; ++i) {
                // Known names too, read by other threads while new ones are being added.
                OVFieldName::find(Corvane::OVSyncableItemFields::local_item_path_field_name);
                // Each thread goes through all 200 names from its own starting point: thread 1
                // begins at 37, thread 7 at 259 % 200 = 59. Names are thus new to some threads and
                // already present for others.
                seen[t].push_back(OVFieldName::intern("concurrent column " + std::to_string((i + t * 37) % nameCount)));
            }
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    for (int t = 0; t < threadCount; ++t) {
        for (int i = 0; i < nameCount; ++i) {
            const int name = (i + t * 37) % nameCount;
            EXPECT_EQ(seen[t][i], OVFieldName::find("concurrent column " + std::to_string(name)));
            EXPECT_EQ(seen[t][i].str(), "concurrent column " + std::to_string(name));
        }
    }
}
