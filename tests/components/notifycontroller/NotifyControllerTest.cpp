/*
 * Plays the engine's part against a notify controller: it feeds it status numbers, history events
 * and JSON bodies, then compares what a recording tray was told with the expected texts. The
 * fixture saves a config for one user and builds the controller on it. A test then usually opens a
 * refresh with status 0, sends its events and closes with another status, because the balloons for
 * new and left-out items wait for that end. Building a second controller on the same config acts
 * as a restart: what is kept in the cache folder carries over, while the tray starts empty.
 */
#include "app/common/StaticBrand.h"
#include "common/client/ClientConfig.h"
#include "components/notifycontroller/NotifyController.h"
#include "components/utils/DateTimeFormatter.h"
#include "core/historyStore/HistoryStore.h"
#include "common/event/ItemsLeftOutFile.h"
#include "support/LogCapture.h"
#include "support/QtPrinters.h"
#include "support/RecordingTray.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QDateTime>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QSettings>
#include <QTranslator>

using Corvane::HistoryEvent;
using Corvane::SyncStatusEvent;
using State = TrayNotifyableInterface::TrayState;

namespace {

// Only the two values the tests depend on are set. The app name heads the tool tips, and the
// switch decides whether a generic failure shows as a warning with a balloon.
StaticBrand::Values brandValues(bool genericErrorShown = true)
{
    StaticBrand::Values values;
    values.appName = "Test App";
    values.genericErrorShown = genericErrorShown;
    return values;
}

// Operation and result are plain numbers cast without a check, so the tables can hold the values
// as they arrive. The guid is what ties several events to one entry of the recent list.
HistoryEvent fileEvent(const std::string &guid, const std::string &path, int operation, int result)
{
    HistoryEvent event(guid, path, static_cast<HistoryEvent::Operation>(operation));
    event.setResult(static_cast<HistoryEvent::Result>(result));
    return event;
}

// The body for a single item. The controller takes this form, a part of a set and the end of a set
// through the same method, sourceItemExcluded, and tells them apart by their keys.
QJsonObject excluded(const QString &name, const QString &id, const QString &reason, const QString &activity,
                     bool folder = false)
{
    return {{"itemName", name}, {"ID", id}, {"excludedReason", reason}, {"activityType", activity}, {"isFolder", folder}};
}

// A part of the set of items left out as the engine sends it, each item "id name reason".
QJsonObject setPart(const QStringList &items)
{
    QJsonArray array;
    for (const QString &item : items) {
        // Splitting at spaces means that no id, name or reason given here may hold one. The order
        // differs from that of excluded(): "1 a:b InvalidChar" gives the id first, so the fields
        // are passed as 1, 0, 2.
        const QStringList fields = item.split(' ');
        array.append(excluded(fields[1], fields[0], fields[2], "ADD"));
    }
    return {{"items", array}};
}

// Closes a set. The count says how many items the parts should add up to, and the digest
// identifies the set. With unchanged true no parts come before it, because the engine takes the
// tray to hold that set already.
QJsonObject setEnd(int count, const QString &digest, bool unchanged)
{
    return {{"count", count}, {"digest", digest}, {"unchanged", unchanged}};
}

// Owns everything the controller points to: config, brand and tray. Each of them has to stay alive
// until the controller is gone, which is why the controller is reset first wherever one of them is
// replaced or deleted.
class NotifyControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_config = ClientConfig::getInstance("Corvane Test/NotifyController", "sapi");
        ASSERT_NE(m_config, nullptr);
        ASSERT_TRUE(m_config->setUpUser("alice"));
        m_config->setRootFolderPath("/home/alice/Test App");
        // A server on this computer: offline, it is the server that does not answer.
        m_config->setSyncURL("http://127.0.0.1:9");
        // A minute ago rather than now, so that a last-update text built from this value can be
        // told from one built from the current time whenever the minute shown differs.
        m_lastSync = QDateTime::currentSecsSinceEpoch() - 60;
        m_config->setLastFsSyncTime(m_lastSync);
        // The last-update text is read from the saved config, so the time has to be on disk before
        // a controller is asked for it.
        ASSERT_TRUE(m_config->save());
        makeController(true);
    }
    void TearDown() override
    {
        // The controller was given m_config as a raw pointer, so it has to go before the config is
        // deleted.
        m_controller.reset();
        delete m_config;
    }
    // Gives the test a controller with no memory of earlier balloons, and a tray that has recorded
    // nothing. The config is not rebuilt, so its values and the files in its cache folder reach
    // the new controller.
    void makeController(bool genericErrorShown)
    {
        // The old controller points to the brand and the tray replaced below, so it is destroyed
        // before either changes.
        m_controller.reset();
        m_brand = std::make_unique<StaticBrand>(brandValues(genericErrorShown));
        // Assigned in place: the tray's address stays the same, and only its recordings are
        // emptied.
        m_tray = RecordingTray();
        m_controller = NotifyControllerUtils::getNotifyController(&m_tray, m_brand.get(), m_config);
        m_controller->setupUser();
        // This hands the stored history to the tray, so it comes after the user is set up and
        // after the tray was emptied.
        m_controller->setupHistoryStore();
    }
    // Runs the saved time through the formatter instead of spelling out the text, so the
    // expectation follows the clock. A test that relies on it should also check once that the
    // result is not empty.
    QString lastUpdate() const
    {
        return DateTimeFormatter().getLastUpdateTime(QDateTime::fromSecsSinceEpoch(m_lastSync));
    }
    // 0 opens a refresh. Other numbers close it or mark a stage within it, as the tables below
    // list them.
    void status(int value) { m_controller->processSyncStatus(static_cast<SyncStatusEvent::Status>(value)); }
    void history(const HistoryEvent &event) { m_controller->historyEventReceived(event); }

    ClientConfig *m_config = nullptr;
    int64_t m_lastSync = 0;
    std::unique_ptr<StaticBrand> m_brand;
    RecordingTray m_tray;
    std::unique_ptr<NotifyController> m_controller;
};

} // namespace

// One way for a refresh to end. Balloons are written as the recording tray keeps them: a number, a
// space, then the text.
struct StatusCase
{
    int status;
    State state;
    const char *statusText; // the status line and the tool tip; nullptr: the last-update text
    QStringList balloons;
};

