/*
 * Runs one table of fire calls twice, against a sender with a recorder behind it and against a
 * sender whose manager is null. A row holds its call as a lambda that takes the sender, so both
 * tests use the same arguments. With the recorder a call must return true and leave exactly the
 * expected line; without a manager it must return false.
 */
#include "common/event/EventSender.h"

#include "support/NotificationRecorder.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using Fire = std::function<bool(EventSender &)>;

struct Row
{
    const char *name;
    Fire fire;
    std::string expected;
};

std::vector<Row> allOperations()
{
    return {
        {"transport", [](EventSender &s) { return s.fireTransportEvent(2048, 22, "k1", "a.jpg"); },
         "transport 2048 22 k1 a.jpg"},
        {"source", [](EventSender &s) { return s.fireSyncSourceEvent(12, 36); }, "source FileSystem 12 36"},
        {"changes", [](EventSender &s) { return s.fireSourceChangesEvent({"media", "folder"}); },
         "changes media;folder;"},
        {"item", [](EventSender &s) { return s.fireSyncItemEvent("k2", 81, "b.txt"); }, "item k2 81 b.txt"},
        {"history",
         [](EventSender &s) { return s.fireHistoryEvent(Corvane::HistoryEvent("g9", "/r/b.txt", Corvane::HistoryEvent::RemoteAdd)); },
         "history 2 g9 result 0"},
        {"shared move", [](EventSender &s) { return s.fireSharedFolderMoveEvent(); }, "excluded [] [] 6 0 1"},
        {"reconcile", [](EventSender &s) { return s.fireReconcileEvent(3, 7); }, "reconcile FileSystem 3/7"},
        {"updates", [](EventSender &s) { return s.fireGettingUpdatesEvent(5, 40); }, "updates FileSystem 5/40"},
    };
}

} // namespace

TEST(EventSender, ForwardsEveryEventWithItsSourceName)
{
    auto manager = std::make_shared<NotificationRecorder>();
    EventSender sender("FileSystem", manager);
    for (const Row &row : allOperations()) {
        // Without this, lines from earlier rows would still be in the recorder and the comparison
        // with a one-line vector would fail from the second row on.
        manager->clear();
        EXPECT_TRUE(row.fire(sender)) << row.name;
        EXPECT_EQ(manager->lines(), std::vector<std::string>{row.expected}) << row.name;
    }
}

TEST(EventSender, WithoutManagerDropsEverything)
{
    EventSender sender("FileSystem", nullptr);
    for (const Row &row : allOperations())
        EXPECT_FALSE(row.fire(sender)) << row.name;
}
