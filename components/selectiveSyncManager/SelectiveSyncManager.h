#pragma once

#include <memory>

class SelectiveSyncDataHandler;

// Selective sync over one data handler. The folder tree for the selective-sync window comes with
// that window.
class SelectiveSyncManager
{
public:
    explicit SelectiveSyncManager(std::unique_ptr<SelectiveSyncDataHandler> handler);
    ~SelectiveSyncManager();

    // Marks every enabled folder, the root folder included, to be downloaded again into a
    // recreated root folder; true only when reading and writing both succeeded.
    bool restoreRootFolder();

private:
    std::unique_ptr<SelectiveSyncDataHandler> m_handler;
};
