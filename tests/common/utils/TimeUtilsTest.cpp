/*
 * Checks the time helpers against fixed tables of seconds and expected stamps, in UTC and in local
 * time, and checks the sleep against a monotonic clock.
 */
#include "common/utils/TimeUtils.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <limits>

using Corvane::TimeUtils;

TEST(TimeUtilsTest, compactUtcStamps)
{
    const struct {
        int64_t seconds;
        bool marker;
        std::string stamp;
    } cases[] = {
        {0, true, "19700101T000000Z"},
        {0, false, "19700101T000000"},
        {1796861294, true, "20261210T000814Z"},
        {2147483648, true, "20380119T031408Z"}, // past the 32-bit limit
        {-1, false, "19691231T235959"},
        {253402300799, false, "99991231T235959"},
        {253402300800, false, "100000101T000000"},
        {std::numeric_limits<int64_t>::max(), true, ""},
        {std::numeric_limits<int64_t>::min(), true, ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TimeUtils::unixTimeToString(c.seconds, c.marker), c.stamp) << c.seconds;
}

TEST(TimeUtilsTest, compactLocalStamps)
{
    // POSIX zone strings count hours west of Greenwich as positive, so IST-5:30 lies east and
    // second 0 reads 05:30, while EST5 reads 19:00 the day before.
    const struct {
        const char *zone;
        uint64_t seconds;
        std::string stamp;
    } cases[] = {
        {"UTC0", 0, "19700101T000000"},
        {"IST-5:30", 0, "19700101T053000"},
        {"EST5", 0, "19691231T190000"},
        {"UTC0", 2147483648u, "20380119T031408"},
        {"UTC0", std::numeric_limits<uint64_t>::max(), ""},
        {"UTC0", static_cast<uint64_t>(std::numeric_limits<int64_t>::max()), ""},
    };
    for (const auto &c : cases) {
        // The 1 overwrites the zone set by the previous row.
        setenv("TZ", c.zone, 1);
        // Local time conversion need not reread TZ by itself, so each change is followed by tzset.
        tzset();
        EXPECT_EQ(TimeUtils::unixTimeLocalToString(c.seconds), c.stamp) << c.zone << " " << c.seconds;
    }
}

TEST(TimeUtilsTest, msleepBlocksAtLeastTheGivenTime)
{
    QElapsedTimer timer;
    timer.start();
    TimeUtils::msleep(30);
    // Only the lower bound is checked, since a loaded machine may wake the thread late.
    EXPECT_GE(timer.elapsed(), 30);
}
