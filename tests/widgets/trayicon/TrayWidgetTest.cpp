/*
 * Tests the tray icon and its panel on real widgets, from placement and item lists to states,
 * status texts and opened URLs. Some tests call the fixture's TrayWidget directly. Others drop it
 * and drive a ClientTrayIcon, which brings a panel of its own, and some put a NotifyController in
 * front, so that sync events pass from controller to icon to panel. Results are read from child
 * widgets found by object name, from menu entries found by position and from signal spies, so
 * renaming a widget or reordering the menu breaks tests. The brand is loaded once and shared,
 * while config and panel are set up around each fixture test.
 */
#include "app/common/BrandLoader.h"
#include "app/common/BrandingInterface.h"
#include "common/client/ClientConfig.h"
#include "components/notifycontroller/NotifyController.h"
#include "components/utils/DateTimeFormatter.h"
#include "components/utils/TransferingItems.h"
#include "support/LogCapture.h"
#include "support/QtPrinters.h"
#include "support/WaitFor.h"
#include "widgets/historyWidget/HistoryWidget.h"
#include "widgets/trayicon/ClientTrayIcon.h"
#include "widgets/trayicon/NotSyncedItemsDialog.h"
#include "widgets/trayicon/TrayWidget.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QTest>
#include <QTreeWidget>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QDesktopServices>
#include <QStackedWidget>
#include <QTranslator>
#include <QUrl>

using Corvane::HistoryEvent;
using State = TrayNotifyableInterface::TrayState;

// Takes the URLs that the desktop services would open.
class UrlCatcher : public QObject
{
    Q_OBJECT

public:
    // Filled in the order of the calls, so a test can compare the whole list and check order and
    // count at once.
    QList<QUrl> opened;

public slots:
    // QDesktopServices finds this slot by its name "open" through the meta-object, so it must stay
    // a slot that takes one QUrl.
    void open(const QUrl &url) { opened << url; }
};

namespace {

// The static local makes the load happen on the first call, and later calls return the same
// pointer. A failed load is therefore not tried again: SetUp sees null in each test of the fixture
// and stops it there.
BrandingInterface *brand()
{
    static BrandingInterface *const loaded = loadBrand(QStringLiteral(SYNC_BUILD_DIR "/stage/PlugIns/brand"));
    return loaded;
}

// Builds an event whose guid is the number itself, so a test can look up the row of event 41 with
// historyRow("41"). The enums come in as plain ints and are cast here.
HistoryEvent event(int number, int operation = HistoryEvent::LocalAdd, int result = HistoryEvent::Succeeded)
{
    HistoryEvent e(std::to_string(number), "/home/alice/Test App/f" + std::to_string(number) + ".txt",
                   static_cast<HistoryEvent::Operation>(operation));
    e.setResult(static_cast<HistoryEvent::Result>(result));
    // The events share one timestamp, so the row order that the tests expect cannot come from the
    // time and has to follow from the order in which events are added.
    e.setTimestamp(1000);
    return e;
}

// Both ends count: events(1, 31) gives 31 events, the oldest first. A from above to gives an empty
// list.
std::vector<HistoryEvent> events(int from, int to)
{
    std::vector<HistoryEvent> list;
    for (int i = from; i <= to; ++i)
        list.push_back(event(i));
    return list;
}

// Holds one config and one panel per test. Tests that need a ClientTrayIcon reset m_panel first
// and work with the icon's panel. Such icons and controllers are locals of the test body, so they
// are gone before TearDown deletes the config they were given.
class TrayWidgetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp skips the test body but still runs TearDown, which copes
        // because both members start out null.
        ASSERT_NE(brand(), nullptr);
        m_config = ClientConfig::getInstance("Corvane Test/TrayWidget", "sapi");
        ASSERT_NE(m_config, nullptr);
        ASSERT_TRUE(m_config->setUpUser("alice"));
        m_panel = std::make_unique<TrayWidget>(brand(), *m_config);
    }
    void TearDown() override
    {
        // The panel was built on the config, so it has to go before the config is deleted. The
        // fixture owns the pointer that getInstance returned.
        m_panel.reset();
        delete m_config;
    }
    // Guids of the recent rows, top first, and how many of them are hidden.
    QStringList shownGuids() const
    {
        QStringList guids;
        // Asks isHidden() and not isVisible(), because most tests never show the panel, and a
        // child of a window that is not shown counts as not visible whatever its own flag says.
        for (HistoryWidget *row : m_panel->recentRows())
            if (!row->isHidden())
                guids << QString::fromStdString(row->getGuid());
        return guids;
    }
    template<class T>
    T *child(const char *name) const
    {
        // Returns null when no child has both this type and this name. Most callers use the result
        // at once, so a renamed widget ends the test run with a crash and not with a failed check.
        return m_panel->findChild<T *>(name);
    }

    ClientConfig *m_config = nullptr;
    std::unique_ptr<TrayWidget> m_panel;
};

} // namespace

// One row of the placement table, with positions in screen coordinates. The part of screen outside
// available is the room that bars or docks take.
struct PlacementCase
{
    const char *name;
    QRect screen;
    QRect available;
    QRect icon;
    // May lie away from icon. The third case uses this to show that the cursor then decides which
    // bar the panel hangs from.
    QPoint cursor;
    QPoint expected;
};

