#include "support/Simulation.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <iostream>
#include <string>
#include <vector>

// Two devices and the server through many refreshes with faults in between: the trees converge,
// nothing a user kept is lost, the engine never crashes and never reports success over sides that
// differ. A failing seed prints its steps and the engine's log; SIM_SEED replays one seed,
// SIM_STEPS a file of steps, and SIM_SHRINK=1 shrinks what failed (bench_simulation runs any
// number of seeds).

using namespace simulation;

namespace {

bool isSuccess(int status)
{
    return status == 1 || status == 16;
}

std::string failureClasses(const Outcome &outcome)
{
    std::string classes;
    for (const auto &[failureClass, description] : outcome.failures)
        classes += failureClass + " ";
    return classes;
}

void expectPasses(const Outcome &outcome)
{
    EXPECT_TRUE(outcome.ok()) << outcome.report;
}

} // namespace

// ---- fixed seeds ----

class SimulationSeeds : public ::testing::TestWithParam<int>
{
};

// Each case is a test of its own, so that CTest spreads them over the cores.
const int seedsPerCase = 4;
const int rounds = 6;

TEST_P(SimulationSeeds, ConvergeWithNothingLost)
{
    for (int i = 0; i < seedsPerCase; ++i) {
        const std::uint64_t seed = std::uint64_t(1000 + GetParam() * seedsPerCase + i);
        Options options;
        options.rounds = rounds;
        SCOPED_TRACE("seed " + std::to_string(seed));
        expectPasses(runSeed(seed, options));
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, SimulationSeeds, ::testing::Range(0, 6));

// ---- cases the simulation found, shrunk to their steps ----

struct Regression
{
    const char *name;
    const char *steps;
};

class SimulationRegressions : public ::testing::TestWithParam<Regression>
{
};

TEST_P(SimulationRegressions, Pass)
{
    Steps steps;
    std::string error;
    ASSERT_TRUE(parse(GetParam().steps, &steps, &error)) << error;
    expectPasses(replay(steps));
}

const Regression regressions[] = {
    // A decomposed name made on one device while the other refreshes.
    {"DecomposedNames", "A write Cafe\xCC\x81.txt 40 r1.1\n"
                        "A mkdir Re\xCC\x81sume\xCC\x81\n"
                        "A write Re\xCC\x81sume\xCC\x81/nai\xCC\x88ve.txt 64 r1.2\n"
                        "refresh A\nround\nrefresh B\nround\n"
                        "B rename Café.txt Cafe\xCC\x81.txt\nrefresh B\nround\n"},
};

INSTANTIATE_TEST_SUITE_P(Found, SimulationRegressions, ::testing::ValuesIn(regressions),
                         [](const ::testing::TestParamInfo<Regression> &info) { return info.param.name; });

// ---- replay from the environment ----

TEST(SimulationReplay, SeedOrStepsFromTheEnvironment)
{
    const QByteArray seedText = qgetenv("SIM_SEED");
    const QByteArray stepsFile = qgetenv("SIM_STEPS");
    if (seedText.isEmpty() && stepsFile.isEmpty())
        GTEST_SKIP() << "set SIM_SEED or SIM_STEPS to replay a run";
    Outcome outcome;
    if (!stepsFile.isEmpty()) {
        QFile in(QString::fromLocal8Bit(stepsFile));
        ASSERT_TRUE(in.open(QIODevice::ReadOnly)) << stepsFile.constData();
        Steps steps;
        std::string error;
        ASSERT_TRUE(parse(in.readAll().toStdString(), &steps, &error)) << error;
        outcome = replay(steps);
    } else {
        Options options;
        options.rounds = qEnvironmentVariableIntValue("SIM_ROUNDS") > 0 ? qEnvironmentVariableIntValue("SIM_ROUNDS") : 8;
        outcome = runSeed(seedText.toULongLong(), options);
    }
    if (!outcome.ok() && qEnvironmentVariableIntValue("SIM_SHRINK") == 1) {
        const std::string failureClass = outcome.failures.begin()->first;
        const Steps smallest = shrink(outcome.steps, failureClass);
        std::cout << "shrunk to " << smallest.size() << " steps that still fail with " << failureClass << ":\n"
                  << toText(smallest) << replay(smallest).report;
    }
    expectPasses(outcome);
}

// ---- the database-fault loop ----

// Every store write of a refresh fails in turn, as on a full disk: that refresh ends with an
// error, and the next one, without the fault, converges with nothing lost.
TEST(SimulationStoreFaults, EveryFailedStoreWriteEndsTheRefreshWithAnErrorAndTheNextOneRecovers)
{
    SyncScenario scenario;
    SyncScenario::Device *a = scenario.addDevice("A");
    ASSERT_TRUE(a);
    a->write("kept/first.txt", "first");
    ASSERT_TRUE(isSuccess(scenario.refresh(*a)));

    QTemporaryDir reports;
    std::vector<std::string> contents{"first"};
    int misses = 0;
    int index = 1;
    const int stride = qEnvironmentVariableIntValue("SIM_STORE_STRIDE") > 0 ? qEnvironmentVariableIntValue("SIM_STORE_STRIDE") : 1;
    for (; misses < 2 && index < 2000; index += stride) {
        SCOPED_TRACE("store write " + std::to_string(index));
        // The same kind of work every time: new files here, a rename, an edit and a new file on
        // the server.
        const std::string n = std::to_string(index);
        a->write("kept/new-" + n + ".txt", "new here " + n);
        a->write("kept/first.txt", "first, edited " + n);
        a->mkdir("folder-" + n);
        a->write("folder-" + n + "/inside.txt", "inside " + n);
        if (index > 1)
            a->rename("folder-" + std::to_string(index - stride), "renamed-" + std::to_string(index - stride));
        scenario.serverWrite("from-server-" + n + ".txt", "from the server " + n);
        contents.insert(contents.end(), {"new here " + n, "first, edited " + n, "inside " + n, "from the server " + n});

        const std::string report = reports.path().toStdString() + "/" + n;
        const std::size_t logStart = a->log().size();
        const int status = scenario.refresh(*a, storeWriteFault(*a, index, report));
        if (faultReported(report)) {
            misses = 0;
            QFile given(QString::fromStdString(report));
            given.open(QIODevice::ReadOnly);
            EXPECT_FALSE(isSuccess(status)) << "status " << status << " after " << given.readAll().toStdString() << "\n"
                                            << a->log().substr(logStart);
        } else {
            ++misses;
        }
        const int next = scenario.refresh(*a);
        EXPECT_TRUE(isSuccess(next)) << "status " << next;
        ASSERT_TRUE(scenario.converged());
        const SyncScenario::Tree tree = scenario.serverTree();
        for (const std::string &content : contents) {
            const std::string md5 = SyncScenario::md5(content);
            // Replaced ones are excused: "first" and its earlier edits.
            if (content.rfind("first", 0) == 0 && content != "first, edited " + n)
                continue;
            bool found = false;
            for (const auto &[path, entry] : tree)
                found = found || entry.md5 == md5;
            EXPECT_TRUE(found) << "lost: " << content;
        }
        if (HasFailure() && !qEnvironmentVariableIsSet("SIM_STORE_ALL"))
            break;
    }
    EXPECT_GT(index, 10) << "the refresh made fewer store writes than expected";
}
