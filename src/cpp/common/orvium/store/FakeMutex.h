#pragma once

namespace Corvane {

// Lock policy of the store entries: records are never shared between threads while an
// operation runs, so they take no lock; the stores lock around their own SQL work.
class FakeMutex
{
public:
    void lock() {}
    void unlock() {}
    bool try_lock() { return true; }
};

} // namespace Corvane