TEST_F(NotifyControllerTest, EveryRefreshStatusEndsWithItsStateTextsAndBalloons)
{
    const QString generic = "3 Update failed. Try again later.";
    const char *failed = "Update failed. Try again later.";
    // 10, 15 and 17 are left out because they do not end a refresh; StatusesThatDoNotEndARefresh
    // covers them.
    const StatusCase cases[] = {
        {1, State::Online, nullptr, {}},
        {2, State::Warning, failed, {generic}},
        {3, State::Warning, failed, {generic}},
        {4, State::Warning, failed, {generic}},
        {5, State::Warning, "Insufficient online storage, please upgrade your account to add more space",
         {"4 Insufficient online storage, please upgrade your account to add more space"}},
        {6, State::Warning, "Insufficient computer storage, please remove items to free up space",
         {"5 Insufficient computer storage, please remove items to free up space"}},
        {7, State::Warning, "Authentication failed, check your username and password",
         {"2 Authentication failed, check your username and password"}},
        {8, State::Warning, failed, {generic}},
        {9, State::Offline, "Offline. The server cannot be reached.", {}},
        {11, State::Online, "Last Update: Canceled", {}},
        {12, State::Online, nullptr, {}},
        {13, State::GracePeriod, "Expired account, content sync is not available",
         {"3 This account is going to be disabled! Please renew your subscription or contact your admin."}},
        {14, State::Warning, failed, {generic}},
        {16, State::Online, nullptr, {}},
        {18, State::Online, nullptr, {}},
        {19, State::Warning,
         "An unexpected issue occurred. Please download the latest version and make sure you uninstall the current "
         "one before reinstalling.",
         {"3 An unexpected issue occurred. Please download the latest version and make sure you uninstall the "
          "current one before reinstalling."}},
        {20, State::Online, nullptr, {}},
        {25, State::Warning, failed, {generic}},
    };
    for (const StatusCase &c : cases) {
        SCOPED_TRACE(c.status);
        // A failure message that repeats shows its balloon only once. With one controller for the
        // whole table, status 3 would show nothing after status 2, since both carry the generic
        // text.
        makeController(true);
        status(0);
        EXPECT_EQ(m_tray.state, State::Syncing);
        EXPECT_EQ(m_tray.statusText, "Receiving updates...");
        EXPECT_EQ(m_tray.toolTip, "Test App\nReceiving updates...");
        QStringList ended;
        // Connected after status 0, so only the end is counted. The lambda refers to a list that
        // lives for one row, and the next row replaces the controller before it sends another
        // status.
        QObject::connect(m_controller.get(), &NotifyController::syncEnded, [&] { ended << "syncEnded"; });
        status(c.status);
        EXPECT_EQ(m_tray.state, c.state);
        EXPECT_FALSE(m_tray.running);
        EXPECT_EQ(m_tray.statusText, c.statusText ? QString(c.statusText) : lastUpdate());
        EXPECT_EQ(m_tray.toolTip, "Test App\n" + (c.statusText ? QString(c.statusText) : lastUpdate()));
        EXPECT_EQ(m_tray.balloons, c.balloons);
        EXPECT_EQ(ended.size(), 1);
    }
    // Guards the rows that compare with lastUpdate(): if the helper gave an empty text, an empty
    // status line would match it and those rows would prove nothing.
    ASSERT_TRUE(lastUpdate().startsWith("Last Update: Today at "));
}

// A sequence of refreshes on one controller, with the number of balloons expected over the whole
// sequence, not for each end.
struct LastingFailureCase
{
    const char *name;
    QList<int> ends; // refresh statuses in turn; -1: logged out and in again; -2: the next one asked for by the user
    int balloons;
};

// The automatic retries of a failure that lasts end the same way: its balloon shows once, while
// the icon and the status line say it at every end. Another failure is told, and so is the same
// one after a success, a cancel or another login. A refresh the user asked for tells how it ended.
TEST_F(NotifyControllerTest, AFailureThatLastsIsToldOnceInABalloon)
{
    const QString failed = "Update failed. Try again later.";
    // The controller remembers the last failure message told, not the status. In {2, 8, 3} the
    // three statuses share one text, so one balloon shows. In {2, 5, 5, 2} the first 2 and the
    // first 5 are told, the second 5 is silent, and the last 2 is told again because 5 was the
    // latest: three balloons. Offline leaves that memory alone, while success and cancel clear it.
    const LastingFailureCase cases[] = {
        {"retries of one failure", {2, 2, 2, 2}, 1},
        {"the same message for another status", {2, 8, 3}, 1},
        {"offline in between", {2, 9, 2}, 1},
        {"success in between", {2, 1, 2}, 2},
        {"first sync success in between", {2, 16, 2}, 2},
        {"cancel in between", {2, 11, 2}, 2},
        {"another failure in between", {2, 5, 5, 2}, 3},
        {"another login in between", {19, -1, 19}, 2},
        {"asked for by the user", {2, -2, 2, 2, -2, 2}, 3},
        {"asked for by the user, another status", {7, -2, 7}, 2},
    };
    for (const LastingFailureCase &c : cases) {
        SCOPED_TRACE(c.name);
        makeController(true);
        for (const int end : c.ends) {
            // The same controller goes on here, so it is loggedOut and setupUser that have to
            // clear the remembered message. A new controller would hide a failure to do so.
            if (end == -1) {
                m_controller->loggedOut();
                m_controller->setupUser();
                continue;
            }
            // The request holds for the next end only. In {2, -2, 2, 2, -2, 2} the ends told are
            // the first, the second and the fourth; the third is an automatic retry again and
            // stays silent.
            if (end == -2) {
                m_controller->refreshAskedByUser();
                continue;
            }
            status(0);
            status(end);
            // These are the statuses in the table that carry the generic text. The check runs at
            // each such end, also where the balloon is held back, because icon and status line
            // must go on showing the failure.
            if (end == 2 || end == 3 || end == 8) {
                EXPECT_EQ(m_tray.state, State::Warning);
                EXPECT_EQ(m_tray.statusText, failed);
                EXPECT_EQ(m_tray.toolTip, "Test App\n" + failed);
            }
        }
        EXPECT_EQ(m_tray.balloons.size(), c.balloons) << m_tray.balloons.join(" | ").toStdString();
    }
    // A missing root folder is reported by a setter and not by a refresh status, yet the same rule
    // holds: the repeated message shows no second balloon, and the state stays.
    makeController(true);
    m_controller->setDriveUnavailable();
    m_controller->setDriveUnavailable();
    EXPECT_EQ(m_tray.balloons.size(), 1) << "a root folder still missing";
    EXPECT_EQ(m_tray.state, State::DriveUnavailable);
}