// Along the bar the panel is centred on the icon and then kept on the screen. In the first case
// the icon's centre is x = 1511 and half the panel's width is 190, so x = 1321. For the left dock
// the centre is y = 511 and half the height is 251, so y = 260.
TEST(TrayWidgetPlacementTest, ThePanelHangsFromTheBarThatHoldsTheIcon)
{
    const QRect screen(0, 0, 1920, 1080);
    // QRect's right() and bottom() are one less than position plus size, which explains the odd
    // values. At the right end 1901 - 190 = 1711 would run off the screen, so x becomes 1919 - 380
    // = 1539. Above the bottom bar y is 1039 - 502 = 537. In the third case 111 - 190 is negative,
    // so x becomes 0. In the last case no bar holds the icon, and the panel hangs from the icon's
    // own bottom, 2 + 24 - 1 = 25.
    const PlacementCase cases[] = {
        {"top bar, centred under the icon", screen, QRect(0, 28, 1920, 1052), QRect(1500, 2, 24, 24), QPoint(1510, 10),
         QPoint(1321, 28)},
        {"top bar at the right end: one pixel inside", screen, QRect(0, 28, 1920, 1052), QRect(1890, 2, 24, 24),
         QPoint(1900, 10), QPoint(1539, 28)},
        {"cursor off the icon: a bar of its height on the cursor's line", screen, QRect(0, 28, 1920, 1052),
         QRect(100, 500, 24, 24), QPoint(1500, 10), QPoint(0, 28)},
        {"bottom bar", screen, QRect(0, 0, 1920, 1040), QRect(1800, 1050, 24, 24), QPoint(1810, 1060),
         QPoint(1539, 537)},
        {"left dock", screen, QRect(48, 0, 1872, 1080), QRect(10, 500, 24, 24), QPoint(20, 510), QPoint(48, 260)},
        {"right dock", screen, QRect(0, 0, 1872, 1080), QRect(1885, 900, 24, 24), QPoint(1890, 910),
         QPoint(1871 - 380, 577)},
        {"icon inside the available area: nearest edge", screen, screen, QRect(1500, 2, 24, 24), QPoint(1510, 10),
         QPoint(1321, 25)},
    };
    for (const PlacementCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TrayWidget::placement(c.cursor, c.icon, c.available, c.screen, QSize(380, 502)), c.expected);
    }
}

// Two limits apply one after the other. Of 100 events the last 60, 41 to 100, become rows, and the
// newest 30 of those, 100 down to 71, are shown. The other 30 stay as hidden rows that can come up
// later.
TEST_F(TrayWidgetTest, ABatchKeepsSixtyRowsAndShowsThirty)
{
    // The stacked widget's current page tells whether the panel believes it has anything to list,
    // so it is checked before and after the batch.
    EXPECT_EQ(child<QStackedWidget>("m_stackedWidget")->currentWidget()->objectName(), "m_emptyRecentPage");
    m_panel->addHistoryEntries(events(1, 100));
    EXPECT_EQ(m_panel->recentRowCount(), 60);
    EXPECT_EQ(m_panel->historyRow("40"), nullptr) << "only the last 60 events become rows";
    EXPECT_NE(m_panel->historyRow("41"), nullptr);
    const QStringList shown = shownGuids();
    ASSERT_EQ(shown.size(), 30);
    EXPECT_EQ(shown.first(), "100");
    EXPECT_EQ(shown.last(), "71");
    EXPECT_EQ(child<QStackedWidget>("m_stackedWidget")->currentWidget()->objectName(), "m_recentPage");
}

// Hidden rows are the reserve for the shown ones. A removal has to bring up the newest hidden row
// if the removed one was shown, and must leave the hidden rows alone otherwise.
TEST_F(TrayWidgetTest, TrimmingAndRemovingKeepTheNewestThirtyShown)
{
    m_panel->addHistoryEntries(events(1, 31));
    EXPECT_EQ(shownGuids().size(), 30);
    EXPECT_TRUE(m_panel->historyRow("1")->isHidden()) << "exactly the oldest is hidden";

    // Starts over with guids 1 to 40, which shows 40 down to 11 and hides 10 down to 1.
    m_panel->clearHistory();
    m_panel->addHistoryEntries(events(1, 40));
    // 35 is among the shown rows, so 29 would be left. Row 10, the newest hidden one, fills the
    // gap.
    m_panel->removeHistoryEntry(std::string("35"));
    EXPECT_EQ(m_panel->recentRowCount(), 39);
    EXPECT_EQ(shownGuids().size(), 30);
    EXPECT_FALSE(m_panel->historyRow("10")->isHidden()) << "the newest hidden row comes up";
    // 2 is a hidden row: the total falls to 38 while the same 30 stay shown, so 9 has to remain
    // hidden.
    m_panel->removeHistoryEntry(std::string("2"));
    EXPECT_EQ(shownGuids().size(), 30);
    EXPECT_TRUE(m_panel->historyRow("9")->isHidden()) << "removing a hidden row shows none";
    m_panel->removeHistoryEntry(std::string("unknown"));
    EXPECT_EQ(m_panel->recentRowCount(), 38);

    // 5 is one of the hidden rows at this point, so moving it to the top also has to show it. No
    // second row with the same guid may appear, which the unchanged count proves.
    m_panel->addHistoryEntries({event(5)});
    EXPECT_EQ(m_panel->recentRowCount(), 38) << "an item shown again moves to the top";
    EXPECT_EQ(shownGuids().first(), "5");
}

