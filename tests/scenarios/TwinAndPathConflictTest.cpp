#include "support/EngineFrames.h"
#include "support/SyncScenario.h"
#include "support/WaitFor.h"

#include <gtest/gtest.h>

#include <QDateTime>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <set>

namespace {

bool succeeded(int status)
{
    return status == 1 || status == 16;
}

// Gives a file on a device a modification time of its own choosing.
void setModificationTime(const SyncScenario::Device &device, const std::string &relative, time_t seconds)
{
    const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, device.path(relative).c_str(), times, 0), 0) << relative;
}

// The contents of every file on the server.
std::multiset<std::string> serverContents(const SyncScenario &scenario)
{
    std::multiset<std::string> contents;
    for (const auto &entry : scenario.serverTree()) {
        if (!entry.second.folder)
            contents.insert(scenario.serverRead(entry.first.substr(1)));
    }
    return contents;
}

bool hasDuplicates(const std::vector<std::string> &paths)
{
    return std::adjacent_find(paths.begin(), paths.end()) != paths.end();
}

// A path below the root that several server items share ("d/f.txt"); empty when none does.
std::string sharedPath(const SyncScenario &scenario)
{
    const std::vector<std::string> paths = scenario.serverPaths();
    const auto twice = std::adjacent_find(paths.begin(), paths.end());
    return twice == paths.end() ? std::string() : twice->substr(1);
}

std::string join(const std::vector<std::string> &paths)
{
    std::string text;
    for (const std::string &path : paths)
        text += path + "\n";
    return text;
}

// The versions of doc.txt in the conflict-copy scenarios.
const std::multiset<std::string> threeVersions{"edited on the server", "edited on A", "edited on B, longer"};

// Settles the scenario and checks that the server holds `count` items at as many paths with the
// given file contents; returns those paths.
std::vector<std::string> expectSettledApart(SyncScenario &scenario, size_t count,
                                            const std::multiset<std::string> &contents)
{
    EXPECT_TRUE(scenario.settle(4)) << join(scenario.serverPaths());
    const std::vector<std::string> paths = scenario.serverPaths();
    EXPECT_FALSE(hasDuplicates(paths)) << join(paths);
    EXPECT_EQ(paths.size(), count) << join(paths);
    EXPECT_EQ(serverContents(scenario), contents);
    return paths;
}

// doc.txt, settled on every device, then edited on A and on B at one modification time and on
// the server: three versions of one file.
void editOnEverySide(SyncScenario &scenario, SyncScenario::Device &a, SyncScenario::Device &b)
{
    a.write("doc.txt", "first version");
    ASSERT_TRUE(scenario.settle());

    const time_t edited = time(nullptr) + 60;
    a.write("doc.txt", "edited on A");
    setModificationTime(a, "doc.txt", edited);
    b.write("doc.txt", "edited on B, longer");
    setModificationTime(b, "doc.txt", edited);
    scenario.serverWrite("doc.txt", "edited on the server");
}

// Settled for good: another round changes nothing.
void expectSettledForGood(SyncScenario &scenario, const std::vector<std::string> &paths)
{
    EXPECT_TRUE(scenario.settle(1));
    EXPECT_EQ(scenario.serverPaths(), paths);
}

} // namespace

// Two devices made a file at one path before either synchronised; sizes are equal, contents are
// not. Neither version may stand in for the other.
TEST(TwinAndPathConflictTest, FilesOfOneSizeButOtherContentOnTwoDevicesBothSurvive)
{
    SyncScenario scenario;
    SyncScenario::Device *a = scenario.addDevice("A");
    SyncScenario::Device *b = scenario.addDevice("B");
    ASSERT_TRUE(a && b);

    a->write("notes.txt", "written on A");
    b->write("notes.txt", "written on B");
    ASSERT_TRUE(scenario.settle());

    EXPECT_EQ(serverContents(scenario), (std::multiset<std::string>{"written on A", "written on B"}));
    EXPECT_EQ(scenario.serverTree().size(), 2u);

    // The next edit on one side leaves the other version where it is.
    // Of the same size, so a time of its own tells the edit from the file synchronised before.
    a->write("notes.txt", "edited on A!");
    setModificationTime(*a, "notes.txt", time(nullptr) + 60);
    ASSERT_TRUE(scenario.settle());
    EXPECT_EQ(serverContents(scenario), (std::multiset<std::string>{"edited on A!", "written on B"}));
    EXPECT_TRUE(scenario.converged());
}

