/*
 * Sends progress, item, exclusion, transport and history reports through a
 * QSyncProcessNotificationManager into a real QNotificationChannel and compares what arrives at
 * the listener. The reports are posted from a refresh thread, so a message passes from there to
 * the channel and over the socket into m_received, which fills later than the post; the tests
 * therefore wait before they compare. Each test starts the listener first, then builds the
 * channel, then the manager on top of it. A table of calls fixes the exact texts, a second test
 * lets several threads report at once, and a third checks how a very long list of changes is
 * split.
 */
#include "core/sync/QSyncProcessNotificationManager.h"

#include "common/event/EventSender.h"
#include "core/sync/ChannelTestSupport.h"
#include "core/sync/QNotificationChannel.h"

#include "support/LogCapture.h"
#include "support/WaitFor.h"

#include "core/notifications/DataHandlerThread.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

#include <functional>
#include <memory>

using Corvane::ExcludedItemInfo;
using Corvane::QSyncProcessNotificationManager;

namespace {

// One row of the table below: a call on the manager and the exact text it must put on the socket.
// A row with an empty frame shows up as a failure if it does send something, because the surplus
// message shifts all later frames against the expected list.
struct Call
{
    const char *what;
    // Takes the manager as a parameter because the table is filled before the manager exists.
    std::function<void(QSyncProcessNotificationManager &)> post;
    // Empty when nothing may be written.
    std::string frame;
};

// Takes the reason as a plain number, so that a row can also pass a value the manager has no word
// for: reason 9 with activity 5 must give empty strings for excludedReason and activityType, while
// the message itself is still sent.
ExcludedItemInfo excluded(const std::string &name, const std::string &id, int reason, int32_t activity, bool folder)
{
    ExcludedItemInfo info;
    info.itemName = name;
    info.itemId = id;
    info.reason = static_cast<Corvane::ExcludedItemReasonType>(reason);
    info.activityType = activity;
    info.isFolder = folder;
    return info;
}

// Adds nothing to ChannelTest except a suite name of its own; the listener and the received frames
// come from the base.
class NotificationManagerTest : public ChannelTest
{
};

} // namespace

