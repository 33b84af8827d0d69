// Engine message streams, as the engine writes them on its progress socket, replayed through the
// tray's real listener and message handler into the notify controller; a recording tray shows
// what the user would see at the end.
#include "app/common/LocalSocketFolderLinux.h"
#include "app/common/StaticBrand.h"
#include "common/client/ClientConfig.h"
#include "components/notifycontroller/NotifyController.h"
#include "components/notifycontroller/SyncEngineJsonMessageHandler.h"
#include "components/utils/DateTimeFormatter.h"
#include "core/notifications/QLocalServerNotificationsListener.h"
#include "core/sync/QSyncProcessNotificationManager.h"
#include "support/EngineMessageWiring.h"
#include "support/QtPrinters.h"
#include "support/RecordingTray.h"
#include "support/WaitFor.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalSocket>
#include <QTemporaryDir>

namespace {

// Compared as a whole with one entry of the tray's balloon list, the leading number included.
const QString conflictBalloon =
    "9 A conflict on plan.txt has been detected: your version was kept as plan (conflict 2026-12-12 10.00.00).txt in "
    "your Test App folder, and plan.txt now holds the version from the server.";

// One stream file and what the tray must show after it. The lists are compared in full and in
// order, so an extra balloon or a different order of recent items fails too.
struct ReplayCase
{
    const char *stream;
    TrayNotifyableInterface::TrayState state;
    QStringList balloons;
    QStringList recent;
    bool firstSyncCompleted;
    const char *statusText = nullptr; // the status line and the tool tip; nullptr: the last-update text
};

// Sets up what a replay needs: a private folder for the socket, a saved configuration for one user
// with a known last sync time, and a brand. Each test makes its own tray and controller on top and
// feeds them through replay().
class EngineStreamReplayTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_sockets.isValid());
        // Set before any listener is made, so that its socket lies in the temporary folder.
        LocalSocketFolderLinux::setFolder(m_sockets.path().toStdString());
        m_config = ClientConfig::getInstance("Corvane Test/EngineStreamReplay", "sapi");
        ASSERT_NE(m_config, nullptr);
        ASSERT_TRUE(m_config->setUpUser("alice"));
        m_config->setRootFolderPath("/home/alice/Test App");
        // Two minutes ago, but never yesterday: the text checked is "Today at".
        const QDateTime now = QDateTime::currentDateTime();
        // The later of two minutes ago and today's midnight. At 10:00:00 that is 09:58:00; at
        // 00:01:00 two minutes ago would be 23:59:00 of the day before, so 00:00:00 is taken.
        m_lastSync = std::max(now.addSecs(-120), QDateTime(now.date(), QTime(0, 0))).toSecsSinceEpoch();
        m_config->setLastFsSyncTime(m_lastSync);
        ASSERT_TRUE(m_config->save());
        StaticBrand::Values values;
        values.appName = "Test App";
        m_brand = std::make_unique<StaticBrand>(values);
    }
    void TearDown() override
    {
        // The fixture owns the instance. TearDown() also runs after a failed SetUp(), when the
        // pointer may still be null, and deleting null does nothing.
        delete m_config;
        // The folder setting is shared by the whole process and would otherwise point to a deleted
        // directory.
        LocalSocketFolderLinux::setFolder({});
    }

    // Wires the listener as the application controller does and plays the stream to it in two
    // writes that split a message.
    void replay(const QString &stream, RecordingTray &tray, NotifyController &controller)
    {
        auto handler = std::make_unique<SyncEngineJsonMessageHandler>();
        // Has to come before the handler is moved into the listener, as the local pointer is empty
        // afterwards. The connections stay valid, since only the ownership moves and not the
        // object.
        connectEngineMessages(*handler, controller);
        QLocalServerNotificationsListener listener("TestAppSync", std::move(handler));
        ASSERT_TRUE(listener.start());

        QFile file(QStringLiteral(SYNC_TEST_FIXTURES "/enginestreams/") + stream);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << stream.toStdString();
        QByteArray bytes;
        int messages = 0;
        for (const QByteArray &line : file.readAll().split('\n')) {
            // The newline at the end of the file leaves an empty last piece, which is no message.
            if (line.trimmed().isEmpty())
                continue;
            // The files hold one message per line, while on the socket a zero byte ends each
            // message.
            bytes += line + '\0';
            ++messages;
        }
        QLocalSocket socket;
        socket.connectToServer(QString::fromStdString(listener.getSocketPath()));
        ASSERT_TRUE(socket.waitForConnected(5000));
        // For 1001 bytes the cut is at 503, leaving 498 for the second write. The stream must be
        // longer than 6 bytes, or the second part is empty.
        const int cut = bytes.size() / 2 + 3;
        socket.write(bytes.left(cut));
        // Pushes the first part out before the second is queued, so that they are not joined into
        // a single write.
        ASSERT_TRUE(socket.waitForBytesWritten(5000));
        socket.write(bytes.mid(cut));
        ASSERT_TRUE(socket.waitForBytesWritten(5000));
        // Every stream ends with the refresh's end, which stops the running indicator.
        ASSERT_TRUE(waitFor([&] { return !tray.running && tray.calls.filter("stopSync").size() == 1; }, 10000))
            << tray.calls.join(", ").toStdString();
        // The listener is local to this function and ends with it, so the caller checks a tray
        // that gets no further messages from the socket.
        socket.disconnectFromServer();
    }

    QTemporaryDir m_sockets;
    // Owned, and deleted in TearDown().
    ClientConfig *m_config = nullptr;
    // Kept so that a test can build the same last-update text that the tray is expected to show.
    int64_t m_lastSync = 0;
    std::unique_ptr<StaticBrand> m_brand;
};

} // namespace