// The same file on both devices is bound as it stands: no copy, no transfer back.
TEST(TwinAndPathConflictTest, EqualFilesOnTwoDevicesAreBoundWithoutACopy)
{
    SyncScenario scenario;
    SyncScenario::Device *a = scenario.addDevice("A");
    SyncScenario::Device *b = scenario.addDevice("B");
    ASSERT_TRUE(a && b);

    a->write("d/same.txt", "the same text");
    b->write("d/same.txt", "the same text");
    ASSERT_TRUE(scenario.settle());

    EXPECT_EQ(scenario.serverPaths(), (std::vector<std::string>{"/d", "/d/same.txt"}));
    EXPECT_NE(b->log().find("Twin found!"), std::string::npos);
    EXPECT_TRUE(scenario.converged());
}

// B renames one folder to a name that S gives another folder, in either order: the server would
// hold two folders of one name. One of them gets a name of its own, once, on every side.
TEST(TwinAndPathConflictTest, FoldersRenamedToOneNameOnTwoSidesGetNamesOfTheirOwn)
{
    for (const bool serverFirst : {true, false}) {
        SCOPED_TRACE(serverFirst ? "S renames first" : "B renames first");
        SyncScenario scenario;
        SyncScenario::Device *a = scenario.addDevice("A");
        SyncScenario::Device *b = scenario.addDevice("B");
        ASSERT_TRUE(a && b);

        a->write("X/x.txt", "in X");
        a->write("Y/y.txt", "in Y");
        ASSERT_TRUE(scenario.settle());

        if (serverFirst)
            scenario.serverRename("Y", "N");
        b->rename("X", "N");
        EXPECT_TRUE(succeeded(scenario.refresh(*b)));
        if (!serverFirst) {
            // The server's clock counts in seconds: the second rename comes in a later one.
            const qint64 id = scenario.serverId("Y");
            ASSERT_TRUE(scenario.server().state().renameItem(scenario.user(), id, "N",
                                                             QDateTime::currentMSecsSinceEpoch() + 2000).ok());
        }
        const std::vector<std::string> paths = expectSettledApart(scenario, 4, {"in X", "in Y"});
        EXPECT_EQ(std::count(paths.begin(), paths.end(), "/N"), 1) << join(paths);
        expectSettledForGood(scenario, paths);
    }
}

// The same with files.
TEST(TwinAndPathConflictTest, FilesRenamedToOneNameOnTwoSidesGetNamesOfTheirOwn)
{
    SyncScenario scenario;
    SyncScenario::Device *a = scenario.addDevice("A");
    SyncScenario::Device *b = scenario.addDevice("B");
    ASSERT_TRUE(a && b);

    a->write("x.txt", "the file x");
    a->write("y.txt", "the file y, longer");
    ASSERT_TRUE(scenario.settle());

    b->rename("x.txt", "n.txt");
    scenario.serverRename("y.txt", "n.txt");
    EXPECT_TRUE(succeeded(scenario.refresh(*b)));
    expectSettledForGood(scenario, expectSettledApart(scenario, 2, {"the file x", "the file y, longer"}));
}