// A guid has one row widget at a time, which changes lists and is not built anew. The test keeps
// the pointer and compares it after each move, so replacing the widget on a move would fail here
// even if the texts were right.
TEST_F(TrayWidgetTest, AnItemInTransferMovesToTheRecentListWithItsHistoryEvent)
{
    TransferingItems items;
    items.addItem("7", "report.pdf");
    items.setItemTotalSize("7", 100);
    items.setItemTransferedSize("7", 40);
    m_panel->addTransferingItems(items);
    ASSERT_NE(m_panel->transferRow("7"), nullptr);
    // 40 of 100 bytes give a bar value of 40.
    EXPECT_EQ(m_panel->transferRow("7")->findChild<QProgressBar *>("m_transferProgressBar")->value(), 40);
    EXPECT_EQ(child<QStackedWidget>("m_stackedWidget")->currentWidget()->objectName(), "m_recentPage");

    HistoryWidget *row = m_panel->transferRow("7");
    HistoryEvent upload("7", "/home/alice/Test App/report.pdf", HistoryEvent::RemoteAdd);
    upload.setResult(HistoryEvent::Succeeded);
    m_panel->addHistoryEntries({upload});
    EXPECT_EQ(m_panel->transferRow("7"), nullptr);
    EXPECT_EQ(m_panel->historyRow("7"), row) << "the same row moves";
    EXPECT_EQ(row->findChild<QLabel *>("m_lastModLabel")->text(), "Validating item...");
    EXPECT_EQ(m_panel->transferRowCount(), 0);

    m_panel->addTransferingItems(items);
    EXPECT_EQ(m_panel->transferRow("7"), row) << "and back into transfer";
    m_panel->clearTransferingItems();
    EXPECT_EQ(m_panel->transferRowCount(), 0);
}

// The fourth argument of setQuota is the bar's value and the third says how far the solid colour
// reaches. At 100 the whole chunk has one colour. At 0 the solid part ends at stop 0, and the
// lighter shade begins right after it at 0.0001.
TEST_F(TrayWidgetTest, QuotaBarColoursAndVisibility)
{
    auto *bar = child<QProgressBar>("m_quotaBar");
    // isVisible() on the bar is true only while its window is shown too, so without this call the
    // check below would fail for the wrong reason.
    m_panel->show();
    m_panel->setQuota("1 GB of 2 GB used", true, 100, 50, false);
    EXPECT_EQ(bar->styleSheet(), "QProgressBar::chunk { background-color: #1e6fd9}");
    EXPECT_EQ(bar->value(), 50);
    EXPECT_TRUE(bar->isVisible());
    m_panel->setQuota("x", true, 0, 10, false);
    EXPECT_EQ(bar->styleSheet(), "QProgressBar::chunk { background-color: qlineargradient(x0: 0, x2: 1, stop: 0 "
                                 "#1e6fd9, stop: 0 #1e6fd9, stop: 0.0001 #cc1e6fd9, stop: 1 #cc1e6fd9 )}");
    m_panel->setQuota("x", true, 25, 10, true);
    EXPECT_FALSE(bar->isVisible()) << "hidden for an unlimited quota";
    // With the second argument false the given value 10 is ignored: the bar drops to 0 and is
    // disabled, and the text alone explains why.
    m_panel->setQuota("Quota unavailable offline", false, 25, 10, false);
    EXPECT_EQ(bar->value(), 0);
    EXPECT_FALSE(bar->isEnabled());
    EXPECT_EQ(child<QLabel>("m_quotaLabel")->text(), "Quota unavailable offline");
}

TEST_F(TrayWidgetTest, FirstSyncPageAndIndexingProgress)
{
    m_panel->showFirstSyncStatus();
    EXPECT_EQ(child<QStackedWidget>("m_stackedWidget")->currentWidget()->objectName(), "m_firstSyncPage");
    auto *label = child<QLabel>("m_indexingProgressLabel");
    EXPECT_EQ(label->text(), "Preparing to index...");
    // A total of 0 means no count is known, so the text goes without numbers and does not read
    // "item 0 of 0".
    m_panel->updateReconcileProgress(0, 0);
    EXPECT_EQ(label->text(), "Indexing...");
    m_panel->updateReconcileProgress(3, 10);
    EXPECT_EQ(label->text(), "Indexing item 3 of 10");
    // Leaves the first sync page for the page that fits the list. No event has been added, so that
    // is the empty one.
    m_panel->updateRecentWidget();
    EXPECT_EQ(child<QStackedWidget>("m_stackedWidget")->currentWidget()->objectName(), "m_emptyRecentPage");
}

TEST_F(TrayWidgetTest, EachMenuEntryHidesThePanelAndAsks)
{
    auto *menu = child<QPushButton>("m_settingsButton")->menu();
    ASSERT_NE(menu, nullptr);
    QStringList texts;
    for (QAction *action : menu->actions())
        texts << action->text();
    // The empty texts are the separators. They count as actions, so About sits at index 4, and a
    // new entry above it would shift the index used below.
    EXPECT_EQ(texts, (QStringList{"Disable syncing", "Enable syncing", "Change Preferences", "", "About", "",
                                  "Quit Test App"}));
    QSignalSpy about(m_panel.get(), &TrayWidget::showAboutDialog);
    m_panel->show();
    menu->actions().at(4)->trigger();
    EXPECT_EQ(about.count(), 1);
    EXPECT_FALSE(m_panel->isVisible());
    QSignalSpy refresh(m_panel.get(), &TrayWidget::startRefresh);
    m_panel->show();
    child<QPushButton>("m_refreshButton")->click();
    EXPECT_EQ(refresh.count(), 1);
    EXPECT_TRUE(m_panel->isVisible()) << "the panel stays open for a refresh";
    EXPECT_FALSE(child<QLabel>("m_startRefreshLabel")->isHidden());
}