TEST_F(EngineStreamReplayTest, RecordedStreamsEndWithTheTraysStateTextsAndBalloons)
{
    // The quota stream gives two balloons, but its status line keeps the text of the first. The
    // excluded stream ends in a warning too, yet names no status text, so the last-update line is
    // expected there.
    const ReplayCase cases[] = {
        {"first-sync.jsonl", TrayNotifyableInterface::Online, {}, {"1003", "1002", "1001"}, true},
        {"downloads.jsonl",
         TrayNotifyableInterface::Online,
         {"0 2 new items have been added to your Test App folder"},
         {"2003", "2002", "2001"},
         false},
        {"conflict.jsonl", TrayNotifyableInterface::Online, {conflictBalloon}, {"3002", "3001"}, false},
        {"quota-exceeded.jsonl",
         TrayNotifyableInterface::Warning,
         {"4 Insufficient online storage, please upgrade your account to add more space",
          "4 The operation could not be completed. You have reached the maximum level of allowed subfolders."},
         {},
         false,
         "Insufficient online storage, please upgrade your account to add more space"},
        {"excluded.jsonl",
         TrayNotifyableInterface::Warning,
         // Four items left out at once: one balloon for them.
         {"6 4 items not synced"},
         {},
         false},
    };
    const QString lastUpdate = DateTimeFormatter().getLastUpdateTime(QDateTime::fromSecsSinceEpoch(m_lastSync));
    // Checks the fixture's time first: a text for yesterday would make the comparisons below mean
    // something else.
    ASSERT_TRUE(lastUpdate.startsWith("Last Update: Today at "));
    for (const ReplayCase &c : cases) {
        SCOPED_TRACE(c.stream);
        // Tray and controller are new for each stream, while the configuration is shared by all of
        // them.
        RecordingTray tray;
        std::unique_ptr<NotifyController> controller =
            NotifyControllerUtils::getNotifyController(&tray, m_brand.get(), m_config);
        controller->setupUser();
        controller->setupHistoryStore();
        // The store is opened, closed and opened again before the stream, so the recent list is
        // filled through a reopened store.
        controller->closeHistoryStore();
        controller->setupHistoryStore();
        replay(c.stream, tray, *controller);
        EXPECT_EQ(tray.state, c.state);
        // With no text of its own, a stream must leave the last-update line, for instance "Last
        // Update: Today at" and the time.
        const QString status = c.statusText ? QString(c.statusText) : lastUpdate;
        EXPECT_EQ(tray.statusText, status);
        // The tool tip is the application's name and, on a second line, the same text as the
        // status line.
        EXPECT_EQ(tray.toolTip, "Test App\n" + status);
        EXPECT_EQ(tray.balloons, c.balloons);
        EXPECT_EQ(tray.recent, c.recent);
        // Each transfer shown during the stream must be gone again at its end.
        EXPECT_TRUE(tray.transfers.isEmpty());
        // Compared both ways: the call must come for the first sync and must be missing for every
        // other stream.
        EXPECT_EQ(tray.calls.contains("firstSyncCompleted"), c.firstSyncCompleted);
        // Closed before its file is removed, so that the store is not still open on the file when
        // it goes.
        controller->closeHistoryStore();
        // The next stream starts from an empty recent list.
        QFile::remove(QString::fromStdString(m_config->getCacheFolder()) + "/history.ini");
    }
}

TEST_F(EngineStreamReplayTest, TheQuotaLineAfterARefresh)
{
    RecordingTray tray;
    std::unique_ptr<NotifyController> controller =
        NotifyControllerUtils::getNotifyController(&tray, m_brand.get(), m_config);
    controller->setupUser();
    controller->setupHistoryStore();
    // The refresh has to be over first, as the figures set below stand for what is stored after
    // it.
    replay("downloads.jsonl", tray, *controller);
    // What the quota request saved after the refresh.
    m_config->setUserUsedSpace(123456789);
    m_config->setGroupUsedSpace(246913578);
    m_config->setQuota(5368709120);
    m_config->setIsUnlimitedQuota(false);
    // Setting the figures does not by itself pass them to the tray in this test; the controller is
    // asked to read them again.
    controller->updateQuota();
    // Sizes are counted in steps of 1024: 123456789 / 1048576 is 117.74, shown as 117.7 MB, and
    // 5368709120 is exactly 5 times 1024 to the third power, shown as 5 GB.
    EXPECT_EQ(tray.quota, "117.7 MB of 5 GB used|50|5|0");
}

