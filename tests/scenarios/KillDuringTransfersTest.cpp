#include "common/orvium/store/StoreTestSupport.h"
#include "support/SyncScenario.h"
#include "support/WaitFor.h"

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QProcess>

#include <set>

// The engine killed (SIGKILL) in the middle of a run of uploads or downloads: what its cache
// says is in sync is whole on disk, and the next refreshes converge with nothing lost.

namespace {

const QString enginePath = QStringLiteral(SYNC_BUILD_DIR "/stage/bin/syncclient-sync");
const int fileCount = 300;

std::string content(int index)
{
    return "file " + std::to_string(index) + " " + std::string(size_t(3000 + index * 7), char('a' + index % 26));
}

std::string relativePath(int index)
{
    return "batch/f" + std::to_string(index) + ".txt";
}

int filesBelow(const std::string &folder)
{
    int count = 0;
    QDirIterator it(QString::fromStdString(folder), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        ++count;
    }
    return count;
}

std::string databaseOf(const SyncScenario::Device &device, const std::string &table)
{
    QDirIterator it(QString::fromStdString(device.configFolder()), {QString::fromStdString(table + ".db")}, QDir::Files,
                    QDirIterator::Subdirectories);
    return it.hasNext() ? it.next().toStdString() : std::string();
}

struct Case
{
    const char *name;
    bool upload;
    // Files across when the engine is killed: uploads are recorded in sync in batches, and half
    // way through some batch has been recorded and the next one not yet.
    int killAfter;
};

class KillDuringTransfers : public ::testing::TestWithParam<Case>
{
};

TEST_P(KillDuringTransfers, TheCacheHoldsOnlyWholeFilesAndTheNextRefreshConverges)
{
    const Case &c = GetParam();
    SyncScenario scenario;
    SyncScenario::Device *a = scenario.addDevice("A");
    ASSERT_TRUE(a);
    for (int i = 0; i < fileCount; ++i)
        a->write(relativePath(i), content(i));

    SyncScenario::Device *victim = a;
    // How far the transfers have come, as the other side sees it.
    std::function<int()> done = [&] { return int(scenario.serverPaths().size()); };
    if (!c.upload) {
        const int first = scenario.refresh(*a);
        ASSERT_TRUE(first == 1 || first == 16) << first;
        victim = scenario.addDevice("B");
        ASSERT_TRUE(victim);
        done = [&] { return filesBelow(victim->root()); };
    }

    QProcess engine;
    engine.setProcessEnvironment(scenario.environment(*victim));
    engine.setProcessChannelMode(QProcess::MergedChannels);
    engine.start(enginePath, {"--refresh"});
    ASSERT_TRUE(engine.waitForStarted());
    // Killed once some files have gone across, well before the last.
    const bool started =
        waitFor([&] { return done() >= c.killAfter || engine.state() == QProcess::NotRunning; }, 60000);
    engine.kill();
    engine.waitForFinished();
    ASSERT_TRUE(started);
    const int across = done();
    ASSERT_LT(across, fileCount + 1) << "the engine finished before it could be killed";
    ASSERT_EQ(engine.exitStatus(), QProcess::CrashExit);

    // Every file record is of a file that is whole on disk: its size, and for a download the
    // server's bytes.
    const std::string db = databaseOf(*victim, "media_items");
    ASSERT_FALSE(db.empty());
    int recorded = 0;
    for (const auto &row :
         StoreTest::Inspector(db).rows("SELECT local_item_path, size, guid, status FROM media_items")) {
        std::string path = row.at(0);
        if (path.empty() || path == "NULL")
            continue;
        // Kept relative to the root ("./d/f").
        if (path.rfind("./", 0) == 0)
            path = victim->root() + path.substr(1);
        else if (path[0] != '/')
            path = victim->root() + "/" + path;
        QFile file(QString::fromStdString(path));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path;
        const std::string bytes = file.readAll().toStdString();
        EXPECT_EQ(std::to_string(bytes.size()), row.at(1)) << path;
        const std::string relative = path.substr(victim->root().size() + 1);
        if (!c.upload && row.at(2) != "NULL" && !row.at(2).empty())
            EXPECT_EQ(bytes, scenario.serverRead(relative)) << relative;
        // An upload is recorded in sync (status 1) only once the server holds all of it.
        if (c.upload && row.at(3) == "1")
            EXPECT_EQ(bytes, scenario.serverRead(relative)) << relative;
        ++recorded;
    }
    EXPECT_LT(recorded, fileCount);

    EXPECT_TRUE(scenario.settle(4));
    EXPECT_TRUE(scenario.converged());
    std::set<std::string> present;
    for (const auto &[path, entry] : scenario.serverTree())
        present.insert(entry.md5);
    for (int i = 0; i < fileCount; ++i)
        EXPECT_TRUE(present.count(SyncScenario::md5(content(i)))) << "lost: " << relativePath(i);
    EXPECT_EQ(scenario.serverPaths().size(), size_t(fileCount + 1)) << "a file was sent twice";
}

INSTANTIATE_TEST_SUITE_P(Engine, KillDuringTransfers,
                         ::testing::Values(Case{"Uploads", true, fileCount / 2}, Case{"Downloads", false, 5}),
                         [](const ::testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

} // namespace
