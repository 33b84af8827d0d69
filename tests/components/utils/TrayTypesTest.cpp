/*
 * Checks small helpers of a desktop client: date texts, transfer percentages, the refresh and
 * contacts signals, list comparison, the language choice, the branded style sheet and moving items
 * into a folder. Each test builds what it needs itself, and those that touch user files work in a
 * temporary folder. The signals are counted by lambdas connected without a receiver object, which
 * Qt calls directly, so a count is valid as soon as the emitting call returns and no event loop is
 * needed.
 */
#include "app/common/BrandLoader.h"
#include "app/common/BrandingInterface.h"
#include "components/contacts/ContactsConnector.h"
#include "components/contacts/ContactsPermissionLinux.h"
#include "components/contactsWatcher/ContactsWatcher.h"
#include "components/movetodrive/MoveToDrive.h"
#include "components/utils/ApplicationSetup.h"
#include "components/utils/Containers.h"
#include "components/utils/DateTimeFormatter.h"
#include "components/utils/RefreshState.h"
#include "components/utils/TransferingItems.h"
#include "support/QtPrinters.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>

namespace {

TEST(TrayTypesTest, DateTextsNameTodayYesterdayOrTheDate)
{
    const DateTimeFormatter formatter;
    // The texts depend on how far a date lies from the current day, so the inputs are counted from
    // today instead of being fixed dates.
    const QDate today = QDate::currentDate();
    // A single-digit hour and minute show that the hour stays unpadded while the minutes keep two
    // digits: 9:05.
    const QDateTime todayMorning(today, QTime(9, 5));
    EXPECT_EQ(formatter.getLastUpdateTime(todayMorning), "Last Update: Today at 9:05");
    EXPECT_EQ(formatter.getLastUpdateTime(QDateTime(today.addDays(-1), QTime(23, 59))), "Last Update: Yesterday at 23:59");
    const QDateTime twoDaysAgo(today.addDays(-2), QTime(14, 0));
    EXPECT_EQ(formatter.getLastUpdateTime(twoDaysAgo),
              "Last Update: " + twoDaysAgo.toString("yyyy/M/d") + " at 14:00");

    EXPECT_EQ(formatter.getUpdatedTime(todayMorning), "Updated at 9:05");
    // One minute past midnight still counts as yesterday, so the calendar day decides and not 24
    // elapsed hours. Unlike the text for today, this one leaves out the time.
    EXPECT_EQ(formatter.getUpdatedTime(QDateTime(today.addDays(-1), QTime(0, 1))), "Updated yesterday");
    EXPECT_EQ(formatter.getUpdatedTime(QDateTime(QDate(2024, 3, 7), QTime(8, 0))), "Updated on 2024/3/7");
    // A default-constructed QDateTime is invalid, and both functions answer it with an empty text.
    EXPECT_EQ(formatter.getUpdatedTime(QDateTime()), "");
    EXPECT_EQ(formatter.getLastUpdateTime(QDateTime()), "");
}

TEST(TrayTypesTest, TransferingItemsKeepTheFirstEntryAndIgnoreUnknownKeys)
{
    TransferingItems items;
    // "20" goes in before "10", so the list check further down shows that items come back in key
    // order, not in the order of adding.
    items.addItem("20", "b.txt");
    items.addItem("10", "a.txt");
    items.setItemTotalSize("20", 3);
    items.setItemTransferedSize("20", 1);
    // Adding a key again changes neither the name nor the sizes: the entry stays "b.txt" with 1 of
    // 3 transferred.
    items.addItem("20", "other name");
    items.setItemTransferedSize("99", 5);

    EXPECT_FALSE(items.hasItem("99"));
    EXPECT_EQ(items.getItem("20").itemName(), "b.txt");
    // 1 of 3 is 33.3 percent, given as the whole number 33.
    EXPECT_EQ(items.getItem("20").percentage(), 33);
    EXPECT_EQ(items.getItem("10").percentage(), 0) << "no total size yet";
    // An unknown key yields an item with an empty key instead of an error, so a caller has to look
    // at the key or ask hasItem first.
    EXPECT_EQ(items.getItem("99").itemKey(), "");
    const QList<TransferingItems::ItemInfo> list = items.getItems();
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].itemKey(), "10");
    EXPECT_EQ(list[1].itemKey(), "20");

    // The percentage is not capped: 6 of 3 gives 200.
    items.setItemTransferedSize("20", 6);
    EXPECT_EQ(items.getItem("20").percentage(), 200);
    // The result is the number of entries removed, so a second removal gives 0.
    EXPECT_EQ(items.removeItem("20"), 1);
    EXPECT_EQ(items.removeItem("20"), 0);
    items.clear();
    EXPECT_TRUE(items.getItems().isEmpty());
}

