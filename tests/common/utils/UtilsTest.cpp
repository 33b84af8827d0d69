/*
 * Exercises the desktop and process helpers against the real system: autostart entries on disk,
 * real child processes, the process list and this process's own memory. The autostart tests work
 * in the user's configuration folder and compare file contents and folder listings. The wait tests
 * spawn sleep, time the wait with a steady clock and then reap the child themselves, because the
 * helper is expected to leave its exit status uncollected.
 */
#include <gtest/gtest.h>

#include "common/utils/Utils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <spawn.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

extern char **environ;

namespace {

QString autostartFile(const QString &name)
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/autostart/" + name + ".desktop";
}

pid_t spawnSleep(const char *seconds)
{
    pid_t pid = 0;
    char program[] = "sleep";
    // argv needs writable strings, so the literal is copied with its terminating NUL: "0.2" takes
    // four bytes.
    std::vector<char> argument(seconds, seconds + std::strlen(seconds) + 1);
    char *argv[] = {program, argument.data(), nullptr};
    EXPECT_EQ(posix_spawnp(&pid, "sleep", nullptr, nullptr, argv, environ), 0);
    return pid;
}

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

TEST(Utils, AutostartEntryIsWrittenOnceAndRemoved)
{
    // The file is named after the part behind the slash, so "Org/Sample App" gives "Sample
    // App.desktop".
    const QString file = autostartFile("Sample App");
    EXPECT_FALSE(Utils::getAutostart("Org/Sample App"));

    Utils::setAutostart("Org/Sample App", true);
    Utils::setAutostart("Org/Sample App", true);
    EXPECT_TRUE(Utils::getAutostart("Org/Sample App"));
    QFile entry(file);
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    const QString content = QString::fromUtf8(entry.readAll());
    EXPECT_TRUE(content.startsWith("[Desktop Entry]\n"));
    // The leading newline counts only keys at the start of a line; enabling twice must still leave
    // one.
    EXPECT_EQ(content.count("\nExec="), 1);
    EXPECT_TRUE(content.contains("\nExec=\"" + QCoreApplication::applicationFilePath() + "\"\n")) << content.toStdString();
    EXPECT_TRUE(content.contains("\nName=Sample App\n"));
    entry.close();

    Utils::setAutostart("Org/Sample App", false);
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_FALSE(Utils::getAutostart("Org/Sample App"));
}

TEST(Utils, AutostartHiddenEntryAndContextWithoutName)
{
    const QString file = autostartFile("App");
    // Opening a file for writing does not create its folder.
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile entry(file);
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    // The entry exists but is switched off, and the spaces around the equals sign must not hide
    // that.
    entry.write("[Desktop Entry]\nType=Application\nExec=x\nHidden = true\n");
    entry.close();
    EXPECT_FALSE(Utils::getAutostart("Org/App"));

    // No second part: nothing to read or write, and nothing read past the text.
    Utils::setAutostart("NoSlash", true);
    Utils::setAutostart("Org/", true);
    EXPECT_FALSE(Utils::getAutostart("NoSlash"));
    EXPECT_FALSE(Utils::getAutostart("Org/"));
    // The whole folder is compared, so an entry left by another test or already present there
    // fails this too.
    EXPECT_EQ(QDir(QFileInfo(file).absolutePath()).entryList(QDir::Files), QStringList{"App.desktop"});
}

TEST(Utils, WaitReturnsAtOnceForOwnOrEndedProcess)
{
    // Waiting for oneself could never end, so this has to return at once.
    EXPECT_TRUE(Utils::waitForProcessByPid(getpid()));

    const pid_t ended = spawnSleep("0");
    int status = 0;
    // Reaped first, so the pid no longer names a child of this process.
    ASSERT_EQ(waitpid(ended, &status, 0), ended);
    EXPECT_TRUE(Utils::waitForProcessByPid(ended));

    // An exited child that nobody has reaped yet has ended as well.
    const pid_t zombie = spawnSleep("0");
    siginfo_t info{};
    // WNOWAIT waits for the exit but leaves the child a zombie, which the later waitpid collects.
    ASSERT_EQ(waitid(P_PID, zombie, &info, WEXITED | WNOWAIT), 0);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(Utils::waitForProcessByPid(zombie));
    EXPECT_LT(secondsSince(start), 1.0);
    waitpid(zombie, &status, 0);
}

TEST(Utils, WaitEndsPromptlyWhenChildExits)
{
    const pid_t child = spawnSleep("0.2");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(Utils::waitForProcessByPid(child));
    const double waited = secondsSince(start);
    // Below the child's 0.2 s because the clock starts after the spawn, when part of the sleep may
    // have passed.
    EXPECT_GE(waited, 0.1);
    EXPECT_LT(waited, 2.0);
    int status = 0;
    // WNOHANG gives 0 for a child still running and -1 for one already reaped, so the pid proves
    // it ended and was left to the caller.
    EXPECT_EQ(waitpid(child, &status, WNOHANG), child) << "the wait returned before the child ended";
}

TEST(Utils, WaitEndsPromptlyWhenChildIsKilled)
{
    const pid_t child = spawnSleep("30");
    // The kill comes from a second thread because this one is blocked in the wait.
    std::thread killer([child] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        kill(child, SIGKILL);
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(Utils::waitForProcessByPid(child));
    // Far below the 30 s sleep, so passing means the kill was noticed.
    EXPECT_LT(secondsSince(start), 5.0);
    killer.join();
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status));
}

TEST(Utils, ProcessListHoldsOwnProcess)
{
    Utils::ProcessRecord *list = nullptr;
    std::size_t count = 0;
    ASSERT_EQ(Utils::getProcessList(&list, &count), 0);
    ASSERT_NE(list, nullptr);
    bool found = false;
    for (std::size_t i = 0; i < count; ++i)
        found = found || list[i].pid == getpid();
    // The caller owns the array; the result is kept in a bool, so nothing reads the list after
    // this.
    free(list);
    EXPECT_TRUE(found);
}

TEST(Utils, MemoryUsageGrowsWithResidentPages)
{
    const std::uint32_t before = Utils::getMemoryUsageMB();
    EXPECT_GT(before, 0u);
    const std::size_t size = 64u << 20;
    std::vector<char> block(size);
    for (std::size_t i = 0; i < size; i += 4096)
        block[i] = char(i);
    // Of the 64 MiB touched, 48 must show, which leaves 16 for rounding and pages given back
    // meanwhile.
    EXPECT_GE(Utils::getMemoryUsageMB(), before + 48);
    EXPECT_NE(block[4096], 1);
}
