/*
 * Wires the client's services together from one configuration. Products that need the local item
 * stores first go through getSourcePluginManager, which checks the login flag and root folder and
 * then creates or reuses the single cached manager; the others are built from the configuration,
 * constants or a new request manager alone. Apart from that shared manager, every call makes a new
 * object that the caller owns. Store-based products receive raw pointers or references into the
 * manager, so the cached manager has to stay alive while they are in use, and userLogout ends
 * that.
 */
#include "core/coreFactory/CoreFactory.h"

#include "common/client/ClientConfig.h"
#include "common/client/SyncEngineConfiguration.h"
#include "common/orvium/OVMediaRequestManager.h"
#include "common/utils/PathUtils.h"
#include "core/authentication/OAuth2AuthenticationHandler.h"
#include "core/coreUtils/CoreUtils.h"
#include "core/remoteChanges/SapiRemoteChangesProvider.h"
#include "core/selectiveSync/FoldersStoreDataHandler.h"
#include "core/sync/FileSystemSync.h"
#include "core/sync/SourcePluginManager.h"
#include "core/syncTagStatus/CachedSyncTagStatusProvider.h"
#include "core/syncTagStatus/ToolsOptionsProvider.h"
#include "sapi/profile/ProfileRequestManager.h"
#include "sync/IncomingItemsStore.h"
#include "sync/LocalScanner.h"
#include "sync/RemoteScanner.h"
#include "sync/SyncExcludedConfiguration.h"
#include "sync/SyncFactory.h"
#include "sync/filters/ExcludedFilter.h"
#include "sync/filters/FileSizeFilter.h"
#include "sync/filters/FileTypeFilter.h"
#include "sync/filters/HiddenItemsFilter.h"
#include "sync/filters/InvalidCharsFilter.h"
#include "sync/validation/ValidationStatusHandler.h"

#include <easylogging++.h>

#include <vector>

