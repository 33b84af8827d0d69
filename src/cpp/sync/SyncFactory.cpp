/*
 * Builds request managers in three forms: without a source, for the file source that an item's
 * name selects, and for the one folder source. The source also decides the URI and array key,
 * while the JSON parser is chosen to fit files or folders.
 */
#include "sync/SyncFactory.h"

#include "common/orvium/OVMediaRequestManager.h"
#include "common/orvium/codec/OVFolderJsonParser.h"
#include "common/orvium/codec/OVItemJsonParser.h"
#include "sync/SyncUtils.h"

namespace Sync {

// The sources are copied into the factory, but the configuration is kept by reference and its
// address goes to every manager.
SyncFactory::SyncFactory(const std::vector<Corvane::OVSyncSourceInfo> &fileSources,
                         const Corvane::OVSyncSourceInfo &folderSource, Corvane::AbstractSyncConfig &config)
    : m_fileSources(fileSources)
    , m_folderSource(folderSource)
    , m_config(config)
{
}

std::unique_ptr<Corvane::OVMediaRequestManager> SyncFactory::createRequestManager() const
{
    return std::make_unique<Corvane::OVMediaRequestManager>(&m_config);
}

std::unique_ptr<Corvane::OVMediaRequestManager> SyncFactory::createFileRequestManagerForItem(const std::string &itemName) const
{
    // An empty name, or one that no source accepts, gives a default-constructed source here.
    const Corvane::OVSyncSourceInfo source = SyncUtils::getSourceInfoForItem(itemName, m_fileSources);
    return std::make_unique<Corvane::OVMediaRequestManager>(source.getSapiUri(), source.getSapiArrayKey(),
                                                            std::make_unique<Corvane::OVItemJsonParser>(), &m_config);
}

std::unique_ptr<Corvane::OVMediaRequestManager> SyncFactory::createFolderRequestManager() const
{
    return std::make_unique<Corvane::OVMediaRequestManager>(m_folderSource.getSapiUri(),
                                                            m_folderSource.getSapiArrayKey(),
                                                            std::make_unique<Corvane::OVFolderJsonParser>(), &m_config);
}

} // namespace Sync
