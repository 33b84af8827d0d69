/*
 * Runs a fake program through runners made by the factory and checks the signals, states and
 * refusals for normal exits, a missing program, overlapping starts, kills and detached runs. The
 * environment variables FAKE_EXIT and FAKE_DELAY steer the fake; they are set before a start and
 * cleared afterwards, because they belong to the whole test process and would reach later runs
 * too. An attached run ends some time after exec returns, so the tests wait for its last signal
 * before comparing events. A runner is ready again after an attached run, but not after a detached
 * one.
 */
#include "components/processRunner/ProcessRunner.h"
#include "components/processRunner/ProcessRunnerFactory.h"
#include "support/FakeProgram.h"
#include "support/LogCapture.h"
#include "support/SignalRecorder.h"
#include "support/WaitFor.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <QTemporaryDir>

#include <csignal>
#include <memory>

namespace {

// Every signal of a runner, in the order it arrives on this thread.
struct Recorder : SignalRecorder
{
    explicit Recorder(ProcessRunner &runner)
    {
        record(&runner, &ProcessRunner::processStarted, "started");
        record(&runner, &ProcessRunner::processEnded, "ended");
        record(&runner, &ProcessRunner::processKilled, "killed");
        record(&runner, &ProcessRunner::processAborted, "aborted");
    }
    // The exit code follows the word, as in "ended 7", so the match is on the start of the event.
    // "killed" is not an end: "aborted" still follows it.
    bool waitForEnd() { return waitForLast({"ended", "aborted"}, 20000); }
};

class ProcessRunnerTest : public ::testing::Test
{
protected:
    // A fatal failure here keeps the test body from running without a folder.
    void SetUp() override { ASSERT_TRUE(m_folder.isValid()); }
    std::unique_ptr<ProcessRunner> runner(const std::vector<std::string> &arguments = {"--refresh"})
    {
        return ProcessRunnerFactory::makeProcessRunner(m_program.path().toStdString(), arguments);
    }

    // Must stay declared before the program, which is built from it and has to be destroyed first.
    QTemporaryDir m_folder;
    FakeProgram m_program{m_folder, "engine-sync", "FAKE"};
};

TEST_F(ProcessRunnerTest, ExitCodeIsReportedAfterTheStartAndTheRunnerCanRunAgain)
{
    struct Case
    {
        const char *exitCode;
        const char *expected;
    };
    // An exit status keeps only its low eight bits, so 300 arrives as 300 - 256 = 44.
    const Case cases[] = {{"7", "ended 7"}, {"0", "ended 0"}, {"300", "ended 44"}};
    auto process = runner({"--refresh"});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.exitCode);
        qputenv("FAKE_EXIT", c.exitCode);
        // Each pass gets an empty recorder, while the runner is shared by all three to show that
        // it can be reused.
        Recorder recorder(*process);
        ASSERT_TRUE(process->exec());
        ASSERT_TRUE(recorder.waitForEnd());
        EXPECT_EQ(recorder.events, QStringList({"started", c.expected}));
        // Checked right after the end signal: by then the runner must already accept another
        // start.
        EXPECT_FALSE(process->isProcessRunning());
        EXPECT_EQ(process->getState(), ProcessRunner::Ready);
    }
    qunsetenv("FAKE_EXIT");
    EXPECT_EQ(m_program.runs(), QStringList({"--refresh", "--refresh", "--refresh"}));
}

TEST_F(ProcessRunnerTest, RunnerForAMissingProgramRefusesEveryStartSilently)
{
    auto process = ProcessRunnerFactory::makeProcessRunner((m_folder.path() + "/absent-sync").toStdString(), {});
    Recorder recorder(*process);
    EXPECT_EQ(process->getState(), ProcessRunner::Invalid);
    EXPECT_FALSE(process->exec());
    EXPECT_FALSE(process->execDetached());
    process->kill();
    // Gives a queued signal the chance to arrive, so that the empty list below means something.
    QCoreApplication::processEvents();
    EXPECT_FALSE(process->isProcessRunning());
    EXPECT_TRUE(recorder.events.isEmpty());
}