TEST(TrayTypesTest, RefreshStateSignalsOnEveryCall)
{
    RefreshState state(false);
    int started = 0;
    int completed = 0;
    QObject::connect(&state, &RefreshState::refreshStarted, [&] { ++started; });
    QObject::connect(&state, &RefreshState::refreshCompleted, [&] { ++completed; });
    state.setRefreshRunning(true);
    // The state is already true, yet the signal goes out again. Starts and completions therefore
    // need not pair up: here there are two starts and one completion.
    state.setRefreshRunning(true);
    EXPECT_TRUE(state.isRefreshRunning());
    state.setRefreshRunning(false);
    EXPECT_EQ(started, 2);
    EXPECT_EQ(completed, 1);
}

TEST(TrayTypesTest, ContainersCompareExactlyWithoutOrder)
{
    EXPECT_TRUE(Containers::equal(QStringList{"a", "b"}, QStringList{"b", "a"}));
    // Repeats are not counted: the sizes match and the "a" of the first list occurs in the second,
    // which is enough.
    EXPECT_TRUE(Containers::equal(QStringList{"a", "a"}, QStringList{"a", "b"}));
    EXPECT_FALSE(Containers::equal(QStringList{"a"}, QStringList{"a", "b"}));
    EXPECT_TRUE(Containers::equal(QStringList{}, QStringList{}));
    EXPECT_FALSE(Containers::equal(std::vector<std::string>{"A"}, std::vector<std::string>{"a"}));
    EXPECT_TRUE(Containers::contain(std::vector<std::string>{"x", "y"}, "y"));
    EXPECT_FALSE(Containers::contain(QStringList{"Y"}, "y"));
}

TEST(TrayTypesTest, LanguageChoice)
{
    // This changes Qt's default locale but not QLocale::system(), from which the expected name is
    // read, so the choice has to follow the system's locale and not the default.
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    const QString system = QLocale::system().name();
    // The preferred language wins even when it is not offered.
    EXPECT_EQ(getLanguage({"en"}, "fr", "en"), "fr");
    EXPECT_EQ(getLanguage({system, "en"}, "", "en"), system);
    // When the full name is not offered, its language part is enough: pt_BR would match "pt". If
    // that fails too, the third argument is returned, even when it is empty.
    EXPECT_EQ(getLanguage({system.split('_').first(), "en"}, "", ""), system.split('_').first());
    EXPECT_EQ(getLanguage({"xx"}, "", "en"), "en");
    EXPECT_EQ(getLanguage({"xx"}, "", ""), "");
}

