#pragma once

#include <cstdint>
#include <string>

namespace Corvane {

// One sync source as the sync code sees it.
class AbstractSyncSourceConfig
{
public:
    virtual ~AbstractSyncSourceConfig() = default;
    virtual std::string getName() const = 0;
    // The server's time of the source's last completed sync.
    virtual int64_t getLastSyncServerTime() const { return 0; }
    virtual void setLastSyncServerTime(int64_t) {}
};

} // namespace Corvane