TEST_F(NotifyControllerTest, WithGenericErrorsOffAFailedRefreshEndsOnlineWithoutBalloon)
{
    makeController(false);
    // These four end in Warning with the generic balloon when the switch is on. With it off only
    // the status text still tells of the failure.
    for (const int value : {2, 3, 14, 25}) {
        SCOPED_TRACE(value);
        status(0);
        status(value);
        EXPECT_EQ(m_tray.state, State::Online);
        EXPECT_EQ(m_tray.statusText, "Update failed. Try again later.") << "no update is claimed";
        EXPECT_EQ(m_tray.toolTip, "Test App\nUpdate failed. Try again later.");
        EXPECT_TRUE(m_tray.balloons.isEmpty());
    }
    status(5);
    EXPECT_EQ(m_tray.balloons.size(), 1) << "the switch leaves the quota statuses alone";
}

TEST_F(NotifyControllerTest, StatusesThatDoNotEndARefresh)
{
    // No status 0 is needed first: 15 opens a first sync by itself. The tool tip names the stage
    // while the status line stays empty, so the two are checked apart.
    status(15);
    EXPECT_EQ(m_tray.calls.last(), "startFirstSync");
    EXPECT_EQ(m_tray.statusText, "");
    EXPECT_EQ(m_tray.toolTip, "Test App\nPreparing to index...");
    status(17);
    EXPECT_EQ(m_tray.calls.last(), "startPropagate");
    // 10 only says that cancelling has begun. The end comes with 11, so the icon has to go on
    // showing a running refresh until then.
    status(10);
    EXPECT_EQ(m_tray.state, State::Syncing) << "cancelling keeps the state";
    EXPECT_EQ(m_tray.statusText, "");
    EXPECT_EQ(m_tray.toolTip, "Test App\nCanceling...");
}

TEST_F(NotifyControllerTest, LastUpdateTextIsEmptyBeforeTheFirstRefreshAndComesFromWhatTheEngineSaved)
{
    // A time of 0 stands for no refresh yet. The text is then empty, and the tool tip is the app
    // name alone, without a line break after it.
    m_config->setLastFsSyncTime(0);
    ASSERT_TRUE(m_config->save());
    m_controller->setOnline();
    EXPECT_EQ(m_tray.statusText, "");
    EXPECT_EQ(m_tray.toolTip, "Test App");

    // The engine saves its time on disk; the tray's copy in memory is older.
    ClientConfig *engine = m_config;
    // The same object plays both sides. The real time is saved to disk, then the copy in memory is
    // set back to 0, which leaves the file newer than the memory, as after a refresh by the
    // engine.
    engine->setLastFsSyncTime(m_lastSync);
    ASSERT_TRUE(engine->save());
    m_config->setLastFsSyncTime(0);
    // This value is never saved. If setOnline reloaded the whole config to get the time, 42.5
    // would be lost; the last check shows that only the time is taken over.
    m_config->setPreviousUsedPercentage(42.5);
    m_controller->setOnline();
    EXPECT_EQ(m_tray.statusText, lastUpdate());
    EXPECT_EQ(m_config->getPreviousUsedPercentage(), 42.5) << "values held in memory survive";
}

// The setters run one after another on one controller, so each check also shows that nothing of
// the state before shows through. The order matters for the checks that look at the last balloon.
TEST_F(NotifyControllerTest, StateSetters)
{
    m_controller->setOffline();
    EXPECT_EQ(m_tray.state, State::Offline);
    EXPECT_EQ(m_tray.toolTip, "Test App\nOffline. The server cannot be reached.");
    EXPECT_EQ(m_tray.statusText, "Offline. The server cannot be reached.");
    m_controller->setOfflineSyncDisabled();
    EXPECT_EQ(m_tray.state, State::OfflineSyncDisabled);
    EXPECT_EQ(m_tray.toolTip, "Test App\nSyncing disabled");
    EXPECT_EQ(m_tray.statusText, "Syncing disabled");
    m_controller->setOnlineSyncDisabled();
    EXPECT_EQ(m_tray.state, State::OnlineSyncDisabled);
    EXPECT_EQ(m_tray.statusText, "Syncing disabled");
    // The state expected here is the one the setter before it left. A proxy error changes the
    // texts and shows a balloon, but has no icon state of its own.
    m_controller->setProxyAuthError();
    EXPECT_EQ(m_tray.state, State::OnlineSyncDisabled);
    EXPECT_EQ(m_tray.toolTip, "Test App\nAuthentication error, please check your proxy settings");
    EXPECT_EQ(m_tray.balloons.last(), "1 Authentication error, please check your proxy settings");
    m_controller->setDriveUnavailable();
    EXPECT_EQ(m_tray.state, State::DriveUnavailable);
    EXPECT_EQ(m_tray.balloons.last(),
              "3 Currently unable to retrieve Test App folder, please check the folder location");
    m_controller->setGracePeriod();
    // The second call has to stay silent, so the balloon is counted over all those recorded and
    // not only compared with the last.
    m_controller->setGracePeriod();
    EXPECT_EQ(m_tray.balloons.count(
                  "3 This account is going to be disabled! Please renew your subscription or contact your admin."),
              1);
    EXPECT_EQ(m_tray.state, State::GracePeriod);
    m_controller->loggedOut();
    EXPECT_EQ(m_tray.state, State::Logout);
    EXPECT_EQ(m_tray.toolTip, "Test App");
    EXPECT_EQ(m_tray.statusText, "");
}

// A second event for a file that is already in the recent list, and what it leads to. newItems is
// what this event adds to the count, on top of the one item from the first event.
struct HistoryCase
{
    const char *name;
    bool folder;
    int operation;
    int result;
    bool listed;      // in the recent list afterwards
    const char *balloon; // shown at once
    int newItems;     // counted for the end-of-refresh balloon
};

