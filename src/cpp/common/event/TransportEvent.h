#pragma once

#include "common/event/BaseEvent.h"

#include <cstdint>
#include <string>

namespace Corvane {

// Progress of one item's transfer.
class TransportEvent : public BaseEvent
{
public:
    // The item name comes first here, although the id is the first field.
    TransportEvent(const std::string &itemName, const std::string &id, int64_t dataSize, int type, uint64_t date);

    std::string getId() const;
    int64_t getDataSize() const;
    std::string getItemName() const;

private:
    std::string m_id;
    int64_t m_dataSize = 0;
    std::string m_itemName;
};

} // namespace Corvane
