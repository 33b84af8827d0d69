#pragma once

#include "common/client/OVSyncSourceInfo.h"

#include <memory>
#include <string>
#include <vector>

namespace Corvane {
class AbstractSyncConfig;
class OVMediaRequestManager;
} // namespace Corvane

namespace Sync {

// Hands out request managers bound to the server source an item belongs to; each one is new
// and owned by the caller. The configuration must outlive the factory and its managers.
class SyncFactory
{
public:
    SyncFactory(const std::vector<Corvane::OVSyncSourceInfo> &fileSources,
                const Corvane::OVSyncSourceInfo &folderSource, Corvane::AbstractSyncConfig &config);

    // For requests that name no source.
    std::unique_ptr<Corvane::OVMediaRequestManager> createRequestManager() const;
    // Only the text from the last "." of the name (or path) decides the source.
    std::unique_ptr<Corvane::OVMediaRequestManager> createFileRequestManagerForItem(const std::string &itemName) const;
    std::unique_ptr<Corvane::OVMediaRequestManager> createFolderRequestManager() const;

private:
    const std::vector<Corvane::OVSyncSourceInfo> m_fileSources;
    const Corvane::OVSyncSourceInfo m_folderSource;
    Corvane::AbstractSyncConfig &m_config;
};

} // namespace Sync