TEST_F(NotifyControllerTest, HistoryEventsDecideTheRecentListAndTheBalloons)
{
    // Only a file download with result 1 counts as a new item: the folder row has the same two
    // numbers and adds none. The result alone does not decide the list either: result 4 takes the
    // entry out with operation 8 but leaves it with operation 2.
    const HistoryCase cases[] = {
        {"download", false, 1, 1, true, nullptr, 1},
        {"upload", false, 2, 1, true, nullptr, 0},
        {"update", false, 4, 1, true, nullptr, 0},
        {"validated", false, 8, 1, true, nullptr, 0},
        {"local delete", false, 5, 1, false, nullptr, 0},
        {"excluded", false, 7, 1, false, nullptr, 0},
        {"refused content", false, 8, 4, false, "9 a.txt could not be saved in the cloud due to an invalid content", 0},
        {"refused, kept", false, 2, 4, true, "9 a.txt could not be saved in the cloud due to an invalid content", 0},
        {"virus", false, 8, 5, true, "8 Virus detected on a.txt", 0},
        {"illicit", false, 8, 6, true, "8 Virus detected on a.txt", 0},
        {"scanning", false, 2, 16, true, nullptr, 0},
        {"not validated", false, 2, 20, true, nullptr, 0},
        {"rights-protected", false, 8, 18, true, nullptr, 0},
        {"missing binary", false, 1, 19, true,
         "9 a.txt could not be saved locally due to a remote binary missing, please check it on the Web", 0},
        {"other failure", false, 1, 15, false, nullptr, 0},
        {"twin", false, 9, 1, true, nullptr, 0},
        {"folder", true, 1, 1, true, nullptr, 0},
    };
    for (const HistoryCase &c : cases) {
        SCOPED_TRACE(c.name);
        makeController(true);
        status(0);
        // The item was listed before.
        history(fileEvent("g", "/home/alice/Test App/a.txt", 1, 1));
        m_tray.balloons.clear();
        QList<int> ended;
        // Connected after the first event, so the list holds the operation of the row's own event
        // alone.
        QObject::connect(m_controller.get(), &NotifyController::itemTransferEnded,
                         [&](const HistoryEvent &e) { ended << e.getOperation(); });
        HistoryEvent event = fileEvent("g", "/home/alice/Test App/a.txt", c.operation, c.result);
        if (c.folder)
            event.setIsFolder();
        history(event);
        EXPECT_EQ(ended, QList<int>{c.operation});
        // The entry was listed before, so false means that this event took it out, not merely that
        // it was never added.
        EXPECT_EQ(m_tray.recent.contains("g"), c.listed);
        EXPECT_EQ(m_tray.balloons, c.balloon ? QStringList{c.balloon} : QStringList{});
        m_tray.balloons.clear();
        status(1);
        // The first event always gives one new item. The download row adds another, 1 + 1 = 2,
        // although both events have the guid "g": the count goes by events here, not by distinct
        // files.
        const int items = 1 + c.newItems;
        EXPECT_EQ(m_tray.balloons, QStringList{items == 1 ? "0 a.txt has been added to your Test App folder"
                                                          : "0 2 new items have been added to your Test App folder"});
    }
}

TEST_F(NotifyControllerTest, NewItemsAndFolderLimitsAtTheEndOfARefresh)
{
    status(0);
    // A conflict is told at once and not at the end of the refresh. Without a copy path the
    // balloon has to describe the copy in general words; once the path is set, only its file name
    // appears in the text.
    HistoryEvent conflict = fileEvent("c", "/home/alice/Test App/conflict.txt", 10, 0);
    history(conflict);
    EXPECT_EQ(m_tray.balloons.last(), "9 A conflict on conflict.txt has been detected: your version was kept as a copy "
                                      "beside it in your Test App folder, and conflict.txt now holds the version from "
                                      "the server.") << "an engine that does not name the copy";
    conflict.setCopyPath("/home/alice/Test App/conflict-Sun-13-12-2026-10-00-00.txt");
    history(conflict);
    EXPECT_EQ(m_tray.balloons.last(), "9 A conflict on conflict.txt has been detected: your version was kept as "
                                      "conflict-Sun-13-12-2026-10-00-00.txt in your Test App folder, and conflict.txt "
                                      "now holds the version from the server.");
    // Three downloads follow, but the end reports 2 new items: this one belongs to the file in
    // conflict, which the user already had. It still enters the recent list.
    history(fileEvent("c", "/home/alice/Test App/conflict.txt", 1, 1));
    history(fileEvent("1", "/home/alice/Test App/one.txt", 1, 1));
    history(fileEvent("2", "/home/alice/Test App/two.txt", 1, 1));
    // Three folders fail with two different results. Each kind is told once, so f1 and f3 share a
    // balloon and two limit balloons come out of the three events.
    for (const auto &[guid, result] : {std::pair{"f1", 21}, std::pair{"f2", 22}, std::pair{"f3", 21}}) {
        HistoryEvent folder = fileEvent(guid, std::string("/home/alice/Test App/") + guid, 1, result);
        folder.setIsFolder();
        history(folder);
    }
    // Emptied just before the end, so a limit balloon shown too early would be missing from the
    // list checked below.
    m_tray.balloons.clear();
    status(1);
    EXPECT_EQ(m_tray.balloons,
              (QStringList{"4 The operation could not be completed. You have reached the maximum number of total "
                           "allowed folders.",
                           "4 The operation could not be completed. You have reached the maximum level of allowed "
                           "subfolders.",
                           "0 2 new items have been added to your Test App folder"}));
    // Newest first, and without the folders that failed.
    EXPECT_EQ(m_tray.recent, (QStringList{"2", "1", "c"}));

    m_tray.balloons.clear();
    status(15);
    history(fileEvent("3", "/home/alice/Test App/three.txt", 1, 1));
    status(16);
    EXPECT_TRUE(m_tray.balloons.isEmpty()) << "a first sync shows no new-items balloon";
    EXPECT_EQ(m_tray.calls.last(), "firstSyncCompleted");
}

