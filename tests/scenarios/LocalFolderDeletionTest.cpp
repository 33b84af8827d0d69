#include "support/SyncScenario.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

// This computer deletes a folder while something new arrives in it elsewhere: only what this
// computer knew goes to the server's trash; the folder stays with the new content and comes back
// here with it.

namespace {

enum class Elsewhere { Nothing, AddedByOtherDevice, AddedOnServer, EditedOnServer };

struct Case
{
    const char *name;
    Elsewhere what;
    const char *path;  // the file written elsewhere
    const char *content;
    std::vector<std::string> serverAfter; // the server's paths once this computer refreshed
};

const Case cases[] = {
    {"NothingNew", Elsewhere::Nothing, "", "", {}},
    {"FileAddedByAnotherDevice", Elsewhere::AddedByOtherDevice, "docs/new.txt", "from B", {"/docs", "/docs/new.txt"}},
    {"FileAddedOnTheServer", Elsewhere::AddedOnServer, "docs/new.txt", "from the web", {"/docs", "/docs/new.txt"}},
    {"FileAddedDeeperOnTheServer", Elsewhere::AddedOnServer, "docs/sub/new.txt", "from the web",
     {"/docs", "/docs/sub", "/docs/sub/new.txt"}},
    {"FileEditedOnTheServer", Elsewhere::EditedOnServer, "docs/known.txt", "edited on the web",
     {"/docs", "/docs/known.txt"}},
};

void PrintTo(const Case &c, std::ostream *out)
{
    *out << c.name;
}

class LocalFolderDeletionTest : public ::testing::TestWithParam<Case>
{
};

} // namespace

TEST_P(LocalFolderDeletionTest, OnlyWhatThisComputerKnewIsDeletedOnTheServer)
{
    const Case &c = GetParam();
    SyncScenario s;
    SyncScenario::Device *a = s.addDevice("A");
    SyncScenario::Device *b = s.addDevice("B");
    ASSERT_TRUE(a && b);
    s.serverMkdir("docs");
    s.serverWrite("docs/known.txt", "known");
    s.serverMkdir("docs/sub");
    s.serverWrite("docs/sub/deep.txt", "deep");
    ASSERT_TRUE(s.settle());

    a->remove("docs");
    switch (c.what) {
    case Elsewhere::Nothing: break;
    case Elsewhere::AddedByOtherDevice:
        b->write(c.path, c.content);
        ASSERT_EQ(s.refresh(*b), 1);
        ASSERT_EQ(s.serverRead(c.path), c.content);
        break;
    case Elsewhere::AddedOnServer:
    case Elsewhere::EditedOnServer: s.serverWrite(c.path, c.content); break;
    }
    EXPECT_EQ(s.refresh(*a), 1);

    // One refresh: the server keeps the folder with the new content only, and so does this computer.
    EXPECT_EQ(s.serverPaths(), c.serverAfter);
    if (c.what == Elsewhere::Nothing) {
        EXPECT_FALSE(a->exists("docs"));
    } else {
        EXPECT_EQ(s.serverRead(c.path), c.content);
        EXPECT_EQ(a->read(c.path), c.content);
        EXPECT_EQ(a->tree(), s.serverTree()) << SyncScenario::describe(a->tree());
    }

    ASSERT_TRUE(s.settle());
    EXPECT_EQ(s.serverPaths(), c.serverAfter);
    EXPECT_TRUE(s.converged());
}

INSTANTIATE_TEST_SUITE_P(Cases, LocalFolderDeletionTest, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<Case> &info) { return info.param.name; });