// The reader in the tray parses exactly these texts, so they are compared byte for byte. Every
// call goes from a refresh thread through the real channel and socket.
TEST_F(NotificationManagerTest, EveryProgressCallIsOneMessageOfItsCategory)
{
    using M = QSyncProcessNotificationManager;
    // The lambdas marked [&] hold a reference to this string, so it has to live until the last row
    // has been posted.
    const std::string fs = "FileSystem";
    // The order of the rows matters, because the manager remembers totals between calls. Events 36
    // and 67 send nothing but store 12 items and 6000000000 bytes, which the next event 48
    // reports; the earlier 48 had no totals yet and reports -1 for both. Events 37 and 68 do the
    // same for receiving, so 50 reports 3 and 4096. The size of 6000000000 does not fit in 32
    // bits, so a narrowing anywhere on the way would change the text. Sizes are numbers in a
    // source status but strings in a transport status.
    const Call calls[] = {
        {"refresh status", [](M &m) { m.postSyncProcessNotification(17); },
         R"({"x-body":{"status":17},"x-category":"SYNC_PROCESS_STATUS"})"},
        {"changes", [](M &m) { m.postSyncProcessSourceChangesNotification({"/r/a.txt", "/r/ü \"q\".txt"}); },
         R"({"x-body":{"changes":["/r/a.txt","/r/ü \"q\".txt"]},"x-category":"SOURCE_CHANGES"})"},
        {"no changes", [](M &m) { m.postSyncProcessSourceChangesNotification({}); },
         R"({"x-body":{"changes":[]},"x-category":"SOURCE_CHANGES"})"},
        {"source start", [&](M &m) { m.postSyncProcessSourceStartNotification(fs); },
         R"({"x-body":{"name":"FileSystem","status":1,"totalItems":-1,"totalSize":-1},"x-category":"REFRESH_SOURCE_STATUS"})"},
        {"source end", [&](M &m) { m.postSyncProcessSourceEndNotification(fs); },
         R"({"x-body":{"name":"FileSystem","status":0,"totalItems":-1,"totalSize":-1},"x-category":"REFRESH_SOURCE_STATUS"})"},
        // Totals not announced yet.
        {"sending begins early", [&](M &m) { m.postSyncSourceNotification(fs, 0, 48); },
         R"({"x-body":{"name":"FileSystem","status":2,"totalItems":-1,"totalSize":-1},"x-category":"REFRESH_SOURCE_STATUS"})"},
        {"send items total", [&](M &m) { m.postSyncSourceNotification(fs, 12, 36); }, ""},
        {"send size total", [&](M &m) { m.postSyncSourceNotification(fs, 6000000000, 67); }, ""},
        {"receive items total", [&](M &m) { m.postSyncSourceNotification(fs, 3, 37); }, ""},
        {"receive size total", [&](M &m) { m.postSyncSourceNotification(fs, 4096, 68); }, ""},
        {"sending begins", [&](M &m) { m.postSyncSourceNotification(fs, 0, 48); },
         R"({"x-body":{"name":"FileSystem","status":2,"totalItems":12,"totalSize":6000000000},"x-category":"REFRESH_SOURCE_STATUS"})"},
        {"sending ends", [&](M &m) { m.postSyncSourceNotification(fs, 9, 49); },
         R"({"x-body":{"name":"FileSystem","status":3,"totalItems":-1,"totalSize":-1},"x-category":"REFRESH_SOURCE_STATUS"})"},
        {"receiving begins", [&](M &m) { m.postSyncSourceNotification(fs, 0, 50); },
         R"({"x-body":{"name":"FileSystem","status":4,"totalItems":3,"totalSize":4096},"x-category":"REFRESH_SOURCE_STATUS"})"},
        {"receiving ends", [&](M &m) { m.postSyncSourceNotification(fs, 0, 51); },
         R"({"x-body":{"name":"FileSystem","status":5,"totalItems":-1,"totalSize":-1},"x-category":"REFRESH_SOURCE_STATUS"})"},
        {"unknown source event", [&](M &m) { m.postSyncSourceNotification(fs, 1, 99); }, ""},
        {"reconcile", [&](M &m) { m.postSyncProcessSourceReconcileNotification(fs, 2, 7); },
         R"({"x-body":{"name":"FileSystem","status":6,"totalItems":2,"totalSize":7},"x-category":"REFRESH_SOURCE_STATUS"})"},
        {"getting updates", [&](M &m) { m.postSyncProcessSourceGettingUpdatesNotification(fs, 300, 1000); },
         R"({"x-body":{"name":"FileSystem","status":7,"totalItems":300,"totalSize":1000},"x-category":"REFRESH_SOURCE_STATUS"})"},
        {"local delete", [](M &m) { m.postSyncItemNotification("42", 53, "a.txt"); },
         R"({"x-body":{"ID":"42","activityType":"DEL","itemName":"a.txt"},"x-category":"SOURCE_ITEM_MODIFICATION"})"},
        {"remote delete", [](M &m) { m.postSyncItemNotification("43", 56, "b"); },
         R"({"x-body":{"ID":"43","activityType":"DEL","itemName":"b"},"x-category":"SOURCE_ITEM_MODIFICATION"})"},
        {"uploading", [](M &m) { m.postSyncItemNotification("g1", 80, "c"); },
         R"({"x-body":{"ID":"g1","activityType":"UPLOADING","itemName":"c"},"x-category":"SOURCE_ITEM_MODIFICATION"})"},
        {"uploaded", [](M &m) { m.postSyncItemNotification("g1", 81, "c"); },
         R"({"x-body":{"ID":"g1","activityType":"UPLOADED","itemName":"c"},"x-category":"SOURCE_ITEM_MODIFICATION"})"},
        {"downloading", [](M &m) { m.postSyncItemNotification("g2", 82, "d"); },
         R"({"x-body":{"ID":"g2","activityType":"DOWNLOADING","itemName":"d"},"x-category":"SOURCE_ITEM_MODIFICATION"})"},
        {"downloaded", [](M &m) { m.postSyncItemNotification("g2", 83, "d"); },
         R"({"x-body":{"ID":"g2","activityType":"DOWNLOADED","itemName":"d"},"x-category":"SOURCE_ITEM_MODIFICATION"})"},
        {"unknown item event", [](M &m) { m.postSyncItemNotification("g3", 54, "e"); }, ""},
        {"excluded", [](M &m) { m.postSyncItemExcludedNotification(excluded("ro.txt", "g4", 5, 2, false)); },
         R"({"x-body":{"ID":"g4","activityType":"DEL","excludedReason":"InvalidPermissions","isFolder":false,"itemName":"ro.txt"},"x-category":"SOURCE_ITEM_EXCLUDED"})"},
        {"excluded, name too long", [](M &m) { m.postSyncItemExcludedNotification(excluded("n", "g8", 10, 0, false)); },
         R"({"x-body":{"ID":"g8","activityType":"ADD","excludedReason":"NameTooLong","isFolder":false,"itemName":"n"},"x-category":"SOURCE_ITEM_EXCLUDED"})"},
        {"excluded, path too long", [](M &m) { m.postSyncItemExcludedNotification(excluded("d", "g11", 21, 0, true)); },
         R"({"x-body":{"ID":"g11","activityType":"ADD","excludedReason":"PathTooLong","isFolder":true,"itemName":"d"},"x-category":"SOURCE_ITEM_EXCLUDED"})"},
        {"excluded, invalid size", [](M &m) { m.postSyncItemExcludedNotification(excluded("s", "g9", 11, 0, false)); },
         R"({"x-body":{"ID":"g9","activityType":"ADD","excludedReason":"InvalidSize","isFolder":false,"itemName":"s"},"x-category":"SOURCE_ITEM_EXCLUDED"})"},
        {"excluded, link in place", [](M &m) { m.postSyncItemExcludedNotification(excluded("l", "g10", 12, 1, true)); },
         R"({"x-body":{"ID":"g10","activityType":"MOD","excludedReason":"LinkInPlace","isFolder":true,"itemName":"l"},"x-category":"SOURCE_ITEM_EXCLUDED"})"},
        {"excluded, unreadable", [](M &m) { m.postSyncItemExcludedNotification(excluded("u", "g13", 13, 0, false)); },
         R"({"x-body":{"ID":"g13","activityType":"ADD","excludedReason":"Unreadable","isFolder":false,"itemName":"u"},"x-category":"SOURCE_ITEM_EXCLUDED"})"},
        {"excluded, still being written",
         [](M &m) { m.postSyncItemExcludedNotification(excluded("w", "g12", 22, 0, false)); },
         R"({"x-body":{"ID":"g12","activityType":"ADD","excludedReason":"StillBeingWritten","isFolder":false,"itemName":"w"},"x-category":"SOURCE_ITEM_EXCLUDED"})"},
        {"excluded, unknown values", [](M &m) { m.postSyncItemExcludedNotification(excluded("x", "g5", 9, 5, true)); },
         R"({"x-body":{"ID":"g5","activityType":"","excludedReason":"","isFolder":true,"itemName":"x"},"x-category":"SOURCE_ITEM_EXCLUDED"})"},
        {"send begins", [](M &m) { m.postTransportInfo(5000, 17, "g6", "f"); },
         R"({"x-body":{"activityType":"SEND_DATA_BEGIN","item":"g6","itemName":"f","size":"5000"},"x-category":"TRANSPORT_STATUS"})"},
        {"other transport event", [](M &m) { m.postTransportInfo(1, 18, "g6", "f"); },
         R"({"x-body":{"item":"g6","itemName":"f","size":"1"},"x-category":"TRANSPORT_STATUS"})"},
        {"receive begins", [](M &m) { m.postTransportInfo(6000000000, 19, "g7", "h"); },
         R"({"x-body":{"activityType":"RECEIVE_DATA_BEGIN","item":"g7","itemName":"h","size":"6000000000"},"x-category":"TRANSPORT_STATUS"})"},
        {"received", [](M &m) { m.postTransportInfo(2048, 20, "g7", "h"); },
         R"({"x-body":{"activityType":"DATA_RECEIVED","item":"g7","itemName":"h","size":"2048"},"x-category":"TRANSPORT_STATUS"})"},
        {"another transport event", [](M &m) { m.postTransportInfo(2, 21, "g7", "h"); },
         R"({"x-body":{"item":"g7","itemName":"h","size":"2"},"x-category":"TRANSPORT_STATUS"})"},
        {"sent", [](M &m) { m.postTransportInfo(4096, 22, "g6", "f"); },
         R"({"x-body":{"activityType":"DATA_SENT","item":"g6","itemName":"f","size":"4096"},"x-category":"TRANSPORT_STATUS"})"},
    };

    // Listening has to begin before the channel is built: a channel that finds no listener drops
    // messages until a later attempt connects, and the frame count would then fall short.
    ASSERT_TRUE(m_listener->start());
    Corvane::QNotificationChannel channel(serviceName);
    QSyncProcessNotificationManager manager(channel);
    // The lone opening brace in the path is deliberate input for the reader, which must not count
    // braces inside a string when it looks for the end of an object.
    Corvane::HistoryEvent history("g8", "/r/a{b.txt", Corvane::HistoryEvent::FileConflict);
    history.setTimestamp(4102444800);
    history.setIsFolder();
    // Has to exist before the posts, since the two errors checked at the end are logged while the
    // rows run.
    LogCapture log;

    std::vector<std::string> expected;
    // The expected list grows in the same loop that posts, so both have the same order, and rows
    // that send nothing leave no gap in it.
    EXPECT_TRUE(runOnRefreshThread([&] {
        for (const Call &call : calls) {
            call.post(manager);
            if (!call.frame.empty())
                expected.push_back(call.frame);
        }
        // Posted after the whole table, which makes it the last frame but one; the check of the
        // path further down relies on that place.
        manager.postHistoryEvent(history);
        // An invalid event has no text and sends nothing.
        manager.postHistoryEvent(Corvane::HistoryEvent());
        // The pipeline's sender in front of the manager.
        EventSender sender("FileSystem", std::shared_ptr<QSyncProcessNotificationManager>(&manager, [](auto *) {}));
        // The shared_ptr handed to the sender has a deleter that does nothing, because the manager
        // lives on the stack and must not be deleted when the sender lets go of it. The event
        // names no item, so the expected text has an empty ID and itemName, yet still says ADD and
        // isFolder true.
        sender.fireSharedFolderMoveEvent();
    }));
    // Taken from the event itself, so this compares the frame with serialize() and shows that the
    // manager passes the text on unchanged; it does not fix the wording of a history message.
    expected.push_back(history.serialize());
    expected.push_back(
        R"({"x-body":{"ID":"","activityType":"ADD","excludedReason":"MovedSharedFolder","isFolder":true,"itemName":""},"x-category":"SOURCE_ITEM_EXCLUDED"})");

    // Too few messages make this wait fail; a surplus or misplaced one before the end is caught by
    // the comparison that follows.
    EXPECT_TRUE(waitForFrames(expected.size()));
    const std::vector<std::string> frames = m_received.allFrames();
    EXPECT_EQ(frames, expected);
    // Each frame is one whole object for the reader.
    EXPECT_EQ(m_received.allObjects(), expected);
    // Reads the path back from the received text, so the brace must survive both writing and
    // parsing. With fewer than two frames the index wraps round to a huge number, and at() throws
    // instead of reading outside the vector.
    EXPECT_EQ(Corvane::HistoryEvent(frames.at(frames.size() - 2)).getPath(), "/r/a{b.txt");

    // The two rows with unknown event numbers send nothing, but they must not pass silently: the
    // log names the method and the number.
    EXPECT_TRUE(log.contains(el::Level::Error,
                             "postSyncSourceNotification: Unknown type for sync source notification: 99"));
    EXPECT_TRUE(log.contains(el::Level::Error, "postSyncItemNotification: Unknown type for sync item notification: 54"));
}