TEST(TrayTypesTest, StyleSheetGetsTheBrandColours)
{
    BrandingInterface *brand = loadBrand(QStringLiteral(SYNC_BUILD_DIR "/stage/PlugIns/brand"));
    ASSERT_NE(brand, nullptr);
    // The colours expected below are derived from this value, so they have to change together with
    // the brand's main colour.
    ASSERT_EQ(brand->getMainColor(), "#1e6fd9");
    const QString sheet = buildStyleSheet(*brand);
    ASSERT_FALSE(sheet.isEmpty()) << "the compiled-in sheets are there";
    EXPECT_FALSE(sheet.contains('@'));
    EXPECT_TRUE(sheet.contains("color: #1e6fd9;"));
    // Qt reads eight hex digits as alpha followed by the colour. 0x19 is 25 of 255, about 10
    // percent opaque, and 0x34 is 52, about 20 percent.
    EXPECT_TRUE(sheet.contains("background-color: #191e6fd9;")) << "the lighter-90 colour";
    EXPECT_TRUE(sheet.contains("border: 1px solid #341e6fd9;")) << "the lighter-80 colour";
    EXPECT_TRUE(sheet.contains("font-family: \"System Regular\"")) << "mac.css follows generic.css";
}

TEST(TrayTypesTest, ContactsAvailableOnlyWhenGranted)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    ContactsPermissionLinux::setFolder(folder.path().toStdString());
    EXPECT_FALSE(ContactsConnector::isContactsAvailable()) << "no state is refused";
    // Each state is written to the same file and seen by the next call, so an earlier answer is
    // not kept. Unknown text counts as not granted.
    for (const auto &[state, available] : {std::pair{"granted", true}, {"refused", false}, {"undecided", false}, {"??", false}}) {
        TestFiles::write(folder.path().toStdString() + "/contacts-permission", state);
        EXPECT_EQ(ContactsConnector::isContactsAvailable(), available) << state;
    }
    // The folder is set through a static function and would outlast this test, while QTemporaryDir
    // removes the folder itself.
    ContactsPermissionLinux::setFolder({});
}

TEST(TrayTypesTest, ContactsChangesDuringABlockGiveOneRequestAtTheUnblock)
{
    ContactsWatcher watcher("");
    int requests = 0;
    QObject::connect(&watcher, &ContactsWatcher::refreshRequest, [&] { ++requests; });
    emit watcher.changeDetected();
    emit watcher.changeDetected();
    EXPECT_EQ(requests, 2);

    watcher.blockRefreshRequests();
    // The three changes are remembered as one pending request, which goes out at the unblock: 2 +
    // 1 = 3.
    for (int i = 0; i < 3; ++i)
        emit watcher.changeDetected();
    EXPECT_EQ(requests, 2);
    watcher.unblockRefreshRequests();
    EXPECT_EQ(requests, 3);

    watcher.blockRefreshRequests();
    emit watcher.changeDetected();
    // The discard has to come before the unblock, which would otherwise send the pending request
    // at once.
    watcher.discardPendingChanges();
    watcher.unblockRefreshRequests();
    EXPECT_EQ(requests, 3);
}

TEST(TrayTypesTest, MoveToDriveLeavesTheDestinationOutAndMovesTheRest)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::string base = folder.path().toStdString();
    const std::string destination = base + "/Cloud";
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(destination)));
    TestFiles::write(base + "/a.txt", "a");
    ASSERT_TRUE(QDir().mkpath(folder.path() + "/Photos"));
    TestFiles::write(base + "/Photos/p.jpg", "p");

    // Starts as true so that the check below proves that move sets it to false.
    bool aborted = true;
    MoveToDrive mover;
    // The destination is among the items to move. It is skipped without making the call fail, and
    // the items before and after it are still moved.
    EXPECT_TRUE(mover.move({QString::fromStdString(base + "/a.txt"), QString::fromStdString(destination),
                            QString::fromStdString(base + "/Photos")},
                           destination, aborted));
    EXPECT_FALSE(aborted);
    EXPECT_EQ(TestFiles::read(destination + "/a.txt"), "a");
    EXPECT_EQ(TestFiles::read(destination + "/Photos/p.jpg"), "p");
    EXPECT_FALSE(TestFiles::exists(base + "/a.txt"));
    EXPECT_TRUE(TestFiles::exists(destination)) << "the destination itself was not moved into itself";

    // A missing item stops the move and reports it.
    EXPECT_FALSE(mover.move({QString::fromStdString(base + "/gone.txt")}, destination, aborted));
}

} // namespace
