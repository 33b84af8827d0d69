/*
 * Keeps the id, name and byte count of one transfer step as copies, so the event does not depend
 * on the caller's strings staying alive.
 */
#include "common/event/TransportEvent.h"

namespace Corvane {

TransportEvent::TransportEvent(const std::string &itemName, const std::string &id, int64_t dataSize, int type,
                               uint64_t date)
    : BaseEvent(type, date)
    , m_id(id)
    , m_dataSize(dataSize)
    , m_itemName(itemName)
{
}

std::string TransportEvent::getId() const
{
    return m_id;
}

int64_t TransportEvent::getDataSize() const
{
    return m_dataSize;
}

std::string TransportEvent::getItemName() const
{
    return m_itemName;
}

} // namespace Corvane
