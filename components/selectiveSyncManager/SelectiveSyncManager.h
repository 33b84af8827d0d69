#pragma once

#include "core/selectiveSync/SelectiveSyncDataHandler.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// The tray's working copy of which folders are synced here: read from the folder cache, edited
// by the settings panel and written back, so the next refresh acts on the new choice.
class SelectiveSyncManager
{
public:
    explicit SelectiveSyncManager(std::unique_ptr<SelectiveSyncDataHandler> handler);
    ~SelectiveSyncManager();
    SelectiveSyncManager(const SelectiveSyncManager &) = delete;
    SelectiveSyncManager &operator=(const SelectiveSyncManager &) = delete;

    // Replaces the entries with the cache's list; on failure the entries stay as they were.
    bool readCache(bool includeRoot);
    bool saveCache(bool force);

    std::vector<std::string> getEntriesPathByStatus(SelectiveSyncItemInfo::Status status) const;
    std::vector<std::string> getEnabledEntriesPath() const;
    std::vector<std::string> getDisabledEntriesPath() const;
    std::vector<std::string> getInvalidEntriesPath() const;

    // False for an empty list, or at the first path without any name part (the paths before it
    // keep their new status).
    bool setEntriesPathWithStatus(const std::vector<std::string> &paths, SelectiveSyncItemInfo::Status status);
    bool setEnabledEntriesByPath(const std::vector<std::string> &paths);
    bool setDisabledEntriesByPath(const std::vector<std::string> &paths);
    bool setInvalidEnabledEntriesByPath(const std::vector<std::string> &paths);

    bool getItemByPath(const std::string &path, SelectiveSyncItemInfo &item) const;

    // Marks every enabled folder, the root folder included, to be downloaded again into a
    // recreated root folder.
    bool restoreRootFolder();

private:
    std::unique_ptr<SelectiveSyncDataHandler> m_handler;
    std::map<std::string, SelectiveSyncItemInfo> m_entries;
    mutable std::mutex m_mutex;
};
