/*
 * Checks who deletes the records of an ItemsList by counting live instances. The list deletes them
 * at the end of its scope unless told that it does not own them, and a move passes that duty on.
 * The tests share one counter, so a record leaked in one would upset the counts of the next.
 */
#include "common/orvium/store/ItemsList.h"

#include <gtest/gtest.h>

#include <memory>

namespace {
// Counts live instances so the tests see exactly which records the list deleted.
struct Counted : Corvane::OVStoreEntry
{
    static int alive;
    Counted() { ++alive; }
    ~Counted() override { --alive; }
};
int Counted::alive = 0;
} // namespace

TEST(ItemsList, OwnsItsRecordsAndKeepsTheirOrder)
{
    {
        Corvane::ItemsList<Counted> list;
        auto *first = new Counted;
        auto *second = new Counted;
        list.addItem(first);
        // A null entry takes a slot of its own: second lands at index 2 and the size is 3, with
        // two records alive.
        list.addItem(nullptr);
        list.addItem(second);
        ASSERT_EQ(list.size(), 3u);
        EXPECT_EQ(list.at(0), first);
        EXPECT_EQ(list.at(2), second);
        EXPECT_EQ(Counted::alive, 2);
    }
    EXPECT_EQ(Counted::alive, 0);
}

TEST(ItemsList, NotOwnedListLeavesRecordsAlone)
{
    std::unique_ptr<Counted> kept(new Counted);
    {
        Corvane::ItemsList<Counted> list;
        list.addItem(kept.get());
        list.setNotOwned(true);
    }
    EXPECT_EQ(Counted::alive, 1);
}

TEST(ItemsList, MoveHandsOverOwnership)
{
    Corvane::ItemsList<Counted> target;
    {
        Corvane::ItemsList<Counted> source;
        source.addItem(new Counted);
        target = std::move(source);
        EXPECT_TRUE(source.empty());
    }
    // source is gone by now, so a count of 1 shows that it did not delete the record it gave away.
    EXPECT_EQ(Counted::alive, 1);
    Corvane::ItemsList<Counted> moved(std::move(target));
    EXPECT_EQ(moved.size(), 1u);
}