// What the panel and the icon must show in one state. disableShown picks which of the two sync
// actions is on view, the other being hidden, and syncEnabled tells whether the one on view can be
// used.
struct StateCase
{
    State state;
    bool openFolder, website, refresh, disableShown, syncEnabled, iconVisible;
};

TEST_F(TrayWidgetTest, TrayStatesSetThePanelsControls)
{
    m_panel.reset();
    ClientTrayIcon icon(brand(), *m_config);
    TrayWidget *panel = icon.panel();
    // The states run in this order on one icon, so each row also checks that nothing is left over
    // from the row before. Logout comes last and has to hide an icon that the earlier states made
    // visible.
    const StateCase cases[] = {
        {State::Online, true, true, true, true, true, true},
        // Offline, "Update now" asks whether the server is back.
        {State::Offline, true, false, true, true, false, true},
        {State::Warning, true, true, true, true, true, true},
        {State::Syncing, true, true, true, true, true, true},
        {State::DriveUnavailable, false, true, false, true, false, true},
        {State::OnlineSyncDisabled, true, true, false, false, true, true},
        {State::OfflineSyncDisabled, true, false, false, false, false, true},
        {State::GracePeriod, true, true, true, true, true, true},
        {State::Logout, true, true, true, true, true, false},
    };
    EXPECT_FALSE(icon.isVisible()) << "hidden until someone logs in";
    QMenu *menu = panel->findChild<QPushButton *>("m_settingsButton")->menu();
    for (const StateCase &c : cases) {
        SCOPED_TRACE(int(c.state));
        icon.setState(c.state);
        EXPECT_EQ(icon.getState(), c.state);
        EXPECT_EQ(panel->findChild<QPushButton *>("m_driveButton")->isEnabled(), c.openFolder);
        EXPECT_EQ(panel->findChild<QPushButton *>("m_websiteButton")->isEnabled(), c.website);
        EXPECT_EQ(panel->findChild<QPushButton *>("m_refreshButton")->isEnabled(), c.refresh);
        EXPECT_EQ(menu->actions().at(0)->isVisible(), c.disableShown);
        EXPECT_EQ(menu->actions().at(1)->isVisible(), !c.disableShown);
        // An action that is not shown is never enabled: the shown one tells.
        EXPECT_EQ(menu->actions().at(c.disableShown ? 0 : 1)->isEnabled(), c.syncEnabled);
        EXPECT_EQ(icon.isVisible(), c.iconVisible);
    }
}

// Walks one icon through a fixed chain of states. The steps build on each other, since some
// effects depend on the change from one state to the next and not on the new state alone.
TEST_F(TrayWidgetTest, TheIconsTextsFollowItsState)
{
    m_panel.reset();
    ClientTrayIcon icon(brand(), *m_config);
    TrayWidget *panel = icon.panel();
    auto *line = panel->findChild<QLabel *>("m_lastUpdateLabel");
    icon.setState(State::Online);
    icon.setSyncStatusText("Last Update: Today at 9:05");
    EXPECT_FALSE(line->wordWrap());
    icon.setState(State::GracePeriod);
    icon.setSyncStatusText("Expired account");
    EXPECT_TRUE(line->wordWrap());
    EXPECT_EQ(line->text(), "Expired account");

    icon.setState(State::Offline);
    // The icon is offline, so the text and numbers passed here must not reach the panel.
    icon.setQuotaStatusText("1 GB of 2 GB used", 10, 50, false);
    EXPECT_EQ(panel->findChild<QLabel *>("m_quotaLabel")->text(), "Quota unavailable offline");

    LogCapture log;
    // Made while the icon is already offline, so it counts only the changes that follow.
    QSignalSpy thumbnails(panel, &TrayWidget::updateHistoryThumbnails);
    icon.setState(State::OfflineSyncDisabled);
    EXPECT_EQ(thumbnails.count(), 0) << "between the offline states";
    icon.setState(State::Online);
    EXPECT_EQ(thumbnails.count(), 1) << "back online, rows fetch what they lack";
    // The number of log lines stands in for "nothing happened": a repeated state has to return
    // before it logs anything.
    const size_t lines = log.messages().size();
    icon.setState(State::Online);
    EXPECT_EQ(log.messages().size(), lines) << "the same state again changes nothing";
    icon.startSync();
    EXPECT_FALSE(panel->findChild<QLabel *>("m_cancelLabel")->isHidden());
    // Passes Syncing on purpose, the one state that might suggest the indicator should keep
    // running.
    icon.stopSync(State::Syncing);
    EXPECT_TRUE(panel->findChild<QLabel *>("m_cancelLabel")->isHidden()) << "the indicator stops in any case";
}

