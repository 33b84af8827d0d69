#include "support/AppSimulation.h"

#include <gtest/gtest.h>

#include <QFile>

#include <string>

// The whole application under random user actions and faults: the tray with its engine on one
// device, the engine alone on another, the server changed by a third; then quiet time, and every
// tree converges with nothing lost and no crash. A failing seed prints its actions and the
// tray's log; APP_SIM_SEED runs one seed, APP_SIM_ACTIONS a file of actions (bench_app_simulation
// runs any number of seeds).

using namespace appsimulation;

namespace {

class AppSimulationSeeds : public ::testing::TestWithParam<int>
{
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "needs an X display with a tray host: run under scripts/with-display";
    }
};

TEST_P(AppSimulationSeeds, ConvergeWithNothingLost)
{
    const Outcome outcome = runSeed(std::uint64_t(GetParam()));
    EXPECT_TRUE(outcome.ok()) << outcome.report;
}

INSTANTIATE_TEST_SUITE_P(Seeds, AppSimulationSeeds, ::testing::Values(1, 2, 3));

TEST(AppSimulation, ActionsReadBackAsWritten)
{
    const std::string text = "write A d1/f2.txt s1-1 120\nmkdir S d2\nrename B d1 d3\nremove S d2\n"
                             "refresh-b\nkill-tray\nstop-server 1500\nremove-root 0\nremove-root 1\npause 700\nfail /sapi/upload/* 3 500\n"
                             "toggle-sync\nmove-root moved1\nselective-sync 2\nlogout\nlogin\n";
    Actions actions;
    std::string error;
    ASSERT_TRUE(parse(text, &actions, &error)) << error;
    EXPECT_EQ(toText(actions), text);
    EXPECT_FALSE(parse("write A only-a-path\n", &actions, &error));
    EXPECT_NE(error.find("line 1"), std::string::npos) << error;
}

TEST(AppSimulation, ReplaysTheSeedOrActionsItIsGiven)
{
    const QByteArray seed = qgetenv("APP_SIM_SEED");
    const QByteArray file = qgetenv("APP_SIM_ACTIONS");
    if (seed.isEmpty() && file.isEmpty())
        GTEST_SKIP() << "set APP_SIM_SEED or APP_SIM_ACTIONS";
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X display with a tray host: run under scripts/with-display";
    Outcome outcome;
    if (!file.isEmpty()) {
        QFile in(QString::fromLocal8Bit(file));
        ASSERT_TRUE(in.open(QIODevice::ReadOnly)) << file.constData();
        Actions actions;
        std::string error;
        ASSERT_TRUE(parse(in.readAll().toStdString(), &actions, &error)) << error;
        outcome = replay(actions);
    } else {
        outcome = runSeed(std::stoull(seed.toStdString()));
    }
    EXPECT_TRUE(outcome.ok()) << outcome.report;
}

} // namespace
