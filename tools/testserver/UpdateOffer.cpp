#include "tools/testserver/UpdateOffer.h"

namespace testserver {

void UpdateOffer::set(const Offer &offer)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_offer = offer;
}

void UpdateOffer::clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_offer.reset();
}

std::optional<UpdateOffer::Offer> UpdateOffer::current() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_offer;
}

} // namespace testserver
