#include "support/SyncScenario.h"

#include <gtest/gtest.h>

#include <QFileInfo>

#include <string>

// A local file that a conflict must move aside, and whose move fails (an I/O error; the fault
// library makes it, since a test run as root cannot forbid it): the refresh keeps both versions
// and ends with an error instead of a success, and the next one settles the conflict.

namespace {

const QString faultLibrary = QStringLiteral(SYNC_BUILD_DIR "/testlib/libsyncfaultshim.so");

struct Case
{
    const char *name;
    // The server's item exists before the conflict (edited on both sides) or is new on both.
    bool synced;
};

class ConflictMoveFailure : public ::testing::TestWithParam<Case>
{
};

TEST_P(ConflictMoveFailure, EndsTheRefreshWithAnErrorAndLosesNothing)
{
    SyncScenario scenario;
    SyncScenario::Device *a = scenario.addDevice("A");
    ASSERT_TRUE(a);
    if (GetParam().synced) {
        a->write("x.txt", "first version");
        ASSERT_TRUE(isSuccess(scenario.refresh(*a)));
    }
    a->write("x.txt", "edited here, a little longer");
    scenario.serverWrite("x.txt", "edited on the server, longer still");

    QProcessEnvironment fault;
    fault.insert("LD_PRELOAD", faultLibrary);
    fault.insert("SYNC_FAULT_UNMOVABLE", QString::fromStdString(a->path("x.txt")));
    const int status = scenario.refresh(*a, fault);
    EXPECT_FALSE(isSuccess(status)) << a->log();
    EXPECT_EQ(a->read("x.txt"), "edited here, a little longer");
    EXPECT_EQ(scenario.serverRead("x.txt"), "edited on the server, longer still");

    ASSERT_TRUE(isSuccess(scenario.refresh(*a))) << a->log();
    ASSERT_TRUE(scenario.settle());
    std::set<std::string> contents;
    for (const auto &[path, entry] : scenario.serverTree())
        contents.insert(entry.md5);
    EXPECT_TRUE(contents.count(SyncScenario::md5("edited here, a little longer")));
    EXPECT_TRUE(contents.count(SyncScenario::md5("edited on the server, longer still")));
    EXPECT_TRUE(scenario.converged());
}

const Case cases[] = {{"EditedOnBothSides", true}, {"NewOnBothSides", false}};

INSTANTIATE_TEST_SUITE_P(Cases, ConflictMoveFailure, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<Case> &info) { return info.param.name; });

} // namespace
