#pragma once

#include "common/event/BaseEvent.h"

#include <cstdint>
#include <string>

namespace Corvane {

// A notification about one sync source; what data means depends on the event type.
class SyncSourceEvent : public BaseEvent
{
public:
    SyncSourceEvent(const std::string &sourceName, int64_t data, int type, uint64_t date);

    std::string getSourceName() const;
    int64_t getData() const;

private:
    std::string m_sourceName;
    int64_t m_data = 0;
};

} // namespace Corvane