// A person tells the states apart by the icon alone: no two shown states share a picture.
TEST_F(TrayWidgetTest, EachShownStateHasAPictureOfItsOwn)
{
    // Logout is left out of the list below because the icon is hidden in it.
    m_panel.reset();
    ClientTrayIcon icon(brand(), *m_config);
    const State states[] = {State::Online, State::Offline, State::Warning, State::Syncing, State::DriveUnavailable,
                            State::OnlineSyncDisabled, State::OfflineSyncDisabled, State::GracePeriod};
    std::vector<QImage> pictures;
    for (State state : states) {
        icon.setState(state);
        // Rendered to pixels at one size, because two QIcon objects cannot be compared directly
        // and different files could still hold the same picture.
        pictures.push_back(icon.icon().pixmap(32, 32).toImage());
        EXPECT_FALSE(pictures.back().isNull()) << int(state);
    }
    for (size_t i = 0; i < pictures.size(); ++i)
        for (size_t j = i + 1; j < pictures.size(); ++j)
            EXPECT_NE(pictures[i], pictures[j]) << "states " << int(states[i]) << " and " << int(states[j]);
}

// What the panel's status line and the icon's tool tip say after each state and refresh end:
// "Last Update" only after a refresh that succeeded.
TEST_F(TrayWidgetTest, TheStatusLineSaysTheStateAndWhyTheLastRefreshFailed)
{
    // The cases below share one controller and one icon and run in order, so each starts from the
    // message of the one before. That is how "online" proves that it clears the text of the
    // disabled states, and the last case that a success replaces a failure.
    m_panel.reset();
    m_config->setSyncURL("http://127.0.0.1:9");
    const int64_t lastSync = QDateTime::currentSecsSinceEpoch() - 60;
    // Stored before the icon and the controller exist. The successful cases are held to the text
    // made from this time.
    m_config->setLastFsSyncTime(lastSync);
    ASSERT_TRUE(m_config->save());
    const QString lastUpdate = DateTimeFormatter().getLastUpdateTime(QDateTime::fromSecsSinceEpoch(lastSync));
    ClientTrayIcon icon(brand(), *m_config);
    std::unique_ptr<NotifyController> notify = NotifyControllerUtils::getNotifyController(&icon, brand(), m_config);
    auto *line = icon.panel()->findChild<QLabel *>("m_lastUpdateLabel");
    // Plays a whole refresh, Start and then the end status given as a number. The case names below
    // tell which ending each number stands for.
    const auto refresh = [&](int status) {
        notify->processSyncStatus(Corvane::SyncStatusEvent::Start);
        notify->processSyncStatus(static_cast<Corvane::SyncStatusEvent::Status>(status));
    };
    struct Case
    {
        const char *name;
        std::function<void()> act;
        QString text;
        // Held against the label's wordWrap after each case, so the flag has to be switched off
        // again when a short text follows a long one.
        bool wraps; // a state's or an error's message may be long
    };
    const Case cases[] = {
        {"success", [&] { refresh(1); }, lastUpdate, false},
        {"generic failure", [&] { refresh(2); }, "Update failed. Try again later.", true},
        {"server full", [&] { refresh(5); },
         "Insufficient online storage, please upgrade your account to add more space", true},
        {"computer full", [&] { refresh(6); }, "Insufficient computer storage, please remove items to free up space",
         true},
        {"cancelled", [&] { refresh(11); }, "Last Update: Canceled", false},
        {"network lost", [&] { refresh(9); }, "Offline. The server cannot be reached.", true},
        {"offline", [&] { notify->setOffline(); }, "Offline. The server cannot be reached.", true},
        {"sync disabled offline", [&] { notify->setOfflineSyncDisabled(); }, "Syncing disabled", true},
        {"sync disabled online", [&] { notify->setOnlineSyncDisabled(); }, "Syncing disabled", true},
        {"online", [&] { notify->setOnline(); }, lastUpdate, false},
        {"success after a failure", [&] { refresh(2); refresh(1); }, lastUpdate, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.act();
        EXPECT_EQ(line->text(), c.text);
        // The tool tip repeats the status line under the application's name, so the two have to
        // change together.
        EXPECT_EQ(icon.toolTip(), "Test App\n" + c.text);
        EXPECT_EQ(line->wordWrap(), c.wraps);
    }
}

// The items a refresh left out stay listed, with their reasons, behind a link of the panel until
// the next refresh ends; a refresh that leaves nothing out hides the link.
TEST_F(TrayWidgetTest, TheLastRefreshsUnsyncedItemsAreListedWithTheirReasons)
{
    m_panel.reset();
    // Needed for the expected rows: the path of a history event is shown relative to this folder,
    // as in "Docs/report.odt".
    m_config->setRootFolderPath("/home/alice/Test App");
    ClientTrayIcon icon(brand(), *m_config);
    std::unique_ptr<NotifyController> notify = NotifyControllerUtils::getNotifyController(&icon, brand(), m_config);
    notify->setupHistoryStore();
    TrayWidget *panel = icon.panel();
    auto *link = panel->findChild<QPushButton *>("m_notSyncedButton");
    ASSERT_NE(link, nullptr);
    // The panel is not shown in this test. isVisibleTo() asks whether the link would be visible if
    // it were, where isVisible() would be false throughout.
    EXPECT_FALSE(link->isVisibleTo(panel));

    // Sends what the sync engine would report about one item. The path is given relative to the
    // root folder and made absolute here.
    const auto history = [&](const char *guid, const char *path, int operation, int result) {
        HistoryEvent e(guid, std::string("/home/alice/Test App/") + path, HistoryEvent::Operation(operation));
        e.setResult(HistoryEvent::Result(result));
        notify->historyEventReceived(e);
    };
    notify->processSyncStatus(Corvane::SyncStatusEvent::Start);
    notify->sourceItemExcluded({{"itemName", "Shared"}, {"ID", "1"}, {"excludedReason", "InvalidPermissions"},
                                {"activityType", "MOD"}, {"isFolder", true}});
    // The filter's history event and the report's entry for one item make one row.
    history("2", "Docs/a:b.txt", HistoryEvent::Excluded, HistoryEvent::ExcludedByInvalidName);
    notify->sourceItemExcluded({{"itemName", "a:b.txt"}, {"ID", "2"}, {"excludedReason", "InvalidChar"},
                                {"activityType", "ADD"}, {"isFolder", false}});
    history("3", "big.iso", HistoryEvent::Excluded, HistoryEvent::ExcludedBySize);
    notify->sourceItemExcluded({{"itemName", "big.iso"}, {"ID", "3"}, {"excludedReason", "TooLarge"},
                                {"activityType", "ADD"}, {"isFolder", false}});
    history("4", "Docs/report.odt", HistoryEvent::RemoteAdd, HistoryEvent::OtherFailure);
    history("5", "photo.jpg", HistoryEvent::LocalAdd, HistoryEvent::OtherFailure);
    // The same guid fails and then succeeds within one refresh, so it has to drop off the list
    // again. Only 1 to 5 remain, which makes the "5 items" below.
    history("6", "later.txt", HistoryEvent::LocalAdd, HistoryEvent::OtherFailure);
    history("6", "later.txt", HistoryEvent::LocalAdd, HistoryEvent::Succeeded);
    history("7", "fine.txt", HistoryEvent::LocalAdd, HistoryEvent::Succeeded);
    EXPECT_FALSE(link->isVisibleTo(panel)) << "listed when the refresh ends";
    notify->processSyncStatus(Corvane::SyncStatusEvent::Success);
    EXPECT_TRUE(link->isVisibleTo(panel));
    EXPECT_EQ(link->text(), "5 items not synced");

    QTest::mouseClick(link, Qt::LeftButton);
    NotSyncedItemsDialog *dialog = panel->notSyncedDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(panel->isVisible());
    auto *list = dialog->findChild<QTreeWidget *>("m_itemsList");
    QStringList rows;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        rows << list->topLevelItem(i)->text(0) + " | " + list->topLevelItem(i)->text(1);
    // Sorted without regard to case: a comparison by character code would put "Docs" and "Shared"
    // first. Item 2 appears under the report's itemName, without its folder. A failed RemoteAdd
    // reads as an upload that did not work, a failed LocalAdd as a save on this computer.
    EXPECT_EQ(rows, (QStringList{
                        "a:b.txt | Its name holds characters that are not allowed",
                        "big.iso | Too large to be synced",
                        "Docs/report.odt | Could not be uploaded",
                        "photo.jpg | Could not be saved on this computer",
                        "Shared | No permission to save it in the cloud",
                    }));
    QTest::mouseClick(dialog->findChild<QPushButton *>("m_defaultButton"), Qt::LeftButton);
    EXPECT_FALSE(dialog->isVisible());

    notify->processSyncStatus(Corvane::SyncStatusEvent::Start);
    EXPECT_TRUE(link->isVisibleTo(panel)) << "the list stands while the next refresh runs";
    notify->processSyncStatus(Corvane::SyncStatusEvent::Success);
    EXPECT_FALSE(link->isVisibleTo(panel));
}

// On a German desktop the panel's link and the list of items not synced speak German, each
// reason in its own words: a link in a folder's place, a name too long, a size that is not valid.
TEST_F(TrayWidgetTest, UnsyncedItemsAndTheirReasonsInGerman)
{
    QTranslator translator;
    ASSERT_TRUE(translator.load(QStringLiteral(SYNC_BUILD_DIR "/stage/Resources/i18n/de.qm")));
    // Installed before the icon and its panel are built, so texts set in their constructors are
    // already translated.
    QCoreApplication::installTranslator(&translator);
    m_panel.reset();
    m_config->setRootFolderPath("/home/alice/Test App");
    {
        ClientTrayIcon icon(brand(), *m_config);
        std::unique_ptr<NotifyController> notify =
            NotifyControllerUtils::getNotifyController(&icon, brand(), m_config);
        notify->setupHistoryStore();
        TrayWidget *panel = icon.panel();
        auto *link = panel->findChild<QPushButton *>("m_notSyncedButton");
        ASSERT_NE(link, nullptr);

        notify->processSyncStatus(Corvane::SyncStatusEvent::Start);
        notify->sourceItemExcluded({{"itemName", "sub"}, {"ID", "1"}, {"excludedReason", "LinkInPlace"},
                                    {"activityType", "MOD"}, {"isFolder", true}});
        notify->sourceItemExcluded({{"itemName", "lang.txt"}, {"ID", "2"}, {"excludedReason", "NameTooLong"},
                                    {"activityType", "ADD"}, {"isFolder", false}});
        notify->sourceItemExcluded({{"itemName", "groesse.bin"}, {"ID", "3"}, {"excludedReason", "InvalidSize"},
                                    {"activityType", "ADD"}, {"isFolder", false}});
        notify->processSyncStatus(Corvane::SyncStatusEvent::Success);
        EXPECT_EQ(link->text(), "3 Elemente nicht synchronisiert");

        QTest::mouseClick(link, Qt::LeftButton);
        NotSyncedItemsDialog *dialog = panel->notSyncedDialog();
        ASSERT_NE(dialog, nullptr);
        auto *list = dialog->findChild<QTreeWidget *>("m_itemsList");
        QStringList rows;
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            rows << list->topLevelItem(i)->text(0) + " | " + list->topLevelItem(i)->text(1);
        // The items were reported as sub, lang.txt, groesse.bin and come out in the reverse order,
        // so the list is sorted by name and does not keep the order of arrival.
        EXPECT_EQ(rows, (QStringList{
                            "groesse.bin | Der Server gibt eine ungültige Größe dafür an",
                            "lang.txt | Der Name ist für diesen Computer zu lang",
                            "sub | An seiner Stelle steht auf diesem Computer ein symbolischer Link",
                        }));
        dialog->close();
    }
    // The translator applies to the whole application, and the other tests expect English texts.
    QCoreApplication::removeTranslator(&translator);
}

// The list of items not synced is a window of the application like the others: its name and icon
// in the title. At its first size each German reason wraps onto lines of its own rather than
// being cut with "...".
TEST_F(TrayWidgetTest, TheListOfItemsNotSyncedCarriesTheAppsNameAndWrapsItsReasons)
{
    QTranslator translator;
    ASSERT_TRUE(translator.load(QStringLiteral(SYNC_BUILD_DIR "/stage/Resources/i18n/de.qm")));
    QCoreApplication::installTranslator(&translator);
    m_panel.reset();
    {
        ClientTrayIcon icon(brand(), *m_config);
        std::unique_ptr<NotifyController> notify =
            NotifyControllerUtils::getNotifyController(&icon, brand(), m_config);
        TrayWidget *panel = icon.panel();
        notify->processSyncStatus(Corvane::SyncStatusEvent::Start);
        int id = 0;
        for (const char *reason : {"LinkInPlace", "LinkOutsideRoot", "InvalidCharPath", "InvalidSize"}) {
            // The elements of a braced list are evaluated from left to right, so ++id takes effect
            // before number(id), and the first item is "item1.txt" with ID "1".
            notify->sourceItemExcluded({{"itemName", QString("item%1.txt").arg(++id)}, {"ID", QString::number(id)},
                                        {"excludedReason", reason}, {"activityType", "ADD"}, {"isFolder", false}});
        }
        notify->processSyncStatus(Corvane::SyncStatusEvent::Success);
        QTest::mouseClick(panel->findChild<QPushButton *>("m_notSyncedButton"), Qt::LeftButton);
        NotSyncedItemsDialog *dialog = panel->notSyncedDialog();
        ASSERT_NE(dialog, nullptr);
        // Column widths and row heights are settled once the window is on the screen, and the
        // measurements below depend on them.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
        EXPECT_EQ(dialog->windowTitle(), "Test App - Nicht synchronisierte Elemente");
        const QIcon appIcon(QPixmap(brand()->getAppIconPicture()));
        ASSERT_FALSE(appIcon.isNull());
        // Compares the pictures at 32 pixels, since QIcon has no comparison of its own.
        EXPECT_EQ(dialog->windowIcon().pixmap(32).toImage(), appIcon.pixmap(32).toImage());

        auto *list = dialog->findChild<QTreeWidget *>("m_itemsList");
        ASSERT_EQ(list->topLevelItemCount(), 4);
        EXPECT_TRUE(list->wordWrap());
        EXPECT_EQ(list->textElideMode(), Qt::ElideNone);
        const QFontMetrics metrics(list->font());
        int wrapped = 0;
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            const QModelIndex reason = list->model()->index(i, 1);
            const QString text = reason.data().toString();
            SCOPED_TRACE(text.toStdString());
            // What the text needs at the width its cell has, set on lines at word breaks.
            const QRect cell = list->visualRect(reason);
            // Qt's common style keeps a margin of PM_FocusFrameHMargin + 1 on each side of an
            // item's text, so the text has less room than the cell is wide.
            const int textWidth = cell.width() - 2 * (list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1);
            // The height of 10000 is just ample room, so the result tells how tall the wrapped
            // text really is.
            const QRect needed = metrics.boundingRect(QRect(0, 0, textWidth, 10000), Qt::TextWordWrap, text);
            // Lines break only between words, so a single word wider than the column would show up
            // here as too much width.
            EXPECT_LE(needed.width(), textWidth);
            EXPECT_LE(needed.height(), cell.height());
            if (needed.height() > metrics.height())
                ++wrapped;
        }
        // Keeps the test from passing on texts that fit one line, where it would prove nothing
        // about wrapping.
        EXPECT_GT(wrapped, 0) << "no reason was long enough to need a second line";
        dialog->close();
    }
    QCoreApplication::removeTranslator(&translator);
}

