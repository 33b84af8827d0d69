#pragma once

#include <sys/stat.h>

#include <cstdint>

namespace Corvane {

// The record by a name of its own: "stat" alone also names the function, which clang takes it for
// in an initializer.
using StatRecord = struct ::stat;

// A stat record that also carries the birth time, which the Linux stat record lacks; it is read
// with statx where the file system keeps one.
struct FileStat : public StatRecord
{
    FileStat() : StatRecord{} {}

    bool hasBirthTime = false;
    std::int64_t birthTimeSeconds = 0;
    std::int64_t birthTimeNanoseconds = 0;
};

} // namespace Corvane
