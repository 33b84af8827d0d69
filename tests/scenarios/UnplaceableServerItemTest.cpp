#include "support/SyncScenario.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>

#include <string>
#include <vector>

// A server file whose name is longer than the file system here takes cannot be placed: it is
// reported as left out (as an item of invalid characters is, which the tray shows), it is not
// downloaded again at every refresh while the server leaves it as it is, no spool file stays
// behind, and the rest of the account syncs.

namespace {

int downloadsSince(SyncScenario &scenario, qint64 after)
{
    int count = 0;
    for (const auto &entry : scenario.server().requestLog().entries(after))
        count += entry.path == "/sapi/download/file" ? 1 : 0;
    return count;
}

qint64 lastRequest(SyncScenario &scenario)
{
    const auto entries = scenario.server().requestLog().entries();
    return entries.empty() ? 0 : entries.back().sequence;
}

int spoolFiles(const SyncScenario::Device &device)
{
    int count = 0;
    QDirIterator it(QString::fromStdString(device.home()), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        count += it.next().contains("orvium_spool/") ? 1 : 0;
    return count;
}

} // namespace

TEST(UnplaceableServerItem, ANameTooLongIsReportedOnceAndNotFetchedAgain)
{
    SyncScenario scenario;
    SyncScenario::Device *a = scenario.addDevice("A");
    ASSERT_TRUE(a);
    ASSERT_TRUE(isSuccess(scenario.refresh(*a)));

    const std::string longName = std::string(300, 'n') + ".txt";
    ASSERT_TRUE(scenario.serverWrite(longName, "cannot land here"));
    ASSERT_TRUE(scenario.serverWrite("fine.txt", "lands here"));
    const qint64 before = lastRequest(scenario);
    std::size_t logStart = a->log().size();
    scenario.refresh(*a);
    EXPECT_EQ(a->read("fine.txt"), "lands here");
    const std::string first = a->log().substr(logStart);
    EXPECT_NE(first.find("addExcludedItem"), std::string::npos) << first;
    EXPECT_EQ(spoolFiles(*a), 0);

    // Later refreshes leave it alone while the server does.
    const qint64 after = lastRequest(scenario);
    logStart = a->log().size();
    EXPECT_TRUE(isSuccess(scenario.refresh(*a))) << a->log().substr(logStart);
    EXPECT_TRUE(isSuccess(scenario.refresh(*a))) << a->log().substr(logStart);
    EXPECT_EQ(downloadsSince(scenario, after), 0) << a->log().substr(logStart);
    EXPECT_EQ(spoolFiles(*a), 0);
    EXPECT_LE(downloadsSince(scenario, before), 1);
}

// What the server trashes of what was left out here never stood on this disk: its record goes
// with no error, as for anything deleted, and the refreshes after it are clean.
TEST(UnplaceableServerItem, TrashedWhileLeftOutGoesWithoutAnError)
{
    const std::string longName = std::string(300, 'n') + ".txt";
    const std::string longFolder = std::string(300, 'd');
    struct Row
    {
        const char *name;
        std::vector<std::string> writes;
        std::string trashed;
    };
    const Row rows[] = {
        {"a file of a name too long", {longName}, longName},
        {"a file in a folder of a name too long", {longFolder + "/a.txt"}, longFolder + "/a.txt"},
        {"a folder of a name too long", {longFolder + "/a.txt"}, longFolder},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        SyncScenario scenario;
        SyncScenario::Device *a = scenario.addDevice("A");
        ASSERT_TRUE(a);
        for (const std::string &path : row.writes) {
            const std::size_t slash = path.find('/');
            if (slash != std::string::npos)
                ASSERT_GT(scenario.serverMkdir(path.substr(0, slash)), 0);
            ASSERT_TRUE(scenario.serverWrite(path, "cannot land here"));
        }
        ASSERT_TRUE(scenario.serverWrite("fine.txt", "lands here"));
        ASSERT_TRUE(isSuccess(scenario.refresh(*a)));
        ASSERT_EQ(a->read("fine.txt"), "lands here");

        ASSERT_GT(scenario.serverTrash(row.trashed), 0);
        ASSERT_TRUE(scenario.serverWrite("fine.txt", "lands here too"));
        const std::size_t logStart = a->log().size();
        EXPECT_TRUE(isSuccess(scenario.refresh(*a)));
        EXPECT_EQ(a->read("fine.txt"), "lands here too");
        EXPECT_TRUE(isSuccess(scenario.refresh(*a)));
        const std::string log = a->log().substr(logStart);
        EXPECT_EQ(log.find("[ERROR]"), std::string::npos) << log;
    }
}
