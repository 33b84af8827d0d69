/*
 * Formats Unix times as compact stamps such as 19700101T000000, in local time or UTC, and puts the
 * calling thread to sleep. Both conversions share one formatter, so their stamps differ only in
 * the zone and the optional Z.
 */
#include "common/utils/TimeUtils.h"

#include <QThread>

#include <easylogging++.h>

#include <cstdio>
#include <ctime>
#include <limits>

namespace {

std::string compactStamp(const struct tm &fields)
{
    char buffer[64];
    // tm_year counts from 1900 and tm_mon from 0, so 126 and 11 print as 202612.
    snprintf(buffer, sizeof buffer, "%lld%02d%02dT%02d%02d%02d", static_cast<long long>(fields.tm_year) + 1900,
             fields.tm_mon + 1, fields.tm_mday, fields.tm_hour, fields.tm_min, fields.tm_sec);
    return buffer;
}

} // namespace

namespace Corvane {

void TimeUtils::msleep(unsigned long milliseconds)
{
    QThread::msleep(milliseconds);
}

std::string TimeUtils::unixTimeLocalToString(uint64_t seconds)
{
    struct tm fields = {};
    const time_t time = static_cast<time_t>(seconds);
    // The range check catches values above the largest time_t, which the cast could have turned
    // into a negative time.
    if (seconds > static_cast<uint64_t>(std::numeric_limits<time_t>::max()) || !localtime_r(&time, &fields)) {
        LOG(ERROR) << "error in gmtime: unixTime = " << seconds;
        return {};
    }
    return compactStamp(fields);
}

std::string TimeUtils::unixTimeToString(int64_t seconds, bool utcMarker)
{
    struct tm fields = {};
    const time_t time = static_cast<time_t>(seconds);
    if (!gmtime_r(&time, &fields)) {
        LOG(ERROR) << "error in gmtime: unixTime = " << seconds;
        return {};
    }
    std::string stamp = compactStamp(fields);
    if (utcMarker)
        stamp += 'Z';
    return stamp;
}

} // namespace Corvane
