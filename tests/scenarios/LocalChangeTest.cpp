#include "support/SyncScenario.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

void setModificationTime(const SyncScenario::Device &device, const std::string &relative, time_t seconds,
                         long milliseconds)
{
    const struct timespec times[2] = {{seconds, milliseconds * 1000000L}, {seconds, milliseconds * 1000000L}};
    ASSERT_EQ(utimensat(AT_FDCWD, device.path(relative).c_str(), times, 0), 0) << relative;
}

} // namespace

// An edit of the same size made within the second the file was recorded in still counts.
TEST(LocalChangeTest, SameSizeEditInTheRecordedSecondIsUploaded)
{
    SyncScenario scenario;
    SyncScenario::Device *a = scenario.addDevice("A");
    SyncScenario::Device *b = scenario.addDevice("B");
    ASSERT_TRUE(a && b);

    const time_t second = std::time(nullptr);
    a->write("f.txt", "aaaa");
    setModificationTime(*a, "f.txt", second, 100);
    const int first = scenario.refresh(*a);
    ASSERT_TRUE(first == 1 || first == 16) << first;
    ASSERT_EQ(scenario.serverRead("f.txt"), "aaaa");

    // Written later within the same second, as the clock of a busy disk gives it.
    a->write("f.txt", "bbbb");
    setModificationTime(*a, "f.txt", second, 600);
    scenario.refresh(*a);
    EXPECT_EQ(scenario.serverRead("f.txt"), "bbbb");

    scenario.serverWrite("f.txt", "cccc");
    ASSERT_TRUE(scenario.settle());
    EXPECT_EQ(a->read("f.txt"), "cccc");
    EXPECT_EQ(b->read("f.txt"), "cccc");
    EXPECT_TRUE(scenario.converged());
}
