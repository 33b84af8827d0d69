#include "support/EngineFrames.h"
#include "support/SyncScenario.h"

#include <gtest/gtest.h>

#include <string>

// A server file named as the folders' metadata file cannot have that name here, and a clash name
// of it would be as hidden: it is left out and told, at the top and in a folder alike. The
// server keeps it under its own name, never renamed for this side, and no name on either side
// starts with a stamp.

namespace {

std::string nameOf(const std::string &path)
{
    return path.substr(path.rfind('/') + 1);
}

TEST(MetadataNameFromTheServer, IsLeftOutAndToldAndKeptOnTheServerUnderItsName)
{
    SyncScenario scenario;
    SyncScenario::Device *a = scenario.addDevice("A");
    ASSERT_TRUE(a);
    EngineFrames frames(*a);
    ASSERT_TRUE(frames.listening());
    ASSERT_TRUE(isSuccess(frames.refresh(scenario, *a)));

    const std::string topId = std::to_string(scenario.serverWrite(".syncmetadata", "at the top"));
    ASSERT_TRUE(scenario.serverMkdir("sub"));
    const std::string subId = std::to_string(scenario.serverWrite("sub/.syncmetadata", "in a folder"));
    for (int refresh = 0; refresh < 3; ++refresh) {
        ASSERT_TRUE(isSuccess(frames.refresh(scenario, *a))) << a->log();
        EXPECT_EQ(frames.excluded(), (std::vector<std::string>{"ReservedName .syncmetadata " + topId + " ADD",
                                                               "ReservedName .syncmetadata " + subId + " ADD"}));
    }

    for (const std::string &path : scenario.serverPaths())
        EXPECT_NE(nameOf(path).front(), '-') << path;
    EXPECT_EQ(scenario.serverRead(".syncmetadata"), "at the top");
    EXPECT_EQ(scenario.serverRead("sub/.syncmetadata"), "in a folder");
    // Nothing of them here: the tree leaves the metadata files out, so any entry but the folder
    // would be a copy.
    EXPECT_EQ(SyncScenario::describe(a->tree()), SyncScenario::describe({{"/sub", {true}}}));
}

} // namespace
