/*
 * Pins down the typed field storage of OVSyncableItem, where text, int32 and int64 values sit in
 * separate maps and the named accessors read and write entries in them. The tests cover defaults
 * for absent fields, conversion between milliseconds and seconds, printing, equality and cloning.
 * The printed text is compared exactly, so spacing and separators are part of what is checked.
 */
#include "common/orvium/store/OVSyncableItem.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>

using Corvane::EItemInfoStatus;
using Corvane::OVSyncableItem;

namespace {
std::string printed(const OVSyncableItem &item)
{
    std::ostringstream out;
    out << item;
    return out.str();
}
} // namespace

TEST(OVSyncableItem, AbsentFieldsReadTheirDefaults)
{
    const OVSyncableItem item;
    EXPECT_EQ(item.getId(), -1);
    EXPECT_EQ(item.getStatus(), -1);
    EXPECT_EQ(item.getSize(), -1);
    EXPECT_EQ(item.getCreationDate(), -1);
    EXPECT_EQ(item.getServerLastUpdate(), -1);
    EXPECT_EQ(item.getGuid(), "");
    EXPECT_EQ(item.getLocalItemPath(), "");
    // The seconds accessors read 0, not -1, for an absent field.
    EXPECT_EQ(item.getCreationDateSecs(), 0);
    EXPECT_EQ(item.getModificationDateSecs(), 0);
    EXPECT_EQ(item.getServerModificationDateSecs(), 0);
    EXPECT_FALSE(item.hasField("id"));
}

TEST(OVSyncableItem, FieldsLiveInTheMapOfTheirType)
{
    OVSyncableItem item;
    // The text entry "size" is invisible to getSize(), which still returns its default, while
    // hasField() finds it.
    item.setTextField("size", "12");
    EXPECT_EQ(item.getSize(), -1);
    EXPECT_TRUE(item.hasField("size"));

    // A stored -1 reads the same as an absent status, so only the presence check can tell them
    // apart.
    item.setStatus(EItemInfoStatus(-1));
    EXPECT_TRUE(item.hasInt32Field("status"));
    item.setGuid("a");
    item.setGuid("b");
    // The two entries are size and guid; the second setGuid() replaced "a" instead of adding an
    // entry.
    EXPECT_EQ(item.textFields().size(), 2u);
    EXPECT_EQ(item.getGuid(), "b");
}

TEST(OVSyncableItem, SecondsTruncateTowardZero)
{
    OVSyncableItem item;
    item.setCreationDate(1999);
    EXPECT_EQ(item.getCreationDateSecs(), 1);
    // -1999 / 1000 truncates to -1, where rounding down would give -2.
    item.setCreationDate(-1999);
    EXPECT_EQ(item.getCreationDateSecs(), -1);
    item.setModificationDateSecs(5);
    EXPECT_EQ(item.getModificationDate(), 5000);
    item.setServerModificationDate(4321);
    EXPECT_EQ(item.getServerModificationDateSecs(), 4);
}

TEST(OVSyncableItem, PrintsEachMapInKeyOrder)
{
    EXPECT_EQ(printed(OVSyncableItem()), "text fields [] int32 fields [] int64 fields [] ");

    OVSyncableItem item;
    item.setStatus(Corvane::ItemInSync);
    // Name is set before guid but prints after it, which shows key order rather than insertion
    // order. Each entry is followed by ", ", including the last.
    item.setName("n");
    item.setGuid("g1");
    item.setSize(10);
    EXPECT_EQ(printed(item), "text fields [guid = g1, name = n, ] int32 fields [status = 1, ] "
                             "int64 fields [size = 10, ] ");
}

TEST(OVSyncableItem, EqualityComparesAllMaps)
{
    OVSyncableItem first;
    first.setGuid("g");
    first.setSize(3);
    // The setters run in the opposite order from the first item, so equality must not depend on
    // insertion order.
    OVSyncableItem second;
    second.setSize(3);
    second.setGuid("g");
    EXPECT_TRUE(first == second);

    first.setStatus(Corvane::ItemInSync);
    EXPECT_FALSE(first == second);
}

TEST(OVSyncableItem, CloneKeepsTypeAndFields)
{
    OVSyncableItem item;
    item.setId(4);
    item.setLocalItemPath("/a/é'b");
    item.setModificationDate(77);
    const std::unique_ptr<Corvane::OVStoreEntry> asEntry(item.clone());
    // The cast checks that a clone held through the base type is still an OVSyncableItem. asEntry
    // keeps ownership, so copy must not be deleted.
    auto *copy = dynamic_cast<OVSyncableItem *>(asEntry.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(*copy == item);
}
