/*
 * Keeps the type code and date given at construction and returns them unchanged.
 */
#include "common/event/BaseEvent.h"

namespace Corvane {

BaseEvent::BaseEvent(int type, uint64_t date)
    : m_type(type)
    , m_date(date)
{
}

BaseEvent::~BaseEvent() = default;

int BaseEvent::getType() const
{
    return m_type;
}

uint64_t BaseEvent::getDate() const
{
    return m_date;
}

} // namespace Corvane
