#include "components/selectiveSyncManager/SelectiveSyncManager.h"

#include "core/selectiveSync/SelectiveSyncDataHandler.h"

#include <vector>

SelectiveSyncManager::SelectiveSyncManager(std::unique_ptr<SelectiveSyncDataHandler> handler)
    : m_handler(std::move(handler))
{
}

SelectiveSyncManager::~SelectiveSyncManager() = default;

bool SelectiveSyncManager::restoreRootFolder()
{
    std::vector<SelectiveSyncItemInfo> items;
    if (!m_handler || !m_handler->getItems(items, true))
        return false;
    std::vector<SelectiveSyncItemInfo> enabled;
    for (const SelectiveSyncItemInfo &item : items) {
        if (item.status == SelectiveSyncItemInfo::Enabled)
            enabled.push_back(item);
    }
    return m_handler->updateItems(enabled, true);
}
