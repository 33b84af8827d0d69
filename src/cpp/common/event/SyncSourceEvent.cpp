/*
 * Holds one source notification's name and number unchanged, while the type and date go to
 * BaseEvent; there are no setters.
 */
#include "common/event/SyncSourceEvent.h"

namespace Corvane {

SyncSourceEvent::SyncSourceEvent(const std::string &sourceName, int64_t data, int type, uint64_t date)
    : BaseEvent(type, date)
    , m_sourceName(sourceName)
    , m_data(data)
{
}

std::string SyncSourceEvent::getSourceName() const
{
    return m_sourceName;
}

int64_t SyncSourceEvent::getData() const
{
    return m_data;
}

} // namespace Corvane
