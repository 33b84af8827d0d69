#include "support/EngineFrames.h"
#include "support/SyncScenario.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cstring>
#include <functional>
#include <sstream>

#include "common/orvium/store/StoreTestSupport.h"

#include <set>
#include <string>
#include <vector>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

// Every refresh tells the tray each item that stands left out, once, whether or not it changed
// in that refresh: the tray's list of items not synced is that set, so a quiet refresh must not
// empty it, and a link to a file that changes all the time must not look new at every refresh. A
// folder left out is one item with what lies below it, and the set is the one that stands once
// the refresh made its changes. It goes whole only when the tray does not hold it already.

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
    scenario.serverMkdir("bad\xff/deeper");
    scenario.serverWrite("bad\xff/deeper/y.txt", "further below");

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
        // The folder stands for what lies below it.
        EXPECT_TRUE(toldAs(told, "InvalidCharPath", inBadId).empty()) << ::testing::PrintToString(told);
        std::size_t links = 0;
        for (const std::string &line : told)
            links += line.find(" app.log ") != std::string::npos ? 1 : 0;
        EXPECT_EQ(links, 1u) << ::testing::PrintToString(told);
        EXPECT_EQ(told.size(), 4u) << ::testing::PrintToString(told);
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

// A quiet refresh with many items left out costs what one without costs: the tray holding the set,
// only its digest goes. Any change of the set, or a tray without it, has it sent whole again.
TEST(ItemsLeftOutToldTest, TheSetGoesWholeOnlyWhenTheTrayDoesNotHoldIt)
{
    HeardDevice heard;
    ASSERT_TRUE(heard.start());
    SyncScenario &scenario = heard.scenario;
    SyncScenario::Device *a = heard.device;
    EngineFrames &frames = *heard.frames;
    for (int index = 0; index < 30; ++index)
        scenario.serverWrite(std::to_string(index) + std::string(300, 'n'), "cannot land here");

    struct Step
    {
        const char *name;
        std::function<void()> before;
        std::size_t told;  // the items that go in parts
        std::size_t count; // the set's size
    };
    const Step steps[] = {
        {"first", [] {}, 30, 30},
        {"quiet, the tray holds the set", [&] { ASSERT_TRUE(frames.holdAsTray(*a)); }, 0, 30},
        {"one more on the server", [&] { scenario.serverWrite(std::string(300, 'm'), "and this"); }, 31, 31},
        {"the tray holds the new set", [&] { ASSERT_TRUE(frames.holdAsTray(*a)); }, 0, 31},
        {"quiet again", [] {}, 0, 31},
        {"one gone from the server", [&] { scenario.serverTrash(std::string(300, 'm')); }, 30, 30},
    };
    std::string held;
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        step.before();
        ASSERT_TRUE(isSuccess(frames.refresh(scenario, *a))) << a->log();
        EXPECT_EQ(frames.excluded().size(), step.told);
        const std::vector<QJsonObject> ends = frames.setEnds();
        ASSERT_EQ(ends.size(), 1u);
        EXPECT_EQ(ends.front().value("count").toInt(), int(step.count));
        EXPECT_EQ(ends.front().value("unchanged").toBool(), step.told == 0);
        std::size_t bytes = 0;
        for (const QJsonObject &body : frames.bodies("SOURCE_ITEM_EXCLUDED"))
            bytes += QJsonDocument(body).toJson(QJsonDocument::Compact).size();
        if (step.told == 0)
            EXPECT_LT(bytes, 200u);
    }
}

