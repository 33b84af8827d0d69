#include "support/SyncScenario.h"

#include <gtest/gtest.h>

// The scenario harness itself: two devices and the server meet through the real engine.
TEST(SyncScenarioTest, ChangesFromEachSideReachEveryDevice)
{
    SyncScenario scenario;
    SyncScenario::Device *a = scenario.addDevice("A");
    SyncScenario::Device *b = scenario.addDevice("B");
    ASSERT_TRUE(a && b);

    a->write("Docs/from-a.txt", "written on A");
    scenario.serverMkdir("Server");
    scenario.serverWrite("Server/from-s.txt", "written elsewhere");
    ASSERT_TRUE(scenario.settle());
    EXPECT_EQ(b->read("Docs/from-a.txt"), "written on A");
    EXPECT_EQ(a->read("Server/from-s.txt"), "written elsewhere");

    b->write("Docs/from-a.txt", "edited on B");
    b->rename("Server", "Renamed");
    ASSERT_TRUE(scenario.settle());
    EXPECT_EQ(a->read("Docs/from-a.txt"), "edited on B");
    EXPECT_EQ(scenario.serverRead("Renamed/from-s.txt"), "written elsewhere");
    EXPECT_TRUE(scenario.converged());
}