TEST_F(NotifyControllerTest, HistoryIsKeptInTheStoreAndGivenToTheTrayAtSetup)
{
    status(0);
    history(fileEvent("1", "/home/alice/Test App/one.txt", 1, 1));
    history(fileEvent("2", "/home/alice/Test App/two.txt", 2, 16));
    // Operation 5 takes the file out again, so only "2" is left to be stored.
    history(fileEvent("1", "/home/alice/Test App/one.txt", 5, 1));
    m_controller->closeHistoryStore();
    EXPECT_TRUE(m_tray.recent.isEmpty());
    QStringList ended;
    // Connected once the store is closed. An event that arrives now has to leave no trace, not
    // even the signal.
    QObject::connect(m_controller.get(), &NotifyController::itemTransferEnded, [&] { ended << "ended"; });
    history(fileEvent("3", "/home/alice/Test App/three.txt", 1, 1));
    EXPECT_TRUE(ended.isEmpty()) << "without a store an event is dropped";

    m_controller->setupHistoryStore();
    EXPECT_EQ(m_tray.recent, QStringList{"2"});
    // The file is opened on its own, so the check does not depend on the controller's copy in
    // memory: the entry really is on disk.
    QSettings file(QString::fromStdString(m_config->getCacheFolder()) + "/history.ini", QSettings::IniFormat);
    EXPECT_EQ(file.value("history/recentGuids").toStringList(), QStringList{"2"});
}

TEST_F(NotifyControllerTest, ExcludedItemsGiveTheirBalloonsWhenTheRefreshEnds)
{
    status(0);
    // Six tellings but five items: the last two share the id "5" and count as one. All are
    // collected until the refresh ends, which is why no balloon may show before that.
    m_controller->sourceItemExcluded(excluded("ro.txt", "1", "InvalidPermissions", "ADD"));
    m_controller->sourceItemExcluded(excluded("a:b", "2", "InvalidChar", "ADD", true));
    m_controller->sourceItemExcluded(excluded("c:d", "3", "InvalidCharPath", "ADD"));
    m_controller->sourceItemExcluded(excluded("e:f", "4", "InvalidCharPath", "MOD"));
    m_controller->sourceItemExcluded(excluded("old", "5", "InvalidChar", "ADD"));
    m_controller->sourceItemExcluded(excluded("new", "5", "InvalidChar", "ADD"));
    EXPECT_TRUE(m_tray.balloons.isEmpty());
    status(1);
    // The refresh itself succeeded with status 1. It is the items left out that turn the state
    // into a warning.
    EXPECT_EQ(m_tray.state, State::Warning);
    // Several at once: one balloon, whose click opens the list.
    EXPECT_EQ(m_tray.balloons, QStringList{"6 5 items not synced"});
    EXPECT_EQ(m_tray.calls.count("notSyncedBalloon"), 1);
    EXPECT_EQ(m_tray.notSynced.size(), 5);

    m_tray.balloons.clear();
    // The new refresh tells no exclusion that counts, so the five items above are gone from the
    // list at its end and the state can return to Online. The shared folder's message does not
    // wait for the end.
    status(0);
    m_controller->sourceItemExcluded(excluded("Shared", "9", "MovedSharedFolder", "MOD", true));
    EXPECT_EQ(m_tray.balloons, QStringList{"6 Guest is not allowed to perform shared folder moving"});
    status(1);
    EXPECT_EQ(m_tray.state, State::Online) << "a moved shared folder is no exclusion of the refresh";
}

// One refresh in a series. The list expected depends on what the rows before it left behind.
struct ToldSetCase
{
    const char *name;
    QStringList told; // "id name reason" of each item told left out
    int end;          // the refresh's status
    QStringList list; // the names listed after it
    QStringList balloons;
};

// The list of items not synced is the set the last refresh told, whatever it was before; a refresh
// that failed before telling any keeps the list. A balloon only for what is new to the list, one
// for several.
TEST_F(NotifyControllerTest, TheListIsTheSetTheLastRefreshToldAndOnlyNewItemsBalloon)
{
    const QString aBalloon = "6 a:b could not be saved locally due to invalid characters, please check it on the Web";
    const QString longBalloon = "6 long.txt could not be saved locally because its name is too long for this computer";
    // All rows run on one controller, so their order matters. The item "1" balloons again in "an
    // item back" because the failed refresh before it told only item "3", and so dropped "1" from
    // the list. That failure shows no balloon of its own, since the same message was told two
    // refreshes earlier and being offline in between does not clear it. Telling nothing empties
    // the list only when the refresh succeeded, as in "none left".
    const ToldSetCase refreshes[] = {
        {"two new items", {"1 a:b InvalidChar", "2 c|d InvalidChar"}, 1, {"a:b", "c|d"}, {"6 2 items not synced"}},
        {"told again", {"1 a:b InvalidChar", "2 c|d InvalidChar"}, 1, {"a:b", "c|d"}, {}},
        {"one new, one no longer told", {"1 a:b InvalidChar", "3 long.txt NameTooLong"}, 1, {"a:b", "long.txt"},
         {longBalloon}},
        {"failed before telling", {}, 2, {"a:b", "long.txt"}, {"3 Update failed. Try again later."}},
        {"offline before telling", {}, 9, {"a:b", "long.txt"}, {}},
        {"failed after telling", {"3 long.txt NameTooLong"}, 2, {"long.txt"}, {}},
        {"an item back", {"1 a:b InvalidChar", "3 long.txt NameTooLong"}, 1, {"a:b", "long.txt"}, {aBalloon}},
        {"none left", {}, 1, {}, {}},
        {"the same item for another reason", {"1 a:b InvalidChar"}, 1, {"a:b"}, {aBalloon}},
        {"another reason, without a balloon of its own", {"1 a:b InvalidCharPath"}, 1, {"a:b"}, {}},
    };
    for (const ToldSetCase &refresh : refreshes) {
        SCOPED_TRACE(refresh.name);
        m_tray.balloons.clear();
        status(0);
        for (const QString &item : refresh.told) {
            const QStringList fields = item.split(' ');
            m_controller->sourceItemExcluded(excluded(fields[1], fields[0], fields[2], "ADD"));
        }
        status(refresh.end);
        QStringList names;
        // Each line is the name, then ": ", then the reason. Cutting at the colon with its space
        // keeps names that hold a colon whole: "a:b: Its name holds..." gives "a:b".
        for (const QString &line : m_tray.notSynced)
            names << line.section(": ", 0, 0);
        EXPECT_EQ(names, refresh.list);
        EXPECT_EQ(m_tray.balloons, refresh.balloons);
    }
    // After another login the first refresh makes the list anew.
    m_controller->loggedOut();
    EXPECT_TRUE(m_tray.notSynced.isEmpty());
    m_controller->setupUser();
    m_tray.balloons.clear();
    status(0);
    // Item "1" was on the list before the logout. It balloons again because the logout emptied the
    // list that new items are compared with.
    m_controller->sourceItemExcluded(excluded("a:b", "1", "InvalidChar", "ADD"));
    status(1);
    EXPECT_EQ(m_tray.balloons, QStringList{aBalloon});
}