// Whatever the reason an item is left out for, it is told at every refresh while it stands, the
// quiet ones included: the file-type and size filters and a read-only share as much as a name.
TEST(ItemsLeftOutToldTest, EveryReasonIsToldAtEveryRefresh)
{
    HeardDevice heard;
    ASSERT_TRUE(heard.start());
    SyncScenario &scenario = heard.scenario;
    SyncScenario::Device *a = heard.device;
    EngineFrames &frames = *heard.frames;
    a->mkdir("ro");
    ASSERT_TRUE(isSuccess(frames.refresh(scenario, *a))) << a->log();
    const qint64 roId = scenario.serverId("ro");
    // The server says the folder is a share this user may only read.
    const QDir cache(QString::fromStdString(a->configFolder() + "/cache"));
    const QString user = cache.entryList(QDir::Dirs | QDir::NoDotAndDotDot).value(0);
    {
        StoreTest::Inspector database(cache.filePath(user + "/folder_items.db").toStdString());
        ASSERT_TRUE(database.execute("UPDATE folder_items SET share_type = 1, access = 0 WHERE guid = '"
                                     + std::to_string(roId) + "'"));
    }
    const std::string tmpId = std::to_string(scenario.serverWrite("x.tmp", "a temporary file"));
    const std::string emptyId = std::to_string(scenario.serverWrite("empty.txt", ""));
    a->write("ro/mine.txt", "written where only reading is allowed");

    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE("refresh " + std::to_string(run));
        ASSERT_TRUE(isSuccess(frames.refresh(scenario, *a))) << a->log();
        const std::vector<std::string> told = frames.excluded();
        EXPECT_EQ(toldAs(told, "ExcludedType", tmpId).size(), 1u) << ::testing::PrintToString(told);
        EXPECT_EQ(toldAs(told, "EmptyFile", emptyId).size(), 1u) << ::testing::PrintToString(told);
        std::size_t readOnly = 0;
        for (const std::string &line : told)
            readOnly += line.rfind("InvalidPermissions mine.txt ", 0) == 0 ? 1 : 0;
        EXPECT_EQ(readOnly, 1u) << ::testing::PrintToString(told);
        EXPECT_EQ(told.size(), 3u) << ::testing::PrintToString(told);
    }
    EXPECT_EQ(scenario.serverTree().count("/ro/mine.txt"), 0u);
}

// What is told is what stands once the refresh made its changes: an item whose cause went in
// this refresh is not told in it, nor after it.
TEST(ItemsLeftOutToldTest, WhatIsToldIsWhatStandsAfterTheRefresh)
{
    struct Row
    {
        const char *name;
        std::function<void(SyncScenario &, SyncScenario::Device &)> leaveOut;
        std::function<void(SyncScenario &, SyncScenario::Device &)> mend;
        const char *synced; // a path the server then has, or nullptr
    };
    const auto badFile = [](SyncScenario &, SyncScenario::Device &device) {
        TestFiles::write(device.path("bad\xff.txt"), "a name not text");
    };
    const Row rows[] = {
        {"a local file renamed", badFile,
         [](SyncScenario &, SyncScenario::Device &device) { device.rename("bad\xff.txt", "good.txt"); }, "/good.txt"},
        // Names that are not text go past Qt's file functions, which would change them.
        {"a local file deleted", badFile,
         [](SyncScenario &, SyncScenario::Device &device) {
             ASSERT_EQ(::unlink(device.path("bad\xff.txt").c_str()), 0);
         },
         nullptr},
        {"a local folder renamed",
         [](SyncScenario &, SyncScenario::Device &device) {
             ASSERT_EQ(::mkdir(device.path("dir\xff").c_str(), 0755), 0);
             TestFiles::write(device.path("dir\xff/in.txt"), "below a name not text");
         },
         [](SyncScenario &, SyncScenario::Device &device) { device.rename("dir\xff", "dir"); }, "/dir/in.txt"},
        {"a server folder renamed",
         [](SyncScenario &scenario, SyncScenario::Device &) {
             scenario.serverMkdir("far\xff");
             scenario.serverWrite("far\xff/in.txt", "below a name not text");
         },
         [](SyncScenario &scenario, SyncScenario::Device &) { scenario.serverRename("far\xff", "far"); }, nullptr},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        HeardDevice heard;
        ASSERT_TRUE(heard.start());
        SyncScenario &scenario = heard.scenario;
        SyncScenario::Device *a = heard.device;
        EngineFrames &frames = *heard.frames;
        row.leaveOut(scenario, *a);
        ASSERT_TRUE(isSuccess(frames.refresh(scenario, *a))) << a->log();
        ASSERT_EQ(frames.excluded().size(), 1u) << ::testing::PrintToString(frames.excluded());
        row.mend(scenario, *a);
        for (int run = 0; run < 2; ++run) {
            ASSERT_TRUE(isSuccess(frames.refresh(scenario, *a))) << a->log();
            EXPECT_TRUE(frames.excluded().empty()) << "refresh " << run << ": "
                                                   << ::testing::PrintToString(frames.excluded());
            ASSERT_EQ(frames.setEnds().size(), 1u);
            EXPECT_EQ(frames.setEnds().front().value("count").toInt(), 0);
        }
        if (row.synced)
            EXPECT_EQ(scenario.serverTree().count(row.synced), 1u) << SyncScenario::describe(scenario.serverTree());
    }
}

