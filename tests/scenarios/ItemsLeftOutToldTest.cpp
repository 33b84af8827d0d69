#include "support/EngineFrames.h"
#include "support/SyncScenario.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <QDir>

#include <set>
#include <string>
#include <vector>

#include <unistd.h>

// Every refresh tells the tray each item that stands left out, once, whether or not it changed
// in that refresh: the tray's list of items not synced is that set, so a quiet refresh must not
// empty it, and a link to a file that changes all the time must not look new at every refresh.

namespace {

// The told items of a reason and id ("REASON NAME ID ACTIVITY..." lines).
std::vector<std::string> toldAs(const std::vector<std::string> &told, const std::string &reason, const std::string &id)
{
    std::vector<std::string> found;
    for (const std::string &line : told) {
        if (line.rfind(reason + " ", 0) == 0 && line.find(" " + id + " ") != std::string::npos)
            found.push_back(line);
    }
    return found;
}

} // namespace

TEST(ItemsLeftOutToldTest, EveryRefreshTellsEachItemLeftOutOnce)
{
    HeardDevice heard;
    ASSERT_TRUE(heard.start());
    SyncScenario &scenario = heard.scenario;
    SyncScenario::Device *a = heard.device;
    EngineFrames &frames = *heard.frames;
    const std::string folder = heard.elsewhere.path().toStdString() + "/dir";
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder)));
    TestFiles::write(folder + "/own.txt", "the link's own");
    const std::string log = heard.elsewhere.path().toStdString() + "/app.log";
    TestFiles::write(log, "first line");

    a->write("sub/a.txt", "synced");
    a->write("plain.txt", "plain");
    ASSERT_TRUE(isSuccess(frames.refresh(scenario, *a))) << a->log();

    // A synced folder replaced by a link to a folder outside, a link to a log file outside, and
    // server items that cannot land here: a name too long, a folder whose name is not text and a
    // file in it.
    a->remove("sub");
    ASSERT_EQ(::symlink(folder.c_str(), a->path("sub").c_str()), 0);
    ASSERT_EQ(::symlink(log.c_str(), a->path("app.log").c_str()), 0);
    const std::string longName = std::string(300, 'n') + ".txt";
    const std::string longId = std::to_string(scenario.serverWrite(longName, "cannot land here"));
    const std::string badId = std::to_string(scenario.serverMkdir("bad\xff"));
    const std::string inBadId = std::to_string(scenario.serverWrite("bad\xff/x.txt", "below a name not text"));

    std::vector<std::string> first;
    for (int run = 0; run < 4; ++run) {
        SCOPED_TRACE("refresh " + std::to_string(run));
        // The log file changes between refreshes, as a log does.
        if (run >= 2)
            TestFiles::write(log, "line " + std::to_string(run));
        ASSERT_TRUE(isSuccess(frames.refresh(scenario, *a))) << a->log();
        const std::vector<std::string> told = frames.excluded();
        EXPECT_EQ(std::set<std::string>(told.begin(), told.end()).size(), told.size()) << ::testing::PrintToString(told);
        // A link is told under its own path, whatever the server has there.
        EXPECT_EQ(toldAs(told, "LinkInPlace", a->path("sub")).size(), 1u) << ::testing::PrintToString(told);
        EXPECT_EQ(toldAs(told, "NameTooLong", longId).size(), 1u) << ::testing::PrintToString(told);
        EXPECT_EQ(toldAs(told, "InvalidChar", badId).size(), 1u) << ::testing::PrintToString(told);
        EXPECT_EQ(toldAs(told, "InvalidCharPath", inBadId).size(), 1u) << ::testing::PrintToString(told);
        std::size_t links = 0;
        for (const std::string &line : told)
            links += line.find(" app.log ") != std::string::npos ? 1 : 0;
        EXPECT_EQ(links, 1u) << ::testing::PrintToString(told);
        EXPECT_EQ(told.size(), 5u) << ::testing::PrintToString(told);
        // Told alike every time: nothing in it looks new to the tray.
        if (run == 0)
            first = told;
        else
            EXPECT_EQ(told, first);
    }
    // Nothing of them reached the server, nor came down.
    EXPECT_EQ(scenario.serverTree().count("/app.log"), 0u);
    EXPECT_FALSE(a->exists(longName));
}