// The icon gathers incoming items and hands them to the panel from the event loop. The loop below
// makes 6000 calls without returning to it, and the panel may be updated at most twice in that
// time.
TEST_F(TrayWidgetTest, ManyEventsReachThePanelInAFewUpdates)
{
    m_panel.reset();
    ClientTrayIcon icon(brand(), *m_config);
    icon.setState(State::Syncing);
    TransferingItems items;
    for (int i = 1; i <= 2000; ++i) {
        items.addItem(QString::number(i), QString("f%1.txt").arg(i));
        icon.addTransferingItems(items);
        // Empties the set again, so the last state passed on holds no transfer. That is why no
        // transfer row may be left at the end, although 2000 items passed through.
        items.removeItem(QString::number(i));
        icon.addTransferingItems(items);
        icon.addHistoryEntry(event(i));
    }
    EXPECT_LE(icon.panelUpdates(), 2) << "a burst waits for the next slot";
    // waitFor lets the event loop run, so the gathered items reach the panel. It keeps the last 60
    // events, 1941 to 2000, with 2000 on top.
    ASSERT_TRUE(waitFor([&] { return icon.panel()->recentRowCount() == 60; }, 5000));
    EXPECT_EQ(icon.panel()->recentRows().front()->getGuid(), "2000");
    EXPECT_EQ(icon.panel()->transferRowCount(), 0);
    EXPECT_LE(icon.panelUpdates(), 3);
}

