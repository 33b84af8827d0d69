#pragma once

#include "common/event/ExcludedItemInfo.h"

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace Corvane {

// The items one sync run leaves out, one record per item id (the newest wins). Reconcile
// passes may add from worker threads; every operation holds the report's lock.
class ExcludedItemsReport
{
public:
    // False, with an Error line, for a record without id.
    bool addExcludedItem(const ExcludedItemInfo &info);
    // Copies in ascending id order.
    std::vector<ExcludedItemInfo> getExcludedItemsInfo() const;
    std::vector<ExcludedItemInfo> getExcludedItemsInfoByReason(const ExcludedItemReasonType &reason) const;
    bool isEmpty() const;
    void clear();

private:
    std::map<std::string, ExcludedItemInfo> m_entries;
    mutable std::mutex m_mutex;
};

} // namespace Corvane
