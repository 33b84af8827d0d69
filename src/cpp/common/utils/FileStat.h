#pragma once

#include <sys/stat.h>

#include <cstdint>

namespace Corvane {

// A stat record that also carries the birth time, which the Linux stat record lacks; it is read
// with statx where the file system keeps one.
struct FileStat : public ::stat
{
    FileStat() : ::stat{} {}

    bool hasBirthTime = false;
    std::int64_t birthTimeSeconds = 0;
    std::int64_t birthTimeNanoseconds = 0;
};

} // namespace Corvane