TEST_F(TrayWidgetTest, AClickOpensThePanelAndASecondClosesIt)
{
    m_panel.reset();
    ClientTrayIcon icon(brand(), *m_config);
    icon.setState(State::Online);
    QSignalSpy quota(&icon, &ClientTrayIcon::updateQuotaRequest);
    // Emitting the signal by hand stands for a click, so the test needs no system tray to click
    // on.
    emit icon.activated(QSystemTrayIcon::Trigger);
    EXPECT_TRUE(icon.panel()->isVisible());
    EXPECT_EQ(quota.count(), 1);
    emit icon.activated(QSystemTrayIcon::Trigger);
    EXPECT_FALSE(icon.panel()->isVisible());
    EXPECT_EQ(quota.count(), 1) << "closing asks for no quota";
}

TEST_F(TrayWidgetTest, TheIconOpensTheRootFolderTheWebSiteAndTheContactsPage)
{
    m_panel.reset();
    UrlCatcher catcher;
    for (const char *scheme : {"file", "https", "http"})
        QDesktopServices::setUrlHandler(scheme, &catcher, "open");
    ClientTrayIcon icon(brand(), *m_config);
    LogCapture log;
    m_config->setRootFolderPath("");
    icon.openDrive();
    // With no root folder set, the call has to end in a warning and open nothing.
    EXPECT_TRUE(catcher.opened.isEmpty());
    EXPECT_TRUE(log.contains(el::Level::Warning, "Root folder path is empty"));
    m_config->setRootFolderPath("/home/alice/Test App");
    icon.openDrive();
    m_config->setSyncURL("http://127.0.0.1:9");
    icon.goToWebsite();
    icon.showContacts();
    // The folder is opened with a slash at its end although the config holds none. The contacts
    // page hangs from the sync URL set above, while the web site does not follow it.
    EXPECT_EQ(catcher.opened, (QList<QUrl>{QUrl::fromLocalFile("/home/alice/Test App/"), QUrl("https://testapp.example"),
                                           QUrl("http://127.0.0.1:9/contacts")}));
    // Undone before catcher goes out of scope, so that no handler is left pointing at it.
    for (const char *scheme : {"file", "https", "http"})
        QDesktopServices::unsetUrlHandler(scheme);
}