// A file renamed here onto a name the server gave a new file meanwhile: the renamed file's
// server item goes to the conflict name with it, in the same refresh, rather than staying at its
// old name beside a copy.
TEST(TwinAndPathConflictTest, FileRenamedHereOntoANewServerFileTakesItsServerItemAlong)
{
    struct Case
    {
        const char *target;
        const char *content; // after the rename
    };
    for (const Case &c : {Case{"n.txt", "the file x"}, Case{"X.txt", "the file x"}, Case{"n.txt", "x, edited too"}}) {
        const char *target = c.target;
        SCOPED_TRACE(std::string(target) + ": " + c.content);
        SyncScenario scenario;
        SyncScenario::Device *a = scenario.addDevice("A");
        ASSERT_TRUE(a);
        a->write("x.txt", "the file x");
        ASSERT_TRUE(scenario.settle());
        const qint64 renamed = scenario.serverId("x.txt");

        a->rename("x.txt", target);
        if (std::string(c.content) != "the file x")
            a->write(target, c.content);
        scenario.serverWrite(target, "new on the server");
        EXPECT_TRUE(succeeded(scenario.refresh(*a)));
        EXPECT_EQ(a->tree(), scenario.serverTree()) << SyncScenario::describe(a->tree());
        EXPECT_EQ(scenario.serverId("x.txt"), 0);
        EXPECT_EQ(a->read(target), "new on the server");
        const std::vector<std::string> paths = expectSettledApart(scenario, 2, {c.content, "new on the server"});
        for (const std::string &path : paths) {
            // An edit too makes the scan see a deletion and a new file, not a move.
            if (path != std::string("/") + target && std::string(c.content) == "the file x")
                EXPECT_EQ(scenario.serverId(path.substr(1)), renamed) << path;
        }
        expectSettledForGood(scenario, paths);
    }
}

// A file deleted on the server is edited on two devices. The first sends its edit as a new file;
// the second meets that new file at the path in the same refresh as the deletion: its edit goes
// up under a conflict name, and the server never holds two files at the path.
TEST(TwinAndPathConflictTest, EditsOfAFileDeletedOnTheServerFromTwoDevicesGetNamesOfTheirOwn)
{
    SyncScenario scenario;
    SyncScenario::Device *a = scenario.addDevice("A");
    SyncScenario::Device *b = scenario.addDevice("B");
    ASSERT_TRUE(a && b);
    a->write("a.txt", "the first version");
    ASSERT_TRUE(scenario.settle());

    scenario.serverTrash("a.txt");
    a->write("a.txt", "edited on A");
    b->write("a.txt", "edited on B, longer");
    EXPECT_TRUE(succeeded(scenario.refresh(*a)));
    EXPECT_TRUE(succeeded(scenario.refresh(*b)));
    EXPECT_EQ(sharedPath(scenario), "") << join(scenario.serverPaths());
    EXPECT_EQ(b->tree(), scenario.serverTree()) << SyncScenario::describe(b->tree());
    EXPECT_EQ(b->read("a.txt"), "edited on A");
    expectSettledForGood(scenario, expectSettledApart(scenario, 2, {"edited on A", "edited on B, longer"}));
}

// A's upload of an edit stops after its description; meanwhile B sends another edit of the same
// size. The server's file of that size is B's, not the rest of A's upload: both versions stay.
TEST(TwinAndPathConflictTest, UnfinishedUploadMeetsAnotherEditOfTheSameSize)
{
    SyncScenario scenario;
    SyncScenario::Device *a = scenario.addDevice("A");
    SyncScenario::Device *b = scenario.addDevice("B");
    ASSERT_TRUE(a && b);

    a->write("doc.txt", "first version");
    ASSERT_TRUE(scenario.settle());

    // Edits of the same size: times of their own tell them from the file synchronised before.
    a->write("doc.txt", "edited on A!!");
    setModificationTime(*a, "doc.txt", time(nullptr) + 60);
    testserver::FaultInjector::FailRule rule;
    rule.match = {"/sapi/upload/file", "save"};
    rule.httpStatus = 500;
    scenario.server().faults().failNext(rule);
    scenario.refresh(*a);

    b->write("doc.txt", "edited on B!!");
    setModificationTime(*b, "doc.txt", time(nullptr) + 120);
    EXPECT_TRUE(succeeded(scenario.refresh(*b)));
    ASSERT_TRUE(scenario.settle(4)) << join(scenario.serverPaths());

    EXPECT_EQ(serverContents(scenario), (std::multiset<std::string>{"edited on A!!", "edited on B!!"}));
    EXPECT_FALSE(hasDuplicates(scenario.serverPaths()));
}