// The engine sends the set of items left out whole, in parts, only when the tray does not hold it;
// otherwise only its end, which costs the tray nothing per item: no work on the list, no line in
// the log. What the list shows is kept, so that a restart balloons only for what is new.
TEST_F(NotifyControllerTest, AQuietRefreshCostsNothingPerItemAndARestartBalloonsOnlyWhatIsNew)
{
    const std::string file = Corvane::ItemsLeftOutFile::path(m_config->getCacheFolder());
    QStringList many;
    for (int index = 0; index < 10000; ++index)
        many << QString("%1 name%1 NameTooLong").arg(index);
    // Runs one whole refresh and empties the balloons and calls first, so the checks see this
    // refresh alone. The tray's list is left as it was, which is how a list that is not given
    // again can still be checked.
    const auto refresh = [&](const std::vector<QJsonObject> &bodies) {
        m_tray.balloons.clear();
        m_tray.calls.clear();
        status(0);
        for (const QJsonObject &body : bodies)
            m_controller->sourceItemExcluded(body);
        status(1);
    };

    // 6000 and 4000 items add up to the count of 10000, so the set is complete and its digest is
    // kept. The parts are joined before anything is told: one balloon, not one for each part.
    refresh({setPart(many.mid(0, 6000)), setPart(many.mid(6000)), setEnd(10000, "d1", false)});
    EXPECT_EQ(m_tray.notSynced.size(), 10000);
    EXPECT_EQ(m_tray.balloons, QStringList{"6 10000 items not synced"});
    EXPECT_EQ(m_tray.state, State::Warning);
    EXPECT_EQ(Corvane::ItemsLeftOutFile::readDigest(file), "d1");

    {
        LogCapture log;
        refresh({setEnd(10000, "d1", true)});
        // A small fixed bound against 10000 items: a single log line per item would go far beyond
        // it.
        EXPECT_LE(log.messages().size(), 12u) << ::testing::PrintToString(log.messages());
    }
    EXPECT_TRUE(m_tray.balloons.isEmpty());
    EXPECT_FALSE(m_tray.calls.contains("notSyncedList")) << "the list, as it was, is not given again";
    EXPECT_EQ(m_tray.notSynced.size(), 10000);
    EXPECT_EQ(m_tray.state, State::Warning);

    // After a restart the list is there at once, and only what is new to it balloons.
    makeController(true);
    // The tray is new and no refresh has run, so the list can only come from what the controller
    // before it kept.
    EXPECT_EQ(m_tray.notSynced.size(), 10000);
    refresh({setEnd(10000, "d1", true)});
    EXPECT_TRUE(m_tray.balloons.isEmpty());
    // The whole set is sent again with one item more. The 10000 known ones are matched with the
    // kept list, so the balloon has the wording for a single item.
    refresh({setPart(many + QStringList{"new long.txt NameTooLong"}), setEnd(10001, "d2", false)});
    EXPECT_EQ(m_tray.balloons,
              QStringList{"6 long.txt could not be saved locally because its name is too long for this computer"});
    EXPECT_EQ(m_tray.notSynced.size(), 10001);

    // A set the tray does not hold after all, or one that lost a part on the way, is asked for
    // whole next time: the digest kept is no longer the engine's.
    refresh({setEnd(10001, "d3", true)});
    // The digest held is d2, so d3 cannot be confirmed. The list stays as it was, but its digest
    // is given up.
    EXPECT_EQ(m_tray.notSynced.size(), 10001);
    EXPECT_EQ(Corvane::ItemsLeftOutFile::readDigest(file), "");
    // Two items came where the end counts three. The list shows what arrived, but the digest is
    // not kept, because the set is not whole.
    refresh({setPart({"1 a:b InvalidChar", "2 c|d InvalidChar"}), setEnd(3, "d4", false)});
    EXPECT_EQ(m_tray.notSynced.size(), 2);
    EXPECT_EQ(Corvane::ItemsLeftOutFile::readDigest(file), "");
    // A complete set of no items: the count of 0 matches the absence of parts, so the list is
    // emptied, the warning ends and the digest is kept.
    refresh({setEnd(0, "d5", false)});
    EXPECT_TRUE(m_tray.notSynced.isEmpty());
    EXPECT_EQ(m_tray.state, State::Online);
    EXPECT_EQ(Corvane::ItemsLeftOutFile::readDigest(file), "d5");
}

// An item is one row of the list, whatever told it: a local name that is not text is in the
// history of the refresh that found it as well as in the set.
TEST_F(NotifyControllerTest, AnItemLeftOutIsOneRowWhateverToldIt)
{
    status(0);
    // The event does not carry the id that the set gives the item below. What the two share is the
    // name, and the single row expected at the end shows that they are taken for one item.
    history(fileEvent("", "/home/alice/Test App/bad.txt", HistoryEvent::Excluded, HistoryEvent::ExcludedByInvalidName));
    m_controller->sourceItemExcluded(setPart({"65024__11 bad.txt InvalidChar"}));
    m_controller->sourceItemExcluded(setEnd(1, "d1", false));
    status(1);
    EXPECT_EQ(m_tray.notSynced, QStringList{"bad.txt: Its name holds characters that are not allowed"});
}