// The reconcile reports from two checksum threads at once while the refresh thread reports too.
TEST_F(NotificationManagerTest, ProducersOnSeveralThreadsEachGetTheirMessagesThrough)
{
    ASSERT_TRUE(m_listener->start());
    Corvane::QNotificationChannel channel(serviceName);
    QSyncProcessNotificationManager manager(channel);
    const int perThread = 300;
    EXPECT_TRUE(runOnRefreshThread([&] {
        std::vector<std::thread> checksums;
        // The loop variable is captured by value, as it changes and then goes away while the
        // threads still run; everything else is shared by reference.
        for (int thread = 0; thread < 2; ++thread)
            checksums.emplace_back([&, thread] {
                for (int i = 0; i < perThread; ++i)
                    manager.postSyncProcessSourceReconcileNotification("FileSystem", thread, i);
            });
        // Runs on the refresh thread itself while both checksum threads are posting, so three
        // producers use the one manager at the same time.
        for (int i = 0; i < perThread; ++i)
            manager.postTransportInfo(i, 22, "g", "n");
        // Joining comes before the vector is destroyed, since destroying a thread that is still
        // joinable ends the process.
        for (std::thread &checksum : checksums)
            checksum.join();
    }));
    // Three producers with 300 messages each make 900 frames. Their order across threads is not
    // fixed, so only the number of frames and of whole objects is checked; two messages mixed into
    // each other would lower the second count.
    EXPECT_TRUE(waitForFrames(3 * perThread));
    // Whole messages only: every frame is one balanced object.
    EXPECT_EQ(m_received.allObjects().size(), size_t(3 * perThread));
}

