#pragma once

#include <cstdint>
#include <string>

namespace Corvane {

class TimeUtils
{
public:
    static void msleep(unsigned long milliseconds);

    // "20261210T000814": year, month, day, "T", hour, minute, second in the local time zone;
    // empty (and an error logged) when the time cannot be converted.
    static std::string unixTimeLocalToString(uint64_t seconds);
    // The same in UTC, followed by "Z" when utcMarker is set.
    static std::string unixTimeToString(int64_t seconds, bool utcMarker);
};

} // namespace Corvane