TEST_F(ProcessRunnerTest, SecondStartWhileRunningIsRefusedAndKillOnReadyDoesNothing)
{
    auto process = runner();
    Recorder recorder(*process);
    // Nothing runs yet, so this must leave no trace: the first event expected below is "started".
    process->kill();
    // Keeps the child alive long enough for the next two starts to meet a running process.
    qputenv("FAKE_DELAY", "0.3");
    ASSERT_TRUE(process->exec());
    EXPECT_FALSE(process->exec());
    EXPECT_FALSE(process->execDetached());
    EXPECT_TRUE(process->isProcessRunning());
    ASSERT_TRUE(recorder.waitForEnd());
    qunsetenv("FAKE_DELAY");
    EXPECT_EQ(recorder.events, QStringList({"started", "ended 0"}));
    // The refused starts must not have launched the program either.
    EXPECT_EQ(m_program.runs().size(), 1);
}

// A child ended by a signal has no exit code: it is never reported as status 0. Only a signal
// this runner did not send is an error: a child ended by the TERM it was sent is what was asked.
TEST_F(ProcessRunnerTest, ChildEndedBySignalIsReportedAsAborted)
{
    auto process = runner();
    {
        LogCapture log;
        Recorder recorder(*process);
        // A negative value makes the fake end itself by that signal instead of exiting.
        qputenv("FAKE_EXIT", "-9");
        ASSERT_TRUE(process->exec());
        ASSERT_TRUE(recorder.waitForEnd());
        qunsetenv("FAKE_EXIT");
        EXPECT_EQ(recorder.events, QStringList({"started", "aborted"}));
        EXPECT_EQ(process->getState(), ProcessRunner::Ready);
        EXPECT_TRUE(log.contains(el::Level::Error, "was ended by signal 9"));
    }
    {
        // A capture of its own, since the error logged in the block above would fail the check for
        // no error here.
        LogCapture log;
        Recorder recorder(*process);
        qputenv("FAKE_DELAY", "30");
        ASSERT_TRUE(process->exec());
        // The first run was the one in the block above; the second entry shows that this child is
        // really up before it is killed.
        ASSERT_TRUE(waitFor([&] { return m_program.runs().size() == 2; }, 10000));
        process->kill();
        ASSERT_TRUE(recorder.waitForEnd());
        // Cleared before the next exec, or that run would take the long delay as well.
        qunsetenv("FAKE_DELAY");
        EXPECT_EQ(recorder.events, QStringList({"started", "killed", "aborted"}));
        EXPECT_FALSE(log.contains(el::Level::Error, "was ended by signal"));
        EXPECT_TRUE(log.contains(el::Level::Info, "ended on the TERM it was sent"));
        // Adds "started" and an "ended" event to the three already recorded, hence the wait for
        // five.
        EXPECT_TRUE(process->exec()) << "the runner is ready again";
        // That run's end reaches the recorder before it goes: a signal still on its way to a
        // recorder gone leaks.
        ASSERT_TRUE(waitFor([&] { return recorder.events.size() == 5; }, 20000))
            << recorder.events.join(',').toStdString();
        EXPECT_TRUE(recorder.events.last().startsWith("ended")) << recorder.events.join(',').toStdString();
        // The next block starts the same runner, and a start is refused while one is running.
        ASSERT_TRUE(waitFor([&] { return !process->isProcessRunning(); }, 10000));
    }
    {
        // Killed at once, before the runner has learnt the child's pid.
        Recorder recorder(*process);
        qputenv("FAKE_DELAY", "30");
        ASSERT_TRUE(process->exec());
        process->kill();
        ASSERT_TRUE(recorder.waitForEnd());
        qunsetenv("FAKE_DELAY");
        EXPECT_EQ(recorder.events, QStringList({"started", "killed", "aborted"}));
    }
}

TEST_F(ProcessRunnerTest, DetachedRunIsStartedOnceAndNeverAgain)
{
    auto process = runner({"--detached"});
    Recorder recorder(*process);
    ASSERT_TRUE(process->execDetached());
    // Compared without waiting, so the signal has to arrive before execDetached returns.
    EXPECT_EQ(recorder.events, QStringList({"started"}));
    // Starting detached uses the runner up: both kinds of start are refused from here on.
    EXPECT_FALSE(process->exec());
    EXPECT_FALSE(process->execDetached());
    // The child records its run in its own time, so this has to wait; a second entry would fail
    // the comparison.
    ASSERT_TRUE(waitFor([&] { return m_program.runs() == QStringList({"--detached"}); }, 10000));
}

} // namespace
