/*
 * Holds the folder entries in a map keyed by path, with m_mutex around each access to it.
 * readCache() fills the map through the handler, the setters change it in memory only, and
 * saveCache() passes the whole map back. The status getters and setters come down to one shared
 * method each. The mutex is not recursive, so a method that holds it must not call another that
 * takes it; restoreRootFolder() therefore holds no lock itself.
 */
#include "components/selectiveSyncManager/SelectiveSyncManager.h"

#include <easylogging++.h>

SelectiveSyncManager::SelectiveSyncManager(std::unique_ptr<SelectiveSyncDataHandler> handler)
    : m_handler(std::move(handler))
{
}

SelectiveSyncManager::~SelectiveSyncManager() = default;

bool SelectiveSyncManager::readCache(bool includeRoot)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<SelectiveSyncItemInfo> items;
    if (!m_handler || !m_handler->getItems(items, includeRoot)) {
        LOG(ERROR) << "read item form provider failed";
        return false;
    }
    m_entries.clear();
    for (const SelectiveSyncItemInfo &item : items)
        m_entries.emplace(item.path, item);
    return true;
}

bool SelectiveSyncManager::saveCache(bool force)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // An empty map counts as saved and the handler is not called, so its stored list is not
    // replaced by an empty one.
    if (m_entries.empty()) {
        LOG(WARNING) << "no data found to persist on cache";
        return true;
    }
    std::vector<SelectiveSyncItemInfo> items;
    items.reserve(m_entries.size());
    for (const auto &entry : m_entries)
        items.push_back(entry.second);
    if (m_handler && m_handler->updateItems(items, force))
        return true;
    LOG(ERROR) << "saveCache" << ": error updating cache";
    return false;
}

std::vector<std::string> SelectiveSyncManager::getEntriesPathByStatus(SelectiveSyncItemInfo::Status status) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<std::string> paths;
    for (const auto &entry : m_entries) {
        if (entry.second.status == status)
            paths.push_back(entry.first);
    }
    return paths;
}

std::vector<std::string> SelectiveSyncManager::getEnabledEntriesPath() const
{
    return getEntriesPathByStatus(SelectiveSyncItemInfo::Enabled);
}

std::vector<std::string> SelectiveSyncManager::getDisabledEntriesPath() const
{
    return getEntriesPathByStatus(SelectiveSyncItemInfo::Disabled);
}

std::vector<std::string> SelectiveSyncManager::getInvalidEntriesPath() const
{
    return getEntriesPathByStatus(SelectiveSyncItemInfo::Invalid);
}

bool SelectiveSyncManager::setEntriesPathWithStatus(const std::vector<std::string> &paths,
                                                    SelectiveSyncItemInfo::Status status)
{
    if (paths.empty())
        return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const std::string &path : paths) {
        auto found = m_entries.find(path);
        if (found != m_entries.end()) {
            // A known path changes only its status and keeps its name.
            found->second.status = status;
            continue;
        }
        // The folder's name is the last non-empty part of its path.
        const std::size_t end = path.find_last_not_of('/');
        if (end == std::string::npos)
            return false;
        // "/Photos/Trip/" has its last name character at 11 and the slash before it at 7, so the
        // name is the 4 characters from 8, "Trip". The key keeps the path as given, with its
        // trailing slash, so "/Photos/Trip" would be a separate entry.
        const std::size_t slash = path.rfind('/', end);
        const std::size_t begin = slash == std::string::npos ? 0 : slash + 1;
        m_entries.emplace(path, SelectiveSyncItemInfo{path, path.substr(begin, end + 1 - begin), status});
    }
    return true;
}

bool SelectiveSyncManager::setEnabledEntriesByPath(const std::vector<std::string> &paths)
{
    return setEntriesPathWithStatus(paths, SelectiveSyncItemInfo::Enabled);
}

bool SelectiveSyncManager::setDisabledEntriesByPath(const std::vector<std::string> &paths)
{
    return setEntriesPathWithStatus(paths, SelectiveSyncItemInfo::Disabled);
}

bool SelectiveSyncManager::setInvalidEnabledEntriesByPath(const std::vector<std::string> &paths)
{
    return setEntriesPathWithStatus(paths, SelectiveSyncItemInfo::Invalid);
}

bool SelectiveSyncManager::getItemByPath(const std::string &path, SelectiveSyncItemInfo &item) const
{
    if (path.empty())
        return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_entries.find(path);
    if (found == m_entries.end())
        return false;
    // The caller gets a copy; when nothing is found, item is left as it was.
    item = found->second;
    return true;
}

bool SelectiveSyncManager::restoreRootFolder()
{
    // Reading the cache again drops edits that were not saved.
    if (!readCache(true))
        return false;
    // The enabled entries already have this status; the call matters for its result, which is
    // false when none is enabled, so nothing is written then.
    if (!setEntriesPathWithStatus(getEntriesPathByStatus(SelectiveSyncItemInfo::Enabled), SelectiveSyncItemInfo::Enabled))
        return false;
    return saveCache(true);
}
