#include "support/EngineFrames.h"
#include "support/SyncScenario.h"

#include <gtest/gtest.h>

#include <optional>
#include <regex>
#include <string>
#include <vector>

// A server item whose name this side hides (a leading dot, the folders' metadata file's name),
// or that lies in a folder of such a name, is one item left out here and told at every refresh:
// nothing of it is made here, the server's versions never pile up as copies on either side,
// the files beside it keep syncing, and once the server gives it a name this side shows, it
// comes down.

namespace {

struct Row
{
    const char *name;
    // The folder made on the server first, if any, and the file the server writes and edits.
    const char *folder;
    const char *file;
    // What is told, and the name it is told by.
    const char *reason;
    const char *toldName;
    // Then the server renames this item to the new name.
    const char *renamed;
    const char *newName;
    // Where the file stands once renamed.
    const char *fileAfter;
};

void PrintTo(const Row &row, std::ostream *out)
{
    *out << row.name;
}

const std::string longDotName = "." + std::string(200000, 'a');

const Row rows[] = {
    {"HiddenFileInAFolder", "sub", "sub/.hidden", "HiddenName", ".hidden", "sub/.hidden", "shown.txt",
     "sub/shown.txt"},
    {"HiddenFileAtTheTop", nullptr, ".profile", "HiddenName", ".profile", ".profile", "profile.txt", "profile.txt"},
    {"MetadataFileNameInAFolder", "sub", "sub/.syncmetadata", "ReservedName", ".syncmetadata", "sub/.syncmetadata",
     "meta.txt", "sub/meta.txt"},
    {"SystemFileName", "sub", "sub/.DS_Store", "HiddenName", ".DS_Store", "sub/.DS_Store", "store.txt",
     "sub/store.txt"},
    {"FileInAHiddenFolder", ".dir", ".dir/f.txt", "HiddenName", ".dir", ".dir", "dir", "dir/f.txt"},
    // Far longer than any name here: told for its length, and looking at it must not overflow the
    // matcher of the hidden names.
    {"HiddenNameOfManyKilobytes", nullptr, longDotName.c_str(), "NameTooLong", longDotName.c_str(),
     longDotName.c_str(), "long.txt", "long.txt"},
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

class HiddenServerName : public ::testing::TestWithParam<Row>
{};

TEST_P(HiddenServerName, IsOneItemLeftOutUntilTheServerShowsItsName)
{
    const Row &row = GetParam();
    SyncScenario scenario;
    SyncScenario::Device *a = scenario.addDevice("A");
    SyncScenario::Device *b = scenario.addDevice("B");
    ASSERT_TRUE(a && b);
    EngineFrames frames(*a);
    ASSERT_TRUE(frames.listening());
    ASSERT_TRUE(scenario.settle());

    if (row.folder)
        ASSERT_TRUE(scenario.serverMkdir(row.folder));
    ASSERT_TRUE(scenario.serverWrite(row.file, "first version"));
    a->write("beside-a.txt", "new beside it on A");
    b->write("beside-b.txt", "new beside it on B");
    const std::string versions[] = {"first version", "second version", "third version"};
    for (int edit = 0; edit < 3; ++edit) {
        SCOPED_TRACE("version " + std::to_string(edit + 1));
        if (edit > 0)
            ASSERT_TRUE(scenario.serverWrite(row.file, versions[edit]));
        ASSERT_TRUE(isSuccess(frames.refresh(scenario, *a))) << a->log();
        ASSERT_TRUE(isSuccess(scenario.refresh(*b))) << b->log();
        std::vector<std::string> toldOfIt;
        for (const std::string &line : frames.excluded()) {
            if (line.rfind(std::string(row.reason) + " " + row.toldName + " ", 0) == 0)
                toldOfIt.push_back(line);
        }
        EXPECT_EQ(toldOfIt.size(), 1u) << ::testing::PrintToString(frames.excluded());
        EXPECT_EQ(frames.excluded().size(), 1u) << ::testing::PrintToString(frames.excluded()) << a->log();
        // Nothing of it made here, no copy of any version on either side.
        EXPECT_EQ(hidden(a->tree()), std::vector<std::string>()) << SyncScenario::describe(a->tree());
        EXPECT_EQ(stamped(a->tree()), std::vector<std::string>()) << SyncScenario::describe(a->tree());
        EXPECT_EQ(stamped(scenario.serverTree()), std::vector<std::string>())
            << SyncScenario::describe(scenario.serverTree());
        EXPECT_EQ(scenario.serverRead(row.file), versions[edit]);
    }
    // The files beside it went both ways.
    EXPECT_EQ(a->read("beside-b.txt"), "new beside it on B");
    EXPECT_EQ(b->read("beside-a.txt"), "new beside it on A");

    ASSERT_TRUE(scenario.serverRename(row.renamed, row.newName));
    ASSERT_TRUE(scenario.settle()) << a->log();
    EXPECT_TRUE(scenario.converged());
    EXPECT_EQ(a->read(row.fileAfter), "third version");
    ASSERT_TRUE(isSuccess(frames.refresh(scenario, *a))) << a->log();
    EXPECT_TRUE(frames.excluded().empty()) << ::testing::PrintToString(frames.excluded());
    EXPECT_EQ(stamped(scenario.serverTree()), std::vector<std::string>())
        << SyncScenario::describe(scenario.serverTree());
}

INSTANTIATE_TEST_SUITE_P(Rows, HiddenServerName, ::testing::ValuesIn(rows),
                         [](const ::testing::TestParamInfo<Row> &info) { return std::string(info.param.name); });

} // namespace