#include "TrayWidgetTest.moc"

// A name too long for the item column shows its start and its end around an ellipsis, never cut
// off at the column's edge; its tool tip holds it whole, and a column wide enough shows it whole.
TEST_F(TrayWidgetTest, ANameLongerThanItsColumnIsShortenedInTheMiddle)
{
    m_panel.reset();
    ClientTrayIcon icon(brand(), *m_config);
    std::unique_ptr<NotifyController> notify = NotifyControllerUtils::getNotifyController(&icon, brand(), m_config);
    TrayWidget *panel = icon.panel();
    // 7 + 285 + 8 = 300 characters. The distinct start and end let the checks below tell which
    // parts were kept.
    const QString name = "report-" + QString(285, 'x') + "-end.pdf";
    notify->processSyncStatus(Corvane::SyncStatusEvent::Start);
    notify->sourceItemExcluded({{"itemName", name}, {"ID", "1"}, {"excludedReason", "NameTooLong"},
                                {"activityType", "ADD"}, {"isFolder", false}});
    notify->processSyncStatus(Corvane::SyncStatusEvent::Success);
    QTest::mouseClick(panel->findChild<QPushButton *>("m_notSyncedButton"), Qt::LeftButton);
    NotSyncedItemsDialog *dialog = panel->notSyncedDialog();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    auto *list = dialog->findChild<QTreeWidget *>("m_itemsList");
    ASSERT_EQ(list->topLevelItemCount(), 1);
    const QModelIndex cell = list->model()->index(0, 0);
    const int textWidth =
        list->visualRect(cell).width() - 2 * (list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1);
    // The shortening shows in the model's own text and is not left to painting, so it can be read
    // from the cell without looking at pixels.
    const QString shown = cell.data().toString();
    EXPECT_TRUE(shown.startsWith("report-")) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith("-end.pdf")) << shown.toStdString();
    // 0x2026 is the single ellipsis character, not three full stops.
    EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
    EXPECT_LE(QFontMetrics(list->font()).horizontalAdvance(shown), textWidth);
    EXPECT_EQ(cell.data(Qt::ToolTipRole).toString(), name);

    // The extra 40 pixels leave room for the cell's margins, so the whole name fits.
    list->setColumnWidth(0, QFontMetrics(list->font()).horizontalAdvance(name) + 40);
    // Waits because the text need not change at once when the column does. The index is fetched
    // anew on each try and so does not depend on the old one staying valid.
    EXPECT_TRUE(QTest::qWaitFor([&] { return list->model()->index(0, 0).data().toString() == name; }));
    dialog->close();
}

