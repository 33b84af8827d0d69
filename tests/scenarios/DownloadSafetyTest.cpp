#include "support/SyncScenario.h"

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {

// Content of the given length that tells its versions apart at every offset.
std::string content(size_t length, char version)
{
    std::string text(length, '\0');
    for (size_t i = 0; i < length; ++i)
        text[i] = char('a' + (i * 7 + size_t(version)) % 26);
    return text;
}

// Where a device's engine keeps the spool file of a download; empty when there is none.
std::string spoolFile(const SyncScenario::Device &device, const std::string &name)
{
    QDirIterator it(QString::fromStdString(device.home()), {QString::fromStdString(name)}, QDir::Files | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString found = it.next();
        if (found.contains("spool"))
            return found.toStdString();
    }
    return {};
}

// The values of the "Range" header of the file downloads since the given request.
std::vector<std::string> downloadRanges(SyncScenario &scenario, qint64 after)
{
    std::vector<std::string> ranges;
    for (const auto &entry : scenario.server().requestLog().entries(after)) {
        if (entry.path != "/sapi/download/file")
            continue;
        std::string range = "-";
        for (const auto &header : entry.headers)
            if (header.first == "Range")
                range = header.second;
        ranges.push_back(range);
    }
    return ranges;
}

qint64 lastRequest(SyncScenario &scenario)
{
    const auto entries = scenario.server().requestLog().entries();
    return entries.empty() ? 0 : entries.back().sequence;
}

} // namespace

// An interrupted download goes on where it stopped in the next run of the engine, but only
// while the server still has the version it began with: the head of one version never meets
// the tail of another, and a finished spool file of an older version is never placed.
TEST(DownloadSafetyTest, SpoolFileIsContinuedOnlyForItsOwnVersion)
{
    SyncScenario scenario;
    SyncScenario::Device *a = scenario.addDevice("A");
    SyncScenario::Device *b = scenario.addDevice("B");
    ASSERT_TRUE(a && b);
    ASSERT_TRUE(scenario.settle());

    // The same version: continued with a range request.
    const std::string same = content(20000, 1);
    const qint64 sameId = scenario.serverWrite("same.bin", same);
    scenario.server().faults().dropNextDownloads(5000);
    EXPECT_FALSE(scenario.refresh(*b) == 1);
    const std::string sameSpool = spoolFile(*b, std::to_string(sameId) + ".bin");
    ASSERT_FALSE(sameSpool.empty());
    EXPECT_EQ(QFileInfo(QString::fromStdString(sameSpool)).size(), 5000);
    qint64 mark = lastRequest(scenario);
    EXPECT_EQ(scenario.refresh(*b), 1);
    EXPECT_EQ(downloadRanges(scenario, mark), std::vector<std::string>{"bytes=5000-19999"});
    EXPECT_TRUE(b->read("same.bin") == same);

    // Edited on the server after the interruption, the size unchanged.
    const qint64 editedId = scenario.serverWrite("edited.bin", content(20000, 2));
    scenario.server().faults().dropNextDownloads(5000);
    EXPECT_FALSE(scenario.refresh(*b) == 1);
    ASSERT_FALSE(spoolFile(*b, std::to_string(editedId) + ".bin").empty());
    const std::string edited = content(20000, 3);
    scenario.serverWrite("edited.bin", edited);
    mark = lastRequest(scenario);
    EXPECT_EQ(scenario.refresh(*b), 1);
    EXPECT_EQ(downloadRanges(scenario, mark), std::vector<std::string>{"-"});
    EXPECT_TRUE(b->read("edited.bin") == edited);

    // A whole spool file of an earlier version, as a run ended before it was placed leaves it.
    const qint64 oldId = scenario.serverWrite("old.bin", content(9000, 4));
    const std::string placed = spoolFile(*b, std::to_string(editedId) + ".bin");
    EXPECT_TRUE(placed.empty()) << placed;
    const std::string spoolFolder = QFileInfo(QString::fromStdString(sameSpool)).path().toStdString();
    const std::string oldSpool = spoolFolder + "/" + std::to_string(oldId) + ".bin";
    {
        QFile out(QString::fromStdString(oldSpool));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        const std::string old = content(9000, 4);
        ASSERT_EQ(out.write(old.data(), qint64(old.size())), qint64(old.size()));
    }
    const std::string newer = content(9000, 5);
    scenario.serverWrite("old.bin", newer);
    EXPECT_EQ(scenario.refresh(*b), 1);
    EXPECT_TRUE(b->read("old.bin") == newer);

    ASSERT_TRUE(scenario.settle());
    EXPECT_TRUE(scenario.converged());
}

// A folder renamed on the server together with a new version of a file inside: the new
// version takes the file's place under the new folder name, with no conflict copy, and the
// next refreshes change nothing.
TEST(DownloadSafetyTest, NewVersionInsideRenamedFolderReplacesTheFile)
{
    struct Case
    {
        const char *name;
        const char *newName; // of the file, null when only the folder is renamed
    };
    const Case cases[] = {{"file edited", nullptr}, {"file edited and renamed", "g.txt"}};
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        SyncScenario scenario;
        SyncScenario::Device *a = scenario.addDevice("A");
        SyncScenario::Device *b = scenario.addDevice("B");
        ASSERT_TRUE(a && b);
        scenario.serverMkdir("d");
        scenario.serverWrite("d/f.txt", "the first version");
        ASSERT_TRUE(scenario.settle());
        ASSERT_EQ(b->read("d/f.txt"), "the first version");

        scenario.serverRename("d", "e");
        scenario.serverWrite("e/f.txt", "the second version, a little longer");
        const std::string file = row.newName ? std::string("e/") + row.newName : std::string("e/f.txt");
        if (row.newName)
            scenario.serverRename("e/f.txt", row.newName);
        EXPECT_EQ(scenario.refresh(*b), 1);
        EXPECT_EQ(b->read(file), "the second version, a little longer");
        EXPECT_EQ(SyncScenario::describe(b->tree()), SyncScenario::describe(scenario.serverTree()));

        ASSERT_TRUE(scenario.settle());
        EXPECT_TRUE(scenario.converged());
        EXPECT_EQ(scenario.serverTree().size(), 2u) << SyncScenario::describe(scenario.serverTree());
    }
}