// Each message of the streams is what the engine's own writer makes of its fields.
TEST_F(EngineStreamReplayTest, StreamsAreInTheEnginesOwnFormat)
{
    using Writer = Corvane::QSyncProcessNotificationManager;
    // Leads from the name in a message back to the number the writer takes. A name that is not
    // listed gives 0.
    const QMap<QString, int> transportTypes{
        {"SEND_DATA_BEGIN", 17}, {"RECEIVE_DATA_BEGIN", 19}, {"DATA_RECEIVED", 20}, {"DATA_SENT", 22}};
    const QMap<QString, Corvane::ExcludedItemReasonType> reasons{{"InvalidChar", Corvane::InvalidChar},
                                                                 {"InvalidPermissions", Corvane::InvalidPermissions},
                                                                 {"MovedSharedFolder", Corvane::MovedSharedFolder},
                                                                 {"InvalidCharPath", Corvane::InvalidCharPath}};
    // The position in the list is the number given to the writer: ADD is 0, MOD 1 and DEL 2, and
    // an unknown name gives -1.
    const QStringList activities{"ADD", "MOD", "DEL"};
    const QStringList streams = QDir(QStringLiteral(SYNC_TEST_FIXTURES "/enginestreams")).entryList({"*.jsonl"});
    // Without this an empty or wrong folder would pass, because the loop would have nothing to
    // compare. A stream added to the folder needs the number raised.
    ASSERT_EQ(streams.size(), 5);
    for (const QString &stream : streams) {
        QFile file(QStringLiteral(SYNC_TEST_FIXTURES "/enginestreams/") + stream);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        for (const QByteArray &line : file.readAll().split('\n')) {
            if (line.isEmpty())
                continue;
            SCOPED_TRACE(line.toStdString());
            const QJsonObject message = QJsonDocument::fromJson(line).object();
            const QString category = message.value("x-category").toString();
            const QJsonObject body = message.value("x-body").toObject();
            // A missing key, or a value that is not a string, gives an empty string and so shows
            // up as a difference in the final comparison.
            const auto text = [&](const char *key) { return body.value(key).toString().toStdString(); };
            // Stays empty when the line is not valid JSON or its category has no branch below, so
            // such a line fails the comparison instead of being passed over.
            std::string written;
            if (category == "SYNC_PROCESS_STATUS") {
                written = Writer::formatPipeMessage(category, {{"status", body.value("status").toInt()}});
            } else if (category == "REFRESH_SOURCE_STATUS") {
                // The totals are JSON numbers and are read as doubles, which hold whole numbers
                // exactly up to 2 to the power of 53; reading them as int would not do for large
                // sizes.
                written = Writer::formatSyncSourceProcessStatus(text("name"), body.value("status").toInt(),
                                                                qint64(body.value("totalItems").toDouble()),
                                                                qint64(body.value("totalSize").toDouble()));
            } else if (category == "SOURCE_CHANGES") {
                std::vector<std::string> changes;
                // The order is kept, because the rebuilt text must list the changes as the line
                // does.
                for (const QJsonValue &change : body.value("changes").toArray())
                    changes.push_back(change.toString().toStdString());
                written = Writer::formatSourceChangesStatus(changes);
            } else if (category == "SOURCE_ITEM_MODIFICATION") {
                written = Writer::formatSyncSourceItemModification(text("ID"), text("itemName"),
                                                                   body.value("activityType").toString());
            } else if (category == "TRANSPORT_STATUS") {
                // Unlike the totals above, the size is written as a string here, so it is read as
                // text and then converted.
                written = Writer::formatTransportInfo(body.value("size").toString().toLongLong(),
                                                      transportTypes.value(body.value("activityType").toString()),
                                                      text("item"), text("itemName"));
            } else if (category == "SOURCE_ITEM_EXCLUDED") {
                Corvane::ExcludedItemInfo info;
                info.itemName = text("itemName");
                info.itemId = text("ID");
                info.reason = reasons.value(body.value("excludedReason").toString());
                info.activityType = activities.indexOf(body.value("activityType").toString());
                info.isFolder = body.value("isFolder").toBool();
                written = Writer::formatExcludedItemInfo(info);
            } else if (category == "HISTORY") {
                // There are no single fields to pass on here: the line is parsed into an event and
                // written out again, and must come back the same.
                written = Corvane::HistoryEvent(line.toStdString()).serialize();
            }
            // Compared as text and not as parsed JSON, so the order of keys, the spacing and the
            // escapes must match as well.
            EXPECT_EQ(written, line.toStdString());
        }
    }
}
