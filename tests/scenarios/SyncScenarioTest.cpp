#include "support/SyncScenario.h"

#include "common/utils/PlatformAdapter.h"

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

// A refresh in this process is the engine's refresh: the same status as a run of the engine in
// the same state, the same trees, the device's own log; the process has its own HOME again
// afterwards.
TEST(SyncScenarioTest, RefreshInThisProcessDoesWhatTheEngineDoes)
{
    SyncScenario scenario;
    SyncScenario::Device *a = scenario.addDevice("A");
    SyncScenario::Device *b = scenario.addDevice("B");
    ASSERT_TRUE(a && b);
    const QByteArray home = qgetenv("HOME");
    const std::string homeFolder = Corvane::PlatformAdapter::getHomeFolder();

    a->write("Docs/from-a.txt", "written on A");
    b->write("from-b.txt", "written on B");
    scenario.serverWrite("from-s.txt", "written elsewhere");
    const size_t logged = a->log().size();
    const int firstInProcess = scenario.refreshInProcess(*a);
    EXPECT_EQ(firstInProcess, scenario.refresh(*b));
    EXPECT_EQ(qgetenv("HOME"), home);
    EXPECT_EQ(Corvane::PlatformAdapter::getHomeFolder(), homeFolder);
    EXPECT_GT(a->log().size(), logged) << "the refresh writes to the device's log";

    b->write("from-b.txt", "edited on B");
    b->mkdir("Empty");
    EXPECT_EQ(scenario.refreshInProcess(*b), 1);
    EXPECT_EQ(scenario.refreshInProcess(*a), 1);
    EXPECT_EQ(scenario.refresh(*b), 1);
    EXPECT_TRUE(scenario.converged());
    EXPECT_EQ(a->read("from-b.txt"), "edited on B");
    EXPECT_EQ(b->read("Docs/from-a.txt"), "written on A");
}
