#pragma once

#include "core/syncTagStatus/ToolsOptions.h"
#include "sync/SharedFolderHelper.h"

#include <cstdint>
#include <string>

class ClientConfig;

namespace Corvane {
class FileSystemStoreInterface;
class OVSyncableItem;
} // namespace Corvane

// Which file-manager tools apply to an item of the logged-in user: answered from the item's
// record, the configuration's audio extensions and a copy of the shared-folder list that
// updateCache refreshes.
class ToolsOptionsProvider
{
public:
    // Bit 8 of toBits(): a link may be made.
    static constexpr uint32_t GetLinkOption = 256;

    // Both must outlive the provider.
    ToolsOptionsProvider(const Corvane::FileSystemStoreInterface &store, const ClientConfig &config);
    virtual ~ToolsOptionsProvider();

    // All false when nothing exists at the path.
    virtual ToolsOptions getToolsOptions(const std::string &path);
    ToolsOptions getToolsOptionsForFolder(const std::string &path);
    ToolsOptions getToolsOptionsForFile(const std::string &path);
    // Reads the store's shared folders again.
    virtual void updateCache();

    static bool isValidStatus(const Corvane::OVSyncableItem &record);
    static bool isValidFileStatus(const Corvane::OVSyncableItem &record);

private:
    const Corvane::FileSystemStoreInterface &m_store;
    Sync::SharedFolderHelper m_sharedFolders;
    const ClientConfig &m_config;
};
