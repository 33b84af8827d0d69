#include "support/SyncScenario.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// One file changed on a device and by another device on the server in the same period: whatever
// the order of refreshes and failures, no version is lost, overwritten unseen, or trashed.
namespace {

// Every file version the server holds, trashed ones included: "path md5 [trashed]".
std::vector<std::string> serverFiles(SyncScenario &s)
{
    std::vector<std::string> files;
    for (const auto &item : s.server().state().tree(s.user())) {
        if (item.folder)
            continue;
        files.push_back(item.path + " " + item.md5 + (item.trashed ? " trashed" : ""));
    }
    return files;
}

// The server holds this content at some untrashed path.
bool serverHolds(SyncScenario &s, const std::string &content)
{
    for (const auto &[path, entry] : s.serverTree()) {
        if (!entry.folder && entry.md5 == SyncScenario::md5(content))
            return true;
    }
    return false;
}

std::string dump(SyncScenario &s)
{
    std::string out;
    for (const std::string &line : serverFiles(s))
        out += "  " + line + "\n";
    return out;
}

} // namespace

// B edits a file the server renamed meanwhile; the upload of B's edit as a new file fails; then
// the server's file is edited again. B's later refreshes must neither send its stale edit over
// the newer server version nor trash it: both versions end on every device.
struct EditAgainstRename
{
    const char *name;
    // Renamed to, on the server.
    const char *renamed;
    // The upload request that fails: metadata or data.
    const char *failedAction;
};

void PrintTo(const EditAgainstRename &param, std::ostream *out)
{
    *out << param.name;
}

class EditAgainstRenameTest : public ::testing::TestWithParam<EditAgainstRename>
{};

TEST_P(EditAgainstRenameTest, FailedUploadOfTheLocalEditLosesNoVersion)
{
    const std::string renamed = GetParam().renamed;
    SyncScenario s;
    SyncScenario::Device *b = s.addDevice("B");
    ASSERT_TRUE(b);
    b->write("x.md", "first version");
    ASSERT_TRUE(s.settle());

    b->write("x.md", "edited on B, a longer text");
    s.serverRename("x.md", renamed);
    s.server().faults().failNext({{"/sapi/upload/*", GetParam().failedAction}, 1, 500, "", "", std::nullopt});
    s.refresh(*b);

    s.serverWrite(renamed, "edited on the server after the rename, newest");
    ASSERT_TRUE(s.settle(4)) << dump(s) << b->log();

    EXPECT_EQ(s.serverRead(renamed), "edited on the server after the rename, newest") << dump(s);
    EXPECT_EQ(b->read(renamed), "edited on the server after the rename, newest");
    EXPECT_TRUE(serverHolds(s, "edited on B, a longer text")) << dump(s);
    for (const std::string &line : serverFiles(s))
        EXPECT_EQ(line.find("trashed"), std::string::npos) << dump(s);
    EXPECT_TRUE(s.converged());
}

INSTANTIATE_TEST_SUITE_P(GuidConflict, EditAgainstRenameTest,
                         ::testing::Values(EditAgainstRename{"OtherNameMetadataFails", "y.md", "save-metadata"},
                                           EditAgainstRename{"OtherNameDataFails", "y.md", "save"},
                                           EditAgainstRename{"CaseOnlyMetadataFails", "X.md", "save-metadata"},
                                           EditAgainstRename{"CaseOnlyDataFails", "X.md", "save"}),
                         [](const ::testing::TestParamInfo<EditAgainstRename> &info) { return info.param.name; });

// A deletes a file; on the server it is renamed, edited there, and a new file takes its old name.
// The server's edit is restored on A and the new file is downloaded; nothing is trashed.
TEST(GuidConflictTest, LocalDeletionMeetsRenameEditAndNewFileAtTheOldName)
{
    SyncScenario s;
    SyncScenario::Device *a = s.addDevice("A");
    ASSERT_TRUE(a);
    a->write("x.txt", "original");
    ASSERT_TRUE(s.settle());

    a->remove("x.txt");
    s.serverRename("x.txt", "z.txt");
    s.serverWrite("z.txt", "edited on the server after the rename");
    s.serverWrite("x.txt", "a new file under the old name");
    EXPECT_TRUE(isSuccess(s.refresh(*a))) << a->log();

    EXPECT_EQ(s.serverRead("z.txt"), "edited on the server after the rename") << dump(s);
    EXPECT_EQ(s.serverRead("x.txt"), "a new file under the old name") << dump(s);
    for (const std::string &line : serverFiles(s))
        EXPECT_EQ(line.find("trashed"), std::string::npos) << dump(s);
    ASSERT_TRUE(s.settle()) << dump(s);
    EXPECT_EQ(a->read("z.txt"), "edited on the server after the rename");
    EXPECT_EQ(a->read("x.txt"), "a new file under the old name");
    EXPECT_TRUE(s.converged());
}

// B renames and edits a file the server edited meanwhile: the server's version stays under the
// old name, B's under the new one, on every device.
TEST(GuidConflictTest, LocalRenameAndEditMeetsServerEdit)
{
    SyncScenario s;
    SyncScenario::Device *a = s.addDevice("A");
    SyncScenario::Device *b = s.addDevice("B");
    ASSERT_TRUE(a && b);
    b->write("x.md", "first version");
    ASSERT_TRUE(s.settle());

    b->rename("x.md", "w.md");
    b->write("w.md", "renamed and edited on B");
    s.serverWrite("x.md", "edited on the server, newer");
    ASSERT_TRUE(s.settle(4)) << dump(s) << b->log();

    EXPECT_EQ(s.serverRead("x.md"), "edited on the server, newer") << dump(s);
    EXPECT_EQ(s.serverRead("w.md"), "renamed and edited on B") << dump(s);
    EXPECT_EQ(a->read("x.md"), "edited on the server, newer");
    for (const std::string &line : serverFiles(s))
        EXPECT_EQ(line.find("trashed"), std::string::npos) << dump(s);
    EXPECT_TRUE(s.converged());
}