// What cannot be synchronised for what it is is told, and the rest of its folder syncs: a folder
// that cannot be read (never made empty on the server as if synced), a pipe, a socket, a folder
// under the name of the metadata file, the second of two names that differ only in their form.
TEST(ItemsLeftOutToldTest, WhatCannotBeSyncedForWhatItIsIsTold)
{
    HeardDevice heard;
    ASSERT_TRUE(heard.start());
    SyncScenario &scenario = heard.scenario;
    SyncScenario::Device *a = heard.device;
    EngineFrames &frames = *heard.frames;
    a->write("noread/inside.txt", "waits until it can be read");
    ASSERT_EQ(::mkfifo(a->path("pipe").c_str(), 0600), 0);
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = a->path("socket");
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, socketPath.c_str());
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0);
    a->write("sub/.syncmetadata/x.txt", "below a folder of the metadata file's name");
    a->write("sub/y.txt", "synced");
    a->write("caf\xc3\xa9.txt", "composed");
    a->write("cafe\xcc\x81.txt", "decomposed");
    // A library the loader cannot find is skipped with a word on stderr, and the folder read.
    const QString faultLibrary = QStringLiteral(SYNC_BUILD_DIR "/testlib/libsyncfaultshim.so");
    ASSERT_TRUE(QFile::exists(faultLibrary));
    QProcessEnvironment unreadable;
    unreadable.insert("LD_PRELOAD", faultLibrary);
    unreadable.insert("SYNC_FAULT_UNREADABLE", QString::fromStdString(a->path("noread")));
    // Under the sanitizers, the fault library is preloaded before their runtime.
    unreadable.insert("ASAN_OPTIONS", qEnvironmentVariable("ASAN_OPTIONS") + ":verify_asan_link_order=0");

    const std::set<std::string> expected{"NameClash cafe\xcc\x81.txt", "NotAFile pipe", "NotAFile socket",
                                         "ReservedName .syncmetadata folder", "Unreadable noread folder"};
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE("refresh " + std::to_string(run));
        ASSERT_TRUE(isSuccess(frames.refresh(scenario, *a, unreadable))) << a->log();
        std::set<std::string> told;
        for (const std::string &line : frames.excluded()) {
            std::istringstream fields(line);
            std::string reason, name, id, activity, folder;
            fields >> reason >> name >> id >> activity >> folder;
            told.insert(reason + " " + name + (folder.empty() ? "" : " " + folder));
        }
        EXPECT_EQ(told, expected) << ::testing::PrintToString(frames.excluded());
        const SyncScenario::Tree server = scenario.serverTree();
        EXPECT_EQ(server.count("/noread"), 0u) << SyncScenario::describe(server);
        EXPECT_EQ(server.count("/sub/y.txt"), 1u) << SyncScenario::describe(server);
        EXPECT_EQ(server.count("/sub/.syncmetadata"), 0u) << SyncScenario::describe(server);
        EXPECT_EQ(scenario.serverRead("caf\xc3\xa9.txt"), "composed");
        EXPECT_EQ(server.size(), 3u) << SyncScenario::describe(server);
    }
    // Once it can be read, the folder goes with what it holds.
    ASSERT_TRUE(isSuccess(frames.refresh(scenario, *a))) << a->log();
    EXPECT_EQ(scenario.serverRead("noread/inside.txt"), "waits until it can be read");
    ::close(listener);
}