// The changed files of a large refresh go in parts, each far below what the tray reads as one
// message, all of them in order.
TEST_F(NotificationManagerTest, ManyChangesGoInPartsBelowTheReadersLimit)
{
    ASSERT_TRUE(m_listener->start());
    Corvane::QNotificationChannel channel(serviceName);
    QSyncProcessNotificationManager manager(channel);
    // Each path has 98 to 102 bytes (13 for the folder, 80 for the filler, 1 to 5 digits, 4 for
    // the ending), so the list comes to about 2 MB. The running number makes each path unique,
    // which lets the final comparison notice a lost, doubled or swapped one.
    std::vector<std::string> changes;
    for (int i = 0; i < 20000; ++i)
        changes.push_back("/root/folder/" + std::string(80, 'n') + std::to_string(i) + ".txt");
    EXPECT_TRUE(runOnRefreshThread([&] { manager.postSyncProcessSourceChangesNotification(changes); }));
    // Joins the changes of all frames received so far, in the order of arrival. It parses them
    // anew at each call because more frames may have come in. A frame that is not valid JSON gives
    // an empty object and adds no path, so the total stays short.
    const auto announced = [&] {
        std::vector<std::string> paths;
        for (const std::string &frame : m_received.allFrames()) {
            const QJsonObject body =
                QJsonDocument::fromJson(QByteArray::fromStdString(frame)).object()["x-body"].toObject();
            for (const QJsonValue &path : body["changes"].toArray())
                paths.push_back(path.toString().toStdString());
        }
        return paths;
    };
    // How many parts the manager makes is not fixed here, so the wait counts paths and not frames.
    // More paths than expected also end the wait; the equality at the end rejects them.
    EXPECT_TRUE(waitFor([&] { return announced().size() >= changes.size(); }));
    // Half the reader's limit is the bound, so a part that only just fits would already fail.
    for (const std::string &frame : m_received.allFrames())
        EXPECT_LE(frame.size(), size_t(DataHandlerThread::kMaxMessageSize) / 2);
    // Without this a single large message under the bound would pass, and the joining of parts
    // would go untested.
    EXPECT_GT(m_received.allFrames().size(), 1u);
    EXPECT_EQ(announced(), changes);
}
