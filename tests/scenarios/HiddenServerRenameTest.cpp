#include "support/EngineFrames.h"
#include "support/SyncScenario.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

// The server renames an item synced here, or a folder above it, to a name this side hides (a
// leading dot, the folders' metadata file's name). It leaves here as one item left out and told:
// the copy here goes only if nothing changed in it since the last sync, a change made here is
// kept and goes up, and a program that still writes into the file here never has its writes
// taken by a later server edit. Once the server shows the name again, it comes back with nothing
// lost and no copies piling up.

namespace {

struct Row
{
    const char *name;
    // The server renames this synced item to the new name.
    const char *renamed;
    const char *hiddenName;
    // Where the synced file "Docs/x.txt" stands on the server then.
    const char *hiddenFile;
    // What is told, and the name it is told by.
    const char *reason;
    const char *toldName;
    // Then the server renames this item back to the name given.
    const char *shownAgain;
    const char *shownName;
    // A edits the file before its refresh meets the server's rename.
    bool editedBefore;
};

void PrintTo(const Row &row, std::ostream *out)
{
    *out << row.name;
}

const Row rows[] = {
    {"FolderRenamedHidden", "Docs", ".Docs", ".Docs/x.txt", "HiddenName", ".Docs", ".Docs", "Docs", false},
    {"FolderRenamedHiddenOverAnEditHere", "Docs", ".Docs", ".Docs/x.txt", "HiddenName", ".Docs", ".Docs", "Docs",
     true},
    {"FileRenamedHidden", "Docs/x.txt", ".x.txt", "Docs/.x.txt", "HiddenName", ".x.txt", "Docs/.x.txt", "x.txt",
     false},
    {"FileRenamedHiddenOverAnEditHere", "Docs/x.txt", ".x.txt", "Docs/.x.txt", "HiddenName", ".x.txt", "Docs/.x.txt",
     "x.txt", true},
    {"FileRenamedToTheMetadataFileName", "Docs/x.txt", ".syncmetadata", "Docs/.syncmetadata", "ReservedName",
     ".syncmetadata", "Docs/.syncmetadata", "x.txt", false},
};

// Paths that carry a conflict or clash stamp ("-Thu-10-12-2026-03-26-16").
std::vector<std::string> stamped(const SyncScenario::Tree &tree)
{
    static const std::regex stamp("-[A-Z][a-z]{2}-[0-9]{2}-[0-9]{2}-[0-9]{4}-[0-9]{2}-[0-9]{2}-[0-9]{2}");
    std::vector<std::string> paths;
    for (const auto &[path, entry] : tree) {
        if (std::regex_search(path, stamp))
            paths.push_back(path);
    }
    return paths;
}

// Paths of the tree with a name that starts with a dot.
std::vector<std::string> hidden(const SyncScenario::Tree &tree)
{
    std::vector<std::string> paths;
    for (const auto &[path, entry] : tree) {
        if (path.find("/.") != std::string::npos)
            paths.push_back(path);
    }
    return paths;
}

// The files of the tree with this content.
std::vector<std::string> holding(const SyncScenario::Tree &tree, const std::string &content)
{
    std::vector<std::string> paths;
    const std::string md5 = SyncScenario::md5(content);
    for (const auto &[path, entry] : tree) {
        if (!entry.folder && entry.md5 == md5)
            paths.push_back(path);
    }
    return paths;
}

class HiddenServerRename : public ::testing::TestWithParam<Row>
{};

TEST_P(HiddenServerRename, LeavesWithNothingWrittenHereLostAndComesBackWhole)
{
    const Row &row = GetParam();
    SyncScenario scenario;
    SyncScenario::Device *a = scenario.addDevice("A");
    SyncScenario::Device *b = scenario.addDevice("B");
    ASSERT_TRUE(a && b);
    EngineFrames frames(*a);
    ASSERT_TRUE(frames.listening());
    ASSERT_TRUE(scenario.serverMkdir("Docs"));
    ASSERT_TRUE(scenario.serverWrite("Docs/x.txt", "synced"));
    ASSERT_TRUE(scenario.settle());
    ASSERT_EQ(a->read("Docs/x.txt"), "synced");

    // What A wrote last into the file, which must never be lost.
    std::string writtenOnA;
    if (row.editedBefore) {
        writtenOnA = "edited on A before its refresh met the rename";
        a->write("Docs/x.txt", writtenOnA);
    }
    ASSERT_TRUE(scenario.serverRename(row.renamed, row.hiddenName));
    ASSERT_TRUE(isSuccess(frames.refresh(scenario, *a))) << a->log();
    std::vector<std::string> toldOfIt;
    for (const std::string &line : frames.excluded()) {
        if (line.rfind(std::string(row.reason) + " " + row.toldName + " ", 0) == 0)
            toldOfIt.push_back(line);
    }
    EXPECT_EQ(toldOfIt.size(), 1u) << ::testing::PrintToString(frames.excluded()) << a->log();
    // Nothing of it stands here under the hidden name.
    EXPECT_EQ(hidden(a->tree()), std::vector<std::string>()) << SyncScenario::describe(a->tree()) << a->log();
    if (!writtenOnA.empty()) {
        EXPECT_FALSE(holding(a->tree(), writtenOnA).empty() && holding(scenario.serverTree(), writtenOnA).empty())
            << SyncScenario::describe(a->tree()) << SyncScenario::describe(scenario.serverTree()) << a->log();
    }

    // A program on A that still has the file open writes into it wherever it stands here now
    // (the metadata file's name holds the engine's own file here, never the user's).
    for (const std::string &path : {std::string("Docs/x.txt"), std::string(row.hiddenFile)}) {
        if (a->exists(path) && path.find(".syncmetadata") == std::string::npos) {
            writtenOnA = "written on A after the rename, into " + path;
            a->write(path, writtenOnA);
            break;
        }
    }
    ASSERT_TRUE(isSuccess(frames.refresh(scenario, *a))) << a->log();
    if (!writtenOnA.empty()) {
        EXPECT_FALSE(holding(a->tree(), writtenOnA).empty() && holding(scenario.serverTree(), writtenOnA).empty())
            << SyncScenario::describe(a->tree()) << SyncScenario::describe(scenario.serverTree()) << a->log();
    }
    // Once on the server, A's writes may give way to a later version there; not before.
    const bool sent = !writtenOnA.empty() && !holding(scenario.serverTree(), writtenOnA).empty();
    // The file leaving here is no deletion of the server's.
    const std::string onServer = scenario.serverRead(row.hiddenFile);
    EXPECT_TRUE(onServer == "synced" || (sent && onServer == writtenOnA))
        << SyncScenario::describe(scenario.serverTree()) << a->log();
    // The server edits the item under its hidden name.
    const std::string serverEdit = "edited on the server under the hidden name";
    ASSERT_TRUE(scenario.serverWrite(row.hiddenFile, serverEdit));
    ASSERT_TRUE(isSuccess(frames.refresh(scenario, *a))) << a->log();
    ASSERT_TRUE(isSuccess(scenario.refresh(*b))) << b->log();
    if (!writtenOnA.empty() && !sent) {
        EXPECT_FALSE(holding(a->tree(), writtenOnA).empty() && holding(scenario.serverTree(), writtenOnA).empty())
            << "A's writes lost\n"
            << SyncScenario::describe(a->tree()) << SyncScenario::describe(scenario.serverTree()) << a->log();
    }
    EXPECT_EQ(holding(scenario.serverTree(), serverEdit).size(), 1u) << SyncScenario::describe(scenario.serverTree());

    // Shown again, it comes back on both sides with A's writes and the server's edit, once each.
    ASSERT_TRUE(scenario.serverRename(row.shownAgain, row.shownName));
    ASSERT_TRUE(scenario.settle()) << a->log();
    EXPECT_TRUE(scenario.converged());
    const SyncScenario::Tree server = scenario.serverTree();
    EXPECT_EQ(holding(server, serverEdit).size(), 1u) << SyncScenario::describe(server) << a->log();
    EXPECT_EQ(hidden(server), std::vector<std::string>()) << SyncScenario::describe(server);
    if (!writtenOnA.empty() && !sent)
        EXPECT_EQ(holding(server, writtenOnA).size(), 1u) << SyncScenario::describe(server) << a->log();
    else if (!writtenOnA.empty())
        EXPECT_LE(holding(server, writtenOnA).size(), 1u) << SyncScenario::describe(server) << a->log();
    // At most the one copy of A's writes beside the server's edit of the same file.
    EXPECT_LE(stamped(server).size(), writtenOnA.empty() ? 0u : 1u) << SyncScenario::describe(server);
    ASSERT_TRUE(isSuccess(frames.refresh(scenario, *a))) << a->log();
    EXPECT_TRUE(frames.excluded().empty()) << ::testing::PrintToString(frames.excluded());
}

// The server renames a folder it holds under a name hidden here, never made here, to one shown
// here, while the user keeps a folder of their own under that hidden name (a repository's
// ".git", say): the user's folder is not the server's and stays where it is, untouched, with
// nothing of it sent; the server's folder comes down as a new one.
TEST(HiddenServerRenameBesideAFolderOfTheUsers, LeavesTheUsersFolderWhereItIsAndBringsTheServersDown)
{
    SyncScenario scenario;
    SyncScenario::Device *a = scenario.addDevice("A");
    SyncScenario::Device *b = scenario.addDevice("B");
    ASSERT_TRUE(a && b);
    ASSERT_TRUE(scenario.settle());
    const std::string own = "the user's own, never synced";
    a->mkdir(".git");
    a->write(".git/config", own);
    ASSERT_TRUE(scenario.serverMkdir(".git"));
    ASSERT_TRUE(scenario.serverWrite(".git/x.txt", "the server's"));
    // Neither side shows these: the trees never equal, each device refreshes once.
    ASSERT_TRUE(isSuccess(scenario.refresh(*a))) << a->log();
    ASSERT_TRUE(isSuccess(scenario.refresh(*b))) << b->log();
    ASSERT_EQ(a->read(".git/config"), own);
    ASSERT_FALSE(a->exists(".git/x.txt")) << SyncScenario::describe(a->tree());

    ASSERT_TRUE(scenario.serverRename(".git", "git"));
    for (int refresh = 0; refresh < 2; ++refresh) {
        SCOPED_TRACE("refresh " + std::to_string(refresh + 1) + " after the rename");
        ASSERT_TRUE(isSuccess(scenario.refresh(*a))) << a->log();
        EXPECT_EQ(a->read(".git/config"), own) << SyncScenario::describe(a->tree()) << a->log();
        EXPECT_EQ(a->read("git/x.txt"), "the server's") << SyncScenario::describe(a->tree()) << a->log();
        EXPECT_FALSE(a->exists("git/config")) << SyncScenario::describe(a->tree());
        EXPECT_FALSE(a->exists(".git/x.txt")) << SyncScenario::describe(a->tree());
        const SyncScenario::Tree server = scenario.serverTree();
        EXPECT_EQ(holding(server, own), std::vector<std::string>()) << SyncScenario::describe(server) << a->log();
        EXPECT_EQ(hidden(server), std::vector<std::string>()) << SyncScenario::describe(server);
        EXPECT_EQ(server.count("/git/x.txt"), 1u) << SyncScenario::describe(server);
    }
    ASSERT_TRUE(isSuccess(scenario.refresh(*b))) << b->log();
    EXPECT_EQ(b->read("git/x.txt"), "the server's");
    EXPECT_EQ(b->tree(), scenario.serverTree());
}

INSTANTIATE_TEST_SUITE_P(Rows, HiddenServerRename, ::testing::ValuesIn(rows),
                         [](const ::testing::TestParamInfo<Row> &info) { return std::string(info.param.name); });

} // namespace
