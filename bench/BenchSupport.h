#pragma once

#include <QElapsedTimer>

#include <cstdlib>
#include <vector>

// What the benchmarks over N items share.
namespace Bench {

inline double seconds(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e9;
}

// The item counts given as arguments, else 10 000 and 100 000.
inline std::vector<int> counts(int argc, char **argv)
{
    std::vector<int> counts;
    for (int i = 1; i < argc; ++i)
        counts.push_back(std::atoi(argv[i]));
    if (counts.empty())
        counts = {10000, 100000};
    return counts;
}

} // namespace Bench