namespace KVX {

CoreFactory::CoreFactory(ClientConfig &config)
    : m_config(config)
{
}

CoreFactory::~CoreFactory() = default;

std::shared_ptr<Corvane::SourcePluginManager> CoreFactory::getSourcePluginManager()
{
    // Asked before the cache: a manager kept from before a logout is not handed out.
    if (!m_config.getLoggedInFlag() || m_config.getRootFolderPath().empty()) {
        LOG(ERROR) << "try to get SourcePluginManger when user not logged in or root folder is unavailable";
        return nullptr;
    }
    // Created once and then shared, so that products built by separate calls work on the same
    // stores.
    if (!m_sourcePluginManager)
        m_sourcePluginManager = std::make_shared<Corvane::SourcePluginManager>(m_config);
    return m_sourcePluginManager;
}

void CoreFactory::userLogout()
{
    // Releases only the factory's share. The next getSourcePluginManager call after a new login
    // builds another manager, while a holder of the old one keeps using the old stores.
    m_sourcePluginManager.reset();
}

std::unique_ptr<Corvane::OVMediaRequestManager> CoreFactory::getMediaRequestManager()
{
    // A new manager for each call, so no two products share one; all of them read the same
    // configuration object.
    return std::make_unique<Corvane::OVMediaRequestManager>(&m_config);
}

std::unique_ptr<AuthenticationRequestHandler> CoreFactory::getAuthenticationHandler()
{
    // The type is read at each call, so a handler made earlier does not follow a later change of
    // the configured type.
    if (m_config.getAuthenticationEnumType() == AuthType::OAuth2)
        return std::make_unique<OAuth2AuthenticationHandler>(m_config, getMediaRequestManager());
    return std::make_unique<SapiAuthenticationHandler>(m_config, getMediaRequestManager());
}

std::unique_ptr<Sapi::ProfileRequestManagerInterface> CoreFactory::getProfileRequestManager()
{
    return std::make_unique<Sapi::ProfileRequestManager>(getMediaRequestManager());
}

std::unique_ptr<Sync::RemoteScanner> CoreFactory::getRemoteScanner()
{
    return std::make_unique<Sync::RemoteScanner>(m_config);
}

std::unique_ptr<Sync::LocalScannerInterface> CoreFactory::getLocalScanner()
{
    auto scanner = std::make_unique<Sync::LocalScanner>();
    // Two separate lists because the filters have different base types: LocalItemFilter for hidden
    // items, Filter for the rest. They are filled with push_back because an initializer list would
    // have to copy the unique_ptr elements, which cannot be copied.
    std::vector<std::unique_ptr<Sync::LocalItemFilter>> localItemFilters;
    localItemFilters.push_back(getHiddenItemsFilter());
    scanner->setLocalItemFilters(std::move(localItemFilters));
    std::vector<std::unique_ptr<Sync::Filter>> filters;
    filters.push_back(getExcludedDirFilter());
    filters.push_back(getExcludedFileFilter());
    filters.push_back(getFileSizeFilter());
    filters.push_back(getFileTypeFilter());
    scanner->setFilters(std::move(filters));
    return scanner;
}

std::unique_ptr<Sync::LocalItemFilter> CoreFactory::getHiddenItemsFilter()
{
    return std::make_unique<Sync::HiddenItemsFilter>();
}

std::unique_ptr<Sync::Filter> CoreFactory::getExcludedDirFilter()
{
    // The same filter class serves folders and files; the first argument decides which kind of
    // item the list of names is applied to.
    return std::make_unique<Sync::ExcludedFilter>(Sync::Dir, SyncExcludedConfiguration::getExcludedDirs());
}

std::unique_ptr<Sync::Filter> CoreFactory::getExcludedFileFilter()
{
    return std::make_unique<Sync::ExcludedFilter>(Sync::File, SyncExcludedConfiguration::getExcludedFiles());
}

std::unique_ptr<Sync::FileSizeFilter> CoreFactory::getFileSizeFilter()
{
    // With a minimum of 1, an empty file lies below the range.
    return std::make_unique<Sync::FileSizeFilter>(kMinimumFileSize, kMaximumFileSize);
}

std::unique_ptr<Sync::FileTypeFilter> CoreFactory::getFileTypeFilter()
{
    return std::make_unique<Sync::FileTypeFilter>(SyncExcludedConfiguration::getExcludedFileTypes());
}

std::unique_ptr<Sync::InvalidCharsFilter> CoreFactory::getInvalidCharsFilter(const std::string &rootFolderPath)
{
    // The path is passed on as given, so the caller decides its form; getFileSystemSync strips
    // trailing slashes before calling.
    return std::make_unique<Sync::InvalidCharsFilter>(m_config.getInvalidChars(), rootFolderPath);
}

std::unique_ptr<CoreUtils> CoreFactory::getCoreUtils()
{
    // The local shared pointer keeps the manager alive only during this call. Afterwards the
    // cached one in the factory keeps the store behind the returned object valid.
    const std::shared_ptr<Corvane::SourcePluginManager> manager = getSourcePluginManager();
    if (!manager) {
        LOG(ERROR) << "Cannot create coreUtils: plugins are not initialized";
        return nullptr;
    }
    // The store pointer goes in unchecked, unlike in the getters below, because CoreUtils tests it
    // for null before each use.
    return std::make_unique<CoreUtils>(manager->getFileSystemStore());
}

std::unique_ptr<SelectiveSyncDataHandler> CoreFactory::getSelectiveSyncDataHandler()
{
    const std::shared_ptr<Corvane::SourcePluginManager> manager = getSourcePluginManager();
    // The store is dereferenced below to reach its folder store, so a manager without a store has
    // to be turned away here.
    if (!manager || !manager->getFileSystemStore()) {
        LOG(ERROR) << "getSelectiveSyncDataHandler" << "plugins are not initialized";
        return nullptr;
    }
    return std::make_unique<FoldersStoreDataHandler>(manager->getFileSystemStore()->getFolderItemsStore());
}

// Checks everything the synchronisation depends on before building any part of it: first the
// manager, then both stores, then their error state, then the extension lists. A caller thus gets
// either a complete object or an empty pointer.
std::unique_ptr<Corvane::FileSystemSyncManagerInterface> CoreFactory::getFileSystemSync()
{
    const std::shared_ptr<Corvane::SourcePluginManager> manager = getSourcePluginManager();
    if (!manager) {
        LOG(ERROR) << "getFileSystemSync" << "plugins are not initialized";
        return nullptr;
    }
    Corvane::FileSystemStoreInterface *store = manager->getFileSystemStore();
    Corvane::FileSystemStoreInterface *incoming = manager->getIcomingFileSystemStore();
    if (!store || !incoming) {
        LOG(ERROR) << "getFileSystemSync" << ": Cannot access items store";
        return nullptr;
    }
    // Both pointers were tested above, so hasError can be called on each. A store that exists but
    // reports a database error is refused as well.
    if (store->hasError() || incoming->hasError()) {
        LOG(ERROR) << "getFileSystemSync" << ": DB error in items store";
        return nullptr;
    }
    const std::vector<std::string> pictures = m_config.getPictureExtensions();
    const std::vector<std::string> videos = m_config.getVideoExtensions();
    const std::vector<std::string> audios = m_config.getAudioExtensions();
    // One empty list is enough to refuse, since the source description below is built from all
    // three.
    if (pictures.empty() || videos.empty() || audios.empty()) {
        // Shows an empty list visibly in the log: jpg and png give "[jpg,png]", no entries give
        // "[]".
        auto list = [](const std::vector<std::string> &items) {
            std::string text;
            for (const std::string &item : items)
                text += (text.empty() ? "" : ",") + item;
            return "[" + text + "]";
        };
        LOG(ERROR) << "getFileSystemSync" << ": Error in supported extensions configuration: " << list(pictures) << " "
                   << list(videos) << " " << list(audios);
        return nullptr;
    }
    const Sync::SyncFactory syncFactory(SyncEngineConfiguration::getFileSourceInfo(pictures, videos, audios),
                                        SyncEngineConfiguration::getFolderSourceInfo(), m_config);
    // The size and type filters here are separate objects from those inside the local scanner:
    // each unique_ptr has one owner, so they are built a second time with the same limits.
    Sync::FileSystemSync::Parts parts;
    parts.localScanner = getLocalScanner();
    parts.remoteScanner = getRemoteScanner();
    parts.fileSizeFilter = getFileSizeFilter();
    parts.fileTypeFilter = getFileTypeFilter();
    // The refresh runs over the configured root, which reconcile knows without a trailing slash.
    parts.invalidCharsFilter = getInvalidCharsFilter(PathUtils::removeTrailingSlashes(m_config.getRootFolderPath()));
    // The main store is passed by reference and stays with the manager; the incoming store is
    // wrapped in an object that the synchronisation owns.
    return std::make_unique<Sync::FileSystemSync>(m_config, *store, std::make_unique<Sync::IncomingItemsStore>(*incoming),
                                                  syncFactory, std::move(parts));
}

std::unique_ptr<SyncTagStatusProviderInterface> CoreFactory::getSyncTagStatusProvider(const std::string &rootFolderPath)
{
    const std::shared_ptr<Corvane::SourcePluginManager> manager = getSourcePluginManager();
    // The provider takes the store by reference, which cannot be null, hence the test before the
    // dereference.
    if (!manager || !manager->getFileSystemStore()) {
        LOG(ERROR) << "getSyncTagStatusProvider" << "plugins are not initialized";
        return nullptr;
    }
    return std::make_unique<CachedSyncTagStatusProvider>(*manager->getFileSystemStore(), getLocalScanner(),
                                                         rootFolderPath);
}

std::unique_ptr<ToolsOptionsProvider> CoreFactory::getToolsOptionsProvider()
{
    const std::shared_ptr<Corvane::SourcePluginManager> manager = getSourcePluginManager();
    if (!manager || !manager->getFileSystemStore()) {
        LOG(ERROR) << "getToolsOptionsProvider" << "plugins are not initialized";
        return nullptr;
    }
    // Both arguments are borrowed references: the store belongs to the manager and the
    // configuration to the factory's owner.
    return std::make_unique<ToolsOptionsProvider>(*manager->getFileSystemStore(), m_config);
}

std::unique_ptr<Corvane::ValidationStatusHandler> CoreFactory::getValidationStatusHandler()
{
    const std::shared_ptr<Corvane::SourcePluginManager> manager = getSourcePluginManager();
    if (!manager || !manager->getFileSystemStore()) {
        LOG(ERROR) << "getValidationStatusHandler" << "plugins are not initialized";
        return nullptr;
    }
    // Combines a borrowed store with a request manager of its own, which the handler takes over.
    return std::make_unique<Corvane::ValidationStatusHandler>(*manager->getFileSystemStore(),
                                                              getMediaRequestManager());
}

std::unique_ptr<RemoteChangesProviderInterface> CoreFactory::getRemoteChangesProvider()
{
    // Needs no local store, so it does not ask for the source plug-in manager and the login flag
    // is not checked here. The file-system sources go in as a list, contacts as a separate
    // argument.
    return std::make_unique<SapiRemoteChangesProvider>(m_config, getMediaRequestManager(),
                                                       std::vector<std::string>{"folder", "picture", "video", "audio",
                                                                                "file"},
                                                       "contact");
}

} // namespace KVX