// Every reason the engine reports has its own words, in the list of items not synced and in the
// balloon, in English and in German; an item is never said to hold characters it does not hold.
TEST_F(NotifyControllerTest, EachReasonForAnItemLeftOutHasItsOwnWords)
{
    // One reason with its words in both languages. The balloon fields are nullptr where the item
    // is listed without a balloon.
    struct Row
    {
        const char *reason;
        const char *name;
        const char *english;
        const char *englishBalloon;
        const char *german;
        const char *germanBalloon;
    };
    const Row rows[] = {
        {"NameTooLong", "long.txt", "Its name is too long for this computer",
         "long.txt could not be saved locally because its name is too long for this computer",
         "Der Name ist für diesen Computer zu lang",
         "long.txt konnte nicht lokal gespeichert werden, weil der Name für diesen Computer zu lang ist"},
        {"PathTooLong", "deep.txt", "Its path is too long for this computer",
         "deep.txt could not be synced because its path is too long for this computer",
         "Der Pfad ist für diesen Computer zu lang",
         "deep.txt konnte nicht synchronisiert werden, weil der Pfad für diesen Computer zu lang ist"},
        {"InvalidSize", "size.bin", "The server gives it a size that is not valid",
         "size.bin could not be saved locally because the server gives it a size that is not valid",
         "Der Server gibt eine ungültige Größe dafür an",
         "size.bin konnte nicht lokal gespeichert werden, weil der Server eine ungültige Größe dafür angibt"},
        {"LinkOutsideRoot", "key.pem", "It links to a file outside the synced folder",
         "key.pem is not saved in the cloud because it links to a file outside the synced folder",
         "Es verweist auf eine Datei außerhalb des synchronisierten Ordners",
         "key.pem wird nicht in der Cloud gespeichert, weil es auf eine Datei außerhalb des synchronisierten Ordners "
         "verweist"},
        {"LinkInPlace", "sub", "A link on this computer stands in its place",
         "sub is a link on this computer: nothing from the cloud is saved through it",
         "An seiner Stelle steht auf diesem Computer ein symbolischer Link",
         "sub ist auf diesem Computer ein symbolischer Link: nichts aus der Cloud wird darüber gespeichert"},
        {"Unreadable", "secret.bin", "It cannot be read on this computer: check its permissions",
         "secret.bin is not saved in the cloud because it cannot be read on this computer: check its permissions",
         "Es kann auf diesem Computer nicht gelesen werden: Prüfen Sie die Berechtigungen",
         "secret.bin wird nicht in der Cloud gespeichert, weil es auf diesem Computer nicht gelesen werden kann: "
         "Prüfen Sie die Berechtigungen"},
        // It passes of itself: listed, with no balloon.
        {"StillBeingWritten", "grow.bin", "It is still being written: it is synced once it is finished", nullptr,
         "Es wird noch geschrieben und wird synchronisiert, sobald es fertig ist", nullptr},
        {"InvalidChar", "a:b", "Its name holds characters that are not allowed",
         "a:b could not be saved locally due to invalid characters, please check it on the Web",
         "Der Name enthält unzulässige Zeichen",
         "a:b konnte wegen ungültiger Zeichen nicht lokal gespeichert werden. Bitte prüfen Sie es im Web"},
        // A reason of a later engine: no words of another reason, and no balloon.
        {"SomethingNew", "new.txt", "Could not be synced", nullptr, "Synchronisierung fehlgeschlagen", nullptr},
    };
    // One controller serves every row, and the id is the same throughout. An item told for another
    // reason counts as new, so each row can show its balloon; two neighbouring rows with the same
    // reason would leave the second without one.
    const auto run = [&](bool german) {
        for (const Row &row : rows) {
            SCOPED_TRACE(std::string(row.reason) + (german ? " (German)" : ""));
            m_tray.balloons.clear();
            status(0);
            m_controller->sourceItemExcluded(excluded(row.name, "7", row.reason, "ADD"));
            status(1);
            EXPECT_EQ(m_tray.notSynced, QStringList{QString(row.name) + ": " + (german ? row.german : row.english)});
            const char *balloon = german ? row.germanBalloon : row.englishBalloon;
            EXPECT_EQ(m_tray.balloons, balloon ? QStringList{"6 " + QString(balloon)} : QStringList{});
        }
    };
    run(false);
    QTranslator translator;
    // The catalogue is read from the build's stage folder, so it has to be built before this test
    // runs.
    ASSERT_TRUE(translator.load(QStringLiteral(SYNC_BUILD_DIR "/stage/Resources/i18n/de.qm")));
    // The second run uses the same controller: the texts have to be looked up when the refresh
    // ends, in the language set at that time.
    QCoreApplication::installTranslator(&translator);
    run(true);
    // The tests that follow in the same process compare English texts.
    QCoreApplication::removeTranslator(&translator);
}

TEST_F(NotifyControllerTest, TransfersShowInTheListAndTheToolTip)
{
    status(0);
    m_controller->sourceItemStatusChanged({{"itemName", "big.bin"}, {"ID", "7"}, {"activityType", "DOWNLOADING"}});
    EXPECT_EQ(m_tray.statusText, "Downloading...");
    EXPECT_EQ(m_tray.toolTip, "Test App\nDownloading...");
    // The size sent at the beginning is the total, and the sizes that follow are what has arrived:
    // 400 of 1000 gives the 40 in the list. The sizes come as strings.
    m_controller->transportStatusChanged({{"item", "7"}, {"size", "1000"}, {"activityType", "RECEIVE_DATA_BEGIN"}});
    m_controller->transportStatusChanged({{"item", "7"}, {"size", "400"}, {"activityType", "DATA_RECEIVED"}});
    EXPECT_EQ(m_tray.transfers, QStringList{"7 big.bin 40"});
    const int updates = m_tray.transferUpdates;
    m_controller->transportStatusChanged({{"item", "8"}, {"size", "5"}, {"activityType", "DATA_SENT"}});
    EXPECT_EQ(m_tray.transferUpdates, updates + 1) << "an unknown item still updates the tray";
    // An activity that is not known is dropped before the tray is touched, unlike a known activity
    // for an unknown item.
    m_controller->transportStatusChanged({{"item", "7"}, {"size", "5"}, {"activityType", "SOMETHING"}});
    EXPECT_EQ(m_tray.transferUpdates, updates + 1);
    // The end of the transfer takes the row out and resets the tool tip, while the status line
    // keeps its text until another stage replaces it.
    m_controller->sourceItemStatusChanged({{"itemName", "big.bin"}, {"ID", "7"}, {"activityType", "DOWNLOADED"}});
    EXPECT_TRUE(m_tray.transfers.isEmpty());
    EXPECT_EQ(m_tray.toolTip, "Test App");
    EXPECT_EQ(m_tray.statusText, "Downloading...");
    // The name of the source chooses the words, and its status chooses the stage. For the folder
    // source the two totals are passed on to the tray as well, as "3/9".
    m_controller->syncSourceStatusChanged({{"name", "addressbook"}, {"status", 1}});
    EXPECT_EQ(m_tray.statusText, "Updating contacts");
    EXPECT_EQ(m_tray.toolTip, "Test App\nUpdating contacts");
    m_controller->syncSourceStatusChanged({{"name", "folder"}, {"status", 6}, {"totalItems", 3}, {"totalSize", 9}});
    EXPECT_EQ(m_tray.toolTip, "Test App\nIndexing...");
    EXPECT_EQ(m_tray.calls.last(), "reconcile 3/9");
}

