#include "support/SyncScenario.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

// A server file named as the folders' metadata file cannot have that name here: it is placed
// under a clash name. A name that starts with a dot has no extension: the clash name keeps the
// whole name in front, as for any name without one, and stays hidden as the name was.

namespace {

std::string nameOf(const std::string &path)
{
    return path.substr(path.rfind('/') + 1);
}

TEST(MetadataNameFromTheServer, IsPlacedUnderAClashNameThatKeepsTheWholeNameInFront)
{
    SyncScenario scenario;
    SyncScenario::Device *a = scenario.addDevice("A");
    ASSERT_TRUE(a);
    ASSERT_TRUE(isSuccess(scenario.refresh(*a)));

    ASSERT_TRUE(scenario.serverWrite(".syncmetadata", "at the top"));
    ASSERT_TRUE(scenario.serverMkdir("sub"));
    ASSERT_TRUE(scenario.serverWrite("sub/.syncmetadata", "in a folder"));
    for (int refresh = 0; refresh < 3; ++refresh)
        ASSERT_TRUE(isSuccess(scenario.refresh(*a))) << a->log();

    for (const std::string &path : scenario.serverPaths())
        EXPECT_NE(nameOf(path).front(), '-') << path;
    // One copy each, with the server's content.
    std::map<std::string, std::string> copies;
    for (const auto &[path, entry] : a->tree()) {
        EXPECT_NE(nameOf(path).front(), '-') << path;
        if (!entry.folder) {
            EXPECT_EQ(nameOf(path).rfind(".syncmetadata-", 0), 0u) << path;
            copies[path.substr(0, path.rfind('/'))] = a->read(path.substr(1));
        }
    }
    EXPECT_EQ(copies, (std::map<std::string, std::string>{{"", "at the top"}, {"/sub", "in a folder"}}));
}

} // namespace