// A and B keep their edits of one file as conflict copies named after one modification time, so
// both copies take one name and both reach the server, in either order. The device that meets the
// other's copy at its own copy's path gives its own, which the server got later, a name of its
// own, on the server too in the same refresh. Should that rename fail, both copies share the name
// on the server for a while: the later one still gets a name of its own, once, on every side, also
// on C, which meets both copies at once. No version is lost.
struct CopyCase
{
    bool aFirst;
    bool renameFails;
};

// Each case runs three devices through many refreshes: one test each keeps them within the time
// limit of one test on a loaded machine.
class ConflictCopiesOfOneName : public ::testing::TestWithParam<CopyCase>
{
};

TEST_P(ConflictCopiesOfOneName, FromTwoDevicesGetNamesOfTheirOwn)
{
    const CopyCase c = GetParam();
    SyncScenario scenario;
    SyncScenario::Device *a = scenario.addDevice("A");
    SyncScenario::Device *b = scenario.addDevice("B");
    SyncScenario::Device *c3 = scenario.addDevice("C");
    ASSERT_TRUE(a && b && c3);
    SyncScenario::Device &first = c.aFirst ? *a : *b;
    SyncScenario::Device &second = c.aFirst ? *b : *a;

    ASSERT_NO_FATAL_FAILURE(editOnEverySide(scenario, *a, *b));
    EXPECT_TRUE(succeeded(scenario.refresh(first)));
    if (c.renameFails) {
        // The second device's copy goes up; the rename that follows fails.
        testserver::FaultInjector::FailRule rule;
        rule.match = {"/sapi/upload/*", "save-metadata"};
        rule.httpStatus = 500;
        rule.skip = 1;
        scenario.server().faults().failNext(rule);
    }
    EXPECT_TRUE(succeeded(scenario.refresh(second)));
    const std::string copyName = sharedPath(scenario);
    if (c.renameFails) {
        // Both copies under one name on the server, and C meets them together.
        ASSERT_FALSE(copyName.empty()) << join(scenario.serverPaths());
    } else {
        EXPECT_EQ(copyName, "") << join(scenario.serverPaths());
        EXPECT_EQ(second.tree(), scenario.serverTree()) << SyncScenario::describe(second.tree());
    }
    EXPECT_TRUE(succeeded(scenario.refresh(*c3)));

    const std::vector<std::string> paths = expectSettledApart(scenario, 3, threeVersions);
    EXPECT_EQ(scenario.serverRead("doc.txt"), "edited on the server");
    // The copy the server got first keeps the name, the later one is named after it.
    const std::string firstContent = c.aFirst ? "edited on A" : "edited on B, longer";
    std::string firstPath, laterPath;
    for (const std::string &path : paths) {
        const std::string content = scenario.serverRead(path.substr(1));
        if (path != "/doc.txt")
            (content == firstContent ? firstPath : laterPath) = path;
    }
    if (c.renameFails)
        EXPECT_EQ(firstPath, "/" + copyName) << join(paths);
    ASSERT_GT(firstPath.size(), 4u) << join(paths);
    EXPECT_EQ(laterPath.rfind(firstPath.substr(0, firstPath.size() - 4), 0), 0u) << join(paths);
    EXPECT_TRUE(scenario.converged());
    expectSettledForGood(scenario, paths);
}

