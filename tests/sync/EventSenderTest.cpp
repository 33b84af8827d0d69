/*
 * Checks that an EventSender passes what it is given to its notification manager and reports
 * whether it did. A recording manager turns each call into one line of text, and a table pairs
 * each send with the exact line it must cause. Two tests run that whole table: with the recorder,
 * where each send must return true and leave its one line, and with a null manager, where each
 * must return false. Test and sender share the recorder through a shared_ptr, so the lines can be
 * read after each send.
 */
#include "sync/EventSender.h"

#include "sync/SyncProcessNotificationManager.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

namespace {

// Writes each call it receives as one line, so a test can compare what reached the manager.
class RecordingNotificationManager : public Corvane::SyncProcessNotificationManager
{
public:
    // Lines in order of arrival. The recorder only appends, so a test must clear this between
    // sends it wants to judge apart.
    std::vector<std::string> calls;

    void postSyncProcessNotification(int status) override { record("process", status); }
    void postSyncProcessSourceChangesNotification(const std::vector<std::string> &changes) override
    {
        // A semicolon follows each element, the last one too, so {"media", "folder"} is recorded
        // as "media;folder;".
        std::string joined;
        for (const std::string &change : changes)
            joined += change + ";";
        record("changes", joined);
    }
    void postSyncProcessSourceStartNotification(const std::string &source) override { record("start", source); }
    void postSyncProcessSourceEndNotification(const std::string &source) override { record("end", source); }
    void postSyncSourceNotification(const std::string &source, int64_t value, int type) override
    {
        record("source", source, value, type);
    }
    void postSyncItemNotification(const std::string &id, int type, const std::string &name) override
    {
        record("item", id, type, name);
    }
    void postSyncProcessSourceReconcileNotification(const std::string &source, int64_t a, int64_t b) override
    {
        record("reconcile", source, a, b);
    }
    void postSyncProcessSourceGettingUpdatesNotification(const std::string &source, int64_t a, int64_t b) override
    {
        record("updates", source, a, b);
    }
    void postSyncItemExcludedNotification(const Corvane::ExcludedItemInfo &info) override
    {
        // The brackets keep an empty name or id visible: the shared folder move gives "[] []",
        // where bare empty texts would leave only spaces.
        record("excluded", "[" + info.itemName + "]", "[" + info.itemId + "]", int(info.reason), info.activityType,
               info.isFolder);
    }
    void postTransportInfo(int64_t size, int type, const std::string &id, const std::string &name) override
    {
        record("transport", size, type, id, name);
    }
    void postHistoryEvent(const Corvane::HistoryEvent &event) override
    {
        record("history", event.getGuid(), int(event.getOperation()));
    }

private:
    template<class... Args>
    void record(const Args &...args)
    {
        // The fold writes a space after each argument, the last included, which is why the
        // expected texts end in a space. A bool is printed as 0 or 1.
        std::ostringstream line;
        ((line << args << ' '), ...);
        calls.push_back(line.str());
    }
};

using Fire = std::function<bool(EventSender &)>;

struct Row
{
    const char *name;
    // Takes the sender as a parameter, so one table serves a sender with a manager and one
    // without.
    Fire fire;
    std::string expected;
};

std::vector<Row> allOperations()
{
    return {
        {"transport", [](EventSender &s) { return s.fireTransportEvent(2048, 22, "k1", "a.jpg"); },
         "transport 2048 22 k1 a.jpg "},
        {"source", [](EventSender &s) { return s.fireSyncSourceEvent(12, 36); }, "source FileSystem 12 36 "},
        {"changes", [](EventSender &s) { return s.fireSourceChangesEvent({"media", "folder"}); },
         "changes media;folder; "},
        {"item", [](EventSender &s) { return s.fireSyncItemEvent("k2", 81, "b.txt"); }, "item k2 81 b.txt "},
        {"history",
         [](EventSender &s) { return s.fireHistoryEvent(Corvane::HistoryEvent("g9", "/r/b.txt", Corvane::HistoryEvent::RemoteAdd)); },
         "history g9 2 "},
        {"shared move", [](EventSender &s) { return s.fireSharedFolderMoveEvent(); }, "excluded [] [] 6 0 1 "},
        {"reconcile", [](EventSender &s) { return s.fireReconcileEvent(3, 7); }, "reconcile FileSystem 3 7 "},
        {"updates", [](EventSender &s) { return s.fireGettingUpdatesEvent(5, 40); }, "updates FileSystem 5 40 "},
    };
}

} // namespace

TEST(EventSender, ForwardsEveryEventWithItsSourceName)
{
    auto manager = std::make_shared<RecordingNotificationManager>();
    EventSender sender("FileSystem", manager);
    for (const Row &row : allOperations()) {
        // Without this the second row would find the first row's line still there and fail.
        manager->calls.clear();
        EXPECT_TRUE(row.fire(sender)) << row.name;
        // Comparing the whole vector also fails a send that reaches the manager twice or through a
        // second method.
        EXPECT_EQ(manager->calls, std::vector<std::string>{row.expected}) << row.name;
    }
}

TEST(EventSender, WithoutManagerDropsEverything)
{
    EventSender sender("FileSystem", nullptr);
    for (const Row &row : allOperations())
        EXPECT_FALSE(row.fire(sender)) << row.name;
}