// A link is told with the words of a link: standing in the place of a server item only where the
// server has one of its name, and a link to a file outside the root folder as such.
TEST(ItemsLeftOutToldTest, ALinkIsToldAsALinkUnlessTheServerHasAnItemInItsPlace)
{
    HeardDevice heard;
    ASSERT_TRUE(heard.start());
    SyncScenario &scenario = heard.scenario;
    SyncScenario::Device *a = heard.device;
    EngineFrames &frames = *heard.frames;
    const std::string outside = heard.elsewhere.path().toStdString();
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(outside + "/dir")));
    a->write("inside/f.txt", "inside");
    a->write("taken/g.txt", "the server's folder");
    ASSERT_TRUE(isSuccess(frames.refresh(scenario, *a))) << a->log();
    a->remove("taken");
    struct Row
    {
        const char *name;
        std::string target;
        const char *reason;
    };
    TestFiles::write(outside + "/secret.txt", "outside the root");
    const Row rows[] = {
        {"to-outside", outside + "/dir", "Link"},
        {"to-inside", a->path("inside"), "Link"},
        {"dangling", outside + "/missing", "Link"},
        {"file-inside", a->path("inside/f.txt"), "Link"},
        {"file-outside", outside + "/secret.txt", "LinkOutsideRoot"},
        {"taken", outside + "/dir", "LinkInPlace"},
    };
    for (const Row &row : rows)
        ASSERT_EQ(::symlink(row.target.c_str(), a->path(row.name).c_str()), 0) << row.name;
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE("refresh " + std::to_string(run));
        ASSERT_TRUE(isSuccess(frames.refresh(scenario, *a))) << a->log();
        std::vector<std::string> told;
        for (const std::string &line : frames.excluded())
            told.push_back(line.substr(0, line.find(' ', line.find(' ') + 1)));
        std::vector<std::string> expected;
        for (const Row &row : rows)
            expected.push_back(std::string(row.reason) + " " + row.name);
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(told, expected) << ::testing::PrintToString(frames.excluded());
    }
}

// A quiet refresh logs no line for each item left out, whatever it is left out for: with many
// of them the engine's log would otherwise roll over after a few refreshes.
TEST(ItemsLeftOutToldTest, AQuietRefreshLogsNoLinePerItemLeftOut)
{
    HeardDevice heard;
    ASSERT_TRUE(heard.start());
    SyncScenario &scenario = heard.scenario;
    SyncScenario::Device *a = heard.device;
    EngineFrames &frames = *heard.frames;
    ASSERT_TRUE(isSuccess(frames.refresh(scenario, *a))) << a->log();

    // Items of every kind left out, `each` of each kind in all.
    const int kinds = 6;
    int made = 0;
    const auto leaveOut = [&](int each) {
        for (; made < each; ++made) {
            const std::string n = std::to_string(made);
            scenario.serverWrite(n + std::string(300, 'n'), "a name too long");
            scenario.serverWrite("empty" + n + ".txt", "");
            scenario.serverWrite("temporary" + n + ".tmp", "a type not synchronised");
            scenario.serverMkdir("bad\xff" + n);
            ASSERT_EQ(::mkfifo(a->path("pipe" + n).c_str(), 0600), 0);
            ASSERT_EQ(::symlink("/nowhere", a->path("link" + n).c_str()), 0);
        }
    };
    // The lines of a quiet refresh, the tray holding the set.
    const auto quietLines = [&](int each) -> std::ptrdiff_t {
        EXPECT_TRUE(isSuccess(frames.refresh(scenario, *a))) << a->log();
        EXPECT_TRUE(frames.holdAsTray(*a));
        const std::string before = a->log();
        EXPECT_TRUE(isSuccess(frames.refresh(scenario, *a))) << a->log();
        const std::vector<QJsonObject> ends = frames.setEnds();
        EXPECT_EQ(ends.size(), 1u);
        EXPECT_EQ(ends.empty() ? -1 : ends.front().value("count").toInt(), each * kinds);
        EXPECT_TRUE(!ends.empty() && ends.front().value("unchanged").toBool());
        const std::string after = a->log();
        return std::count(after.begin() + std::ptrdiff_t(before.size()), after.end(), '\n');
    };
    leaveOut(1);
    const std::ptrdiff_t few = quietLines(1);
    leaveOut(41);
    const std::ptrdiff_t many = quietLines(41);
    // Forty more of each kind, and not forty lines more for any kind.
    EXPECT_LT(many, few + 40) << a->log();
}