INSTANTIATE_TEST_SUITE_P(TwinAndPathConflictTest, ConflictCopiesOfOneName,
                         ::testing::Values(CopyCase{true, false}, CopyCase{false, false}, CopyCase{true, true},
                                           CopyCase{false, true}),
                         [](const ::testing::TestParamInfo<CopyCase> &info) {
                             return std::string(info.param.aFirst ? "ASendsItsCopyFirst" : "BSendsItsCopyFirst")
                                 + (info.param.renameFails ? "AndTheRenameFails" : "");
                         });

// The later copy gets a name of its own on each device that meets it, and two devices may choose
// two names. Named on another device first, the copy takes that name here too: it is not sent
// again as a new file.
TEST(TwinAndPathConflictTest, LaterConflictCopyNamedElsewhereFirstTakesThatName)
{
    SyncScenario scenario;
    SyncScenario::Device *a = scenario.addDevice("A");
    SyncScenario::Device *b = scenario.addDevice("B");
    ASSERT_TRUE(a && b);

    ASSERT_NO_FATAL_FAILURE(editOnEverySide(scenario, *a, *b));
    EXPECT_TRUE(succeeded(scenario.refresh(*a)));
    // B's copy goes up; B's rename of it, which follows, fails.
    testserver::FaultInjector::FailRule rule;
    rule.match = {"/sapi/upload/*", "save-metadata"};
    rule.httpStatus = 500;
    rule.skip = 1;
    scenario.server().faults().failNext(rule);
    EXPECT_TRUE(succeeded(scenario.refresh(*b)));
    const std::string copyName = sharedPath(scenario);
    ASSERT_FALSE(copyName.empty()) << join(scenario.serverPaths());

    // Before B sends the name it chose, another device names B's copy, in a later second.
    qint64 copyOfB = 0;
    for (const auto &item : scenario.server().state().tree(scenario.user())) {
        if (!item.folder && !item.trashed && item.md5 == SyncScenario::md5("edited on B, longer"))
            copyOfB = item.id;
    }
    ASSERT_NE(copyOfB, 0);
    ASSERT_TRUE(scenario.server()
                    .state()
                    .renameItem(scenario.user(), copyOfB, "doc named elsewhere.txt",
                                QDateTime::currentMSecsSinceEpoch() + 2000)
                    .ok());

    const std::vector<std::string> paths = expectSettledApart(scenario, 3, threeVersions);
    EXPECT_EQ(scenario.serverRead("doc named elsewhere.txt"), "edited on B, longer");
    EXPECT_EQ(scenario.serverRead(copyName), "edited on A");
    EXPECT_TRUE(scenario.converged());
}

// The server's folder wins over a rename here, so its files are fetched again; one the server
// renamed meanwhile (a change of case) leaves its old name to a new server file. Both arrive,
// and the refresh that says it succeeded leaves nothing out.
TEST(TwinAndPathConflictTest, FileFetchedAgainLeavesItsOldNameToANewServerFile)
{
    SyncScenario scenario;
    SyncScenario::Device *a = scenario.addDevice("A");
    SyncScenario::Device *b = scenario.addDevice("B");
    ASSERT_TRUE(a && b);
    a->mkdir("photos");
    a->write("photos/Café.txt", "the first file");
    ASSERT_TRUE(scenario.settle());

    scenario.serverRename("photos", "docs");
    scenario.serverRename("docs/Café.txt", "café.txt");
    scenario.serverWrite("docs/Café.txt", "a new file");
    b->rename("photos", "Photos");
    EXPECT_TRUE(succeeded(scenario.refresh(*b)));

    for (const auto &entry : scenario.serverTree())
        EXPECT_EQ(b->tree().count(entry.first), 1u) << entry.first << "\n" << SyncScenario::describe(b->tree());
    EXPECT_EQ(b->read("docs/Café.txt"), "a new file");
    EXPECT_EQ(b->read("docs/café.txt"), "the first file");
    EXPECT_TRUE(scenario.settle());
    EXPECT_TRUE(scenario.converged());
    EXPECT_EQ(serverContents(scenario).count("a new file"), 1u);
}