TEST_F(NotifyControllerTest, GetLinkPutsTheUrlOnTheClipboardThenAnnouncesTheShare)
{
    QStringList order;
    QObject::connect(m_controller.get(), &NotifyController::itemShared, [&](const QString &p) { order << "shared " + p; });
    QObject::connect(m_controller.get(), &NotifyController::updateSyngTagForItem,
                     [&](const QString &p) { order << "tag " + p; });
    // Puts a known text on the clipboard, so that a failed request can be seen to leave it alone.
    QGuiApplication::clipboard()->setText("before");
    m_controller->processGetLinkRequestResult(Corvane::GenericError, "/home/alice/Test App/a.txt", "https://x/1");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "before");
    EXPECT_EQ(m_tray.balloons.last(), "3 Error while getting link to a.txt. Try again later.");
    m_controller->processGetLinkRequestResult(Corvane::Success, "/home/alice/Test App/a.txt", "https://x/1");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "https://x/1");
    // Sorted because only the two signals matter here, each sent once. The failed request before
    // must have sent neither.
    order.sort();
    EXPECT_EQ(order, (QStringList{"shared /home/alice/Test App/a.txt", "tag /home/alice/Test App/a.txt"}));
    EXPECT_EQ(m_tray.balloons.last(), "0 Link to a.txt has been copied to your clipboard");
    m_controller->deleteFolderLinkSuccess("/home/alice/Test App/Docs");
    EXPECT_EQ(m_tray.balloons.last(), "0 The link to Docs has been removed.");
    m_controller->notifyAddEmailSuccess("a@b.c");
    EXPECT_EQ(m_tray.balloons.last(), "0 A validation email has been sent to a@b.c");
}

// Needs no fixture: the text depends only on the three arguments. The quota is signed because -1
// stands for one that is not known yet.
TEST(NotifyControllerQuotaTest, QuotaTextsWithTheirUnitsAndRounding)
{
    struct Case
    {
        uint64_t used;
        int64_t quota;
        bool unlimited;
        const char *text;
    };
    // The unit is chosen before rounding: 1048575 is one byte short of 1 MB, so it stays in KB and
    // rounds up to 1024 KB. 123456789 / 1048576 is 117.74 and shows as 117.7 MB. TB is the largest
    // unit, so 5 * 1024 TB reads 5120 TB. An unknown quota matters only when the account is not
    // unlimited.
    const Case cases[] = {
        {0, -1, false, "Calculating space used"},
        {0, -1, true, "0 B used"},
        {1536, 1073741824, false, "1.5 KB of 1 GB used"},
        {1023, 2048, false, "1023 B of 2 KB used"},
        {1048575, 10737418240, false, "1024 KB of 10 GB used"},
        {123456789, 5368709120, false, "117.7 MB of 5 GB used"},
        {5ull * 1024 * 1024 * 1024 * 1024 * 1024, 0, true, "5120 TB used"},
        {0, 0, false, "0 B of 0 B used"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(NotifyControllerUtils::formatQuotaString(c.used, c.quota, c.unlimited), c.text);
}

TEST_F(NotifyControllerTest, QuotaLineSharesAndTheWarning)
{
    m_config->setQuota(1000);
    m_config->setUserUsedSpace(1);
    m_config->setGroupUsedSpace(3);
    m_config->setIsUnlimitedQuota(false);
    m_controller->updateQuota();
    // The first number after the text is the user's part of the group's use: 1 of 3 gives 33, and
    // below 1 of 50 gives 2. With a group use of 0 it has to be 0 and not a division by zero.
    EXPECT_EQ(m_tray.quota, "1 B of 1000 B used|33|0|0");
    m_config->setGroupUsedSpace(0);
    m_controller->updateQuota();
    EXPECT_EQ(m_tray.quota, "1 B of 1000 B used|0|0|0");
    m_config->setQuota(-1);
    m_config->setGroupUsedSpace(50);
    m_controller->updateQuota();
    EXPECT_EQ(m_tray.quota, "Calculating space used|2|0|0") << "no negative share while no quota is known";

    const QString warning = "7 You're reaching the storage quota limit, please upgrade your account to add more space";
    m_config->setQuota(1000);
    m_config->setPreviousUsedPercentage(0);
    // Sets the group's use and reports whether this one call warned. Each call also stores the
    // share it saw, so the calls below build on each other and cannot be reordered.
    const auto check = [&](uint64_t groupUsed) {
        m_tray.balloons.clear();
        m_config->setGroupUsedSpace(groupUsed);
        m_controller->notifyIfQuotaAboutToExceed();
        return m_tray.balloons.contains(warning);
    };
    m_controller->setupUser();
    // The limit has to be passed, not just reached: 900 of 1000 is 90 % and stays silent, while
    // 901 is 90.1 % and warns.
    EXPECT_FALSE(check(900)) << "exactly 90 %";
    EXPECT_TRUE(check(901));
    EXPECT_FALSE(check(901)) << "the same share again";
    EXPECT_TRUE(check(950));
    // 92 % is below the 95 % stored before, so nothing is told, but 92 becomes the stored share.
    // That is why 93 % warns next, although 95 % had been told already.
    EXPECT_FALSE(check(920));
    EXPECT_TRUE(check(930)) << "above the last stored share";
    m_config->setQuota(0);
    EXPECT_FALSE(check(10)) << "no quota at all is no share";
    m_config->setQuota(1000);
    m_config->setIsUnlimitedQuota(true);
    // With a stored share of 1, a use of 99.9 % would warn if the quota counted. Only the
    // unlimited flag keeps it silent, and it also keeps the stored share from being overwritten.
    m_config->setPreviousUsedPercentage(1);
    EXPECT_FALSE(check(999));
    EXPECT_EQ(m_config->getPreviousUsedPercentage(), 1) << "untouched for unlimited accounts";
}
