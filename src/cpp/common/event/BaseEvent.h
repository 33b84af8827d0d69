#pragma once

#include <cstdint>

namespace Corvane {

// What the engine reports while a refresh runs. The event-type codes belong to the senders.
class BaseEvent
{
public:
    BaseEvent(int type, uint64_t date);
    virtual ~BaseEvent();

    int getType() const;
    // Seconds since the epoch.
    uint64_t getDate() const;

private:
    int m_type = 0;
    uint64_t m_date = 0;
};

} // namespace Corvane
