#pragma once

// What every fuzz target shares: a process of its own HOME and runtime folder (nothing it writes
// lands in the user's), quiet logs (a log line per input would be most of the work), and a check
// that stops the run with a message.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace fuzz {

// Once per process, before the first input.
void prepareProcess();

[[noreturn]] inline void fail(const char *what)
{
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

inline void check(bool condition, const char *what)
{
    if (!condition)
        fail(what);
}

} // namespace fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);