// A renames a folder while the server deletes it, and in the second case another device makes a
// folder of the new name: A's folder goes up again, under the name it has here or a clash name,
// with the files it holds, instead of those files following the server's deletion.
TEST(TwinAndPathConflictTest, FolderRenamedHereWhileTheServerDeletesItKeepsWhatItHolds)
{
    for (const bool newServerFolder : {false, true}) {
        SCOPED_TRACE(newServerFolder ? "a new server folder holds the new name" : "the new name is free");
        SyncScenario scenario;
        SyncScenario::Device *a = scenario.addDevice("A");
        ASSERT_TRUE(a);
        a->mkdir("work");
        a->mkdir("work/sub");
        a->write("work/x.bin", "kept here");
        a->write("work/sub/y.txt", "kept below");
        ASSERT_TRUE(scenario.settle());

        a->rename("work", "Work");
        scenario.serverTrash("work");
        if (newServerFolder)
            scenario.serverMkdir("Work");
        EXPECT_TRUE(succeeded(scenario.refresh(*a)));

        std::multiset<std::string> here;
        for (const auto &entry : a->tree()) {
            if (!entry.second.folder)
                here.insert(a->read(entry.first.substr(1)));
        }
        EXPECT_EQ(here.count("kept here"), 1u) << SyncScenario::describe(a->tree());
        EXPECT_EQ(here.count("kept below"), 1u) << SyncScenario::describe(a->tree());
        const std::multiset<std::string> onServer = serverContents(scenario);
        EXPECT_EQ(onServer.count("kept here"), 1u) << SyncScenario::describe(scenario.serverTree());
        EXPECT_EQ(onServer.count("kept below"), 1u) << SyncScenario::describe(scenario.serverTree());
        EXPECT_TRUE(scenario.settle());
        EXPECT_TRUE(scenario.converged());
    }
}

// B fetches A's new file while B's user saves a file of that name: the server's file is placed
// under a clash name. A edits its file before B has told that name: the edit comes into the
// clash-named file, untouched on B, and no third copy appears on any side.
TEST(TwinAndPathConflictTest, FileUnderAClashNameEditedOnTheServerTakesTheEdit)
{
    SyncScenario scenario;
    SyncScenario::Device *a = scenario.addDevice("A");
    SyncScenario::Device *b = scenario.addDevice("B");
    ASSERT_TRUE(a && b);
    ASSERT_TRUE(scenario.settle());
    a->write("doc.txt", "from A");
    ASSERT_TRUE(isSuccess(scenario.refresh(*a))) << a->log();
    auto &faults = scenario.server().faults();
    faults.stallNext({{"/sapi/download/*", "get"}, 1, 120});
    EngineFrames onB(*b);
    const int status = onB.refresh(scenario, *b, {}, [&] {
        ASSERT_TRUE(waitFor([&] { return faults.stalledRequests() > 0; }, 60000));
        b->write("doc.txt", "saved on B");
        faults.interrupt();
    });
    faults.resume();
    ASSERT_TRUE(isSuccess(status)) << b->log();
    std::string clashName;
    for (const auto &[path, entry] : b->tree())
        if (path != "/doc.txt")
            clashName = path.substr(1);
    ASSERT_EQ(b->tree().size(), 2u) << SyncScenario::describe(b->tree());
    ASSERT_EQ(b->read(clashName), "from A");

    a->write("doc.txt", "edited on A");
    ASSERT_TRUE(isSuccess(scenario.refresh(*a))) << a->log();
    ASSERT_TRUE(isSuccess(scenario.refresh(*b))) << b->log();
    EXPECT_EQ(b->tree().size(), 2u) << SyncScenario::describe(b->tree());
    EXPECT_EQ(b->read(clashName), "edited on A") << b->log();
    EXPECT_EQ(b->read("doc.txt"), "saved on B");
    const std::vector<std::string> paths = expectSettledApart(scenario, 2, {"edited on A", "saved on B"});
    expectSettledForGood(scenario, paths);
    EXPECT_TRUE(scenario.converged());
}
