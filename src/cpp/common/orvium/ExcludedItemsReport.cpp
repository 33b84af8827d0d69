/*
 * Stores excluded items in a map keyed by id, behind one mutex. The getters copy records out under
 * the lock, so a caller can go through its result while other threads add or clear.
 */
#include "common/orvium/ExcludedItemsReport.h"

#include <easylogging++.h>

namespace Corvane {

bool ExcludedItemsReport::addExcludedItem(const ExcludedItemInfo &info)
{
    const std::string id = info.itemId;
    if (id.empty()) {
        LOG(ERROR) << "addExcludedItem" << ": missing item id";
        return false;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    LOG(WARNING) << "addExcludedItem" << ": adding item with id: " << id;
    // emplace leaves an existing entry as it is, so without this erase the older record would
    // stay.
    m_entries.erase(id);
    m_entries.emplace(id, info);
    return true;
}

std::vector<ExcludedItemInfo> ExcludedItemsReport::getExcludedItemsInfo() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<ExcludedItemInfo> result;
    result.reserve(m_entries.size());
    for (const auto &entry : m_entries)
        result.push_back(entry.second);
    return result;
}

std::vector<ExcludedItemInfo> ExcludedItemsReport::getExcludedItemsInfoByReason(const ExcludedItemReasonType &reason) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<ExcludedItemInfo> result;
    // The map is keyed by id, not by reason, so this looks at every entry.
    for (const auto &entry : m_entries)
        if (entry.second.reason == reason)
            result.push_back(entry.second);
    return result;
}

bool ExcludedItemsReport::isEmpty() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Another thread may add an item as soon as the lock is released.
    return m_entries.empty();
}

void ExcludedItemsReport::clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_entries.clear();
}

} // namespace Corvane
