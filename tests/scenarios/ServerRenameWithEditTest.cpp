#include "support/SyncScenario.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// A file edited here while the server renames the name above it or its own: the one refresh that
// reports success leaves this device as the server is, with both versions kept.
namespace {

bool holds(const SyncScenario::Tree &tree, const std::string &content)
{
    for (const auto &[path, entry] : tree) {
        if (!entry.folder && entry.md5 == SyncScenario::md5(content))
            return true;
    }
    return false;
}

// One refresh of the device succeeds and leaves it equal to the server, which holds every content.
void expectSettledInOneRefresh(SyncScenario &s, SyncScenario::Device &device, const std::vector<std::string> &contents)
{
    const std::size_t logStart = device.log().size();
    const int status = s.refresh(device);
    ASSERT_TRUE(isSuccess(status)) << "status " << status;
    const SyncScenario::Tree server = s.serverTree();
    EXPECT_EQ(device.tree(), server) << "server:\n" << SyncScenario::describe(server) << device.name() << ":\n"
                                     << SyncScenario::describe(device.tree()) << device.log().substr(logStart);
    for (const std::string &content : contents)
        EXPECT_TRUE(holds(server, content)) << "not on the server: " << content;
}

} // namespace

// The server renames the folder and edits the file in it; A edits the file too before it saw
// either. A's version is kept under a conflict name inside the renamed folder.
TEST(ServerRenameWithEdit, FolderRenamedOnTheServerWhileBothSidesEditAFileInIt)
{
    SyncScenario s;
    SyncScenario::Device *a = s.addDevice("A");
    SyncScenario::Device *b = s.addDevice("B");
    ASSERT_TRUE(a && b);
    s.serverMkdir("docs");
    s.serverWrite("docs/a.txt", "first version");
    ASSERT_TRUE(s.settle());

    s.serverRename("docs", "work");
    s.serverWrite("work/a.txt", "edited on the server");
    a->write("docs/a.txt", "edited on A, a longer text");
    expectSettledInOneRefresh(s, *a, {"edited on the server", "edited on A, a longer text"});

    ASSERT_TRUE(s.settle());
    EXPECT_TRUE(s.converged());
}

// The same with a file new on both sides under one name: A's is kept under a conflict name.
TEST(ServerRenameWithEdit, FolderRenamedOnTheServerWhileBothSidesAddAFileOfOneNameInIt)
{
    SyncScenario s;
    SyncScenario::Device *a = s.addDevice("A");
    SyncScenario::Device *b = s.addDevice("B");
    ASSERT_TRUE(a && b);
    s.serverMkdir("docs");
    ASSERT_TRUE(s.settle());

    s.serverRename("docs", "work");
    s.serverWrite("work/b.txt", "new on the server");
    a->write("docs/b.txt", "new on A, a longer text");
    expectSettledInOneRefresh(s, *a, {"new on the server", "new on A, a longer text"});

    ASSERT_TRUE(s.settle());
    EXPECT_TRUE(s.converged());
}

// B edits a file while the server renames it: B keeps the server's name for the old version and
// sends its edit as a new file at the old name. A, which holds the file under the old name still,
// moves it away before the new, smaller file arrives there.
class RenamedAwayWhileEditedTest : public ::testing::TestWithParam<const char *>
{};

TEST_P(RenamedAwayWhileEditedTest, TheOtherDeviceTakesTheRenameAndTheNewFileInOneRefresh)
{
    SyncScenario s;
    SyncScenario::Device *a = s.addDevice("A");
    SyncScenario::Device *b = s.addDevice("B");
    ASSERT_TRUE(a && b);
    const std::string first = "the first version, longer than the edit that follows it";
    a->write("notes.md", first);
    ASSERT_TRUE(s.settle());

    b->write("notes.md", "edited on B");
    s.serverRename("notes.md", GetParam());
    ASSERT_TRUE(isSuccess(s.refresh(*b)));
    ASSERT_EQ(s.serverRead("notes.md"), "edited on B");
    ASSERT_EQ(s.serverRead(GetParam()), first);
    expectSettledInOneRefresh(s, *a, {first, "edited on B"});

    ASSERT_TRUE(s.settle());
    EXPECT_TRUE(s.converged());
}

INSTANTIATE_TEST_SUITE_P(RenamedTo, RenamedAwayWhileEditedTest, ::testing::Values("Notes.md", "kept.md"),
                         [](const ::testing::TestParamInfo<const char *> &info) {
                             return std::string(info.param) == "Notes.md" ? std::string("CaseOnly") : std::string("OtherName");
                         });
