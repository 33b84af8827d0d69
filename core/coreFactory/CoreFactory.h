#pragma once

#include <memory>
#include <string>

class ClientConfig;
class RemoteChangesProviderInterface;
class SelectiveSyncDataHandler;
class SyncTagStatusProviderInterface;
class ToolsOptionsProvider;

namespace Corvane {
class FileSystemSyncManagerInterface;
class OVMediaRequestManager;
class SourcePluginManager;
class ValidationStatusHandler;
} // namespace Corvane

namespace Sapi {
class ProfileRequestManagerInterface;
}

namespace Sync {
class FileSizeFilter;
class FileTypeFilter;
class Filter;
class InvalidCharsFilter;
class LocalItemFilter;
class LocalScannerInterface;
class RemoteScanner;
} // namespace Sync

namespace KVX {

class AuthenticationRequestHandler;
class CoreUtils;

// Builds the services of one configuration's user. Getters never throw: a product that cannot be
// built gives an empty pointer after one error line. Products that work on the item stores must
// be destroyed before the factory, or before userLogout. Not safe for concurrent use.
class CoreFactory
{
public:
    // The configuration is not owned and must outlive the factory.
    explicit CoreFactory(ClientConfig &config);
    ~CoreFactory();
    CoreFactory(const CoreFactory &) = delete;
    CoreFactory &operator=(const CoreFactory &) = delete;

    // Opens the user's stores on first use; empty while logged out or without a root folder,
    // even when a manager is cached.
    std::shared_ptr<Corvane::SourcePluginManager> getSourcePluginManager();
    // Drops the cached manager; its stores close when the last holder lets go.
    void userLogout();

    std::unique_ptr<Corvane::OVMediaRequestManager> getMediaRequestManager();
    // The OAuth2 handler for the configured type OAuth2, else the password handler.
    std::unique_ptr<AuthenticationRequestHandler> getAuthenticationHandler();
    std::unique_ptr<Sapi::ProfileRequestManagerInterface> getProfileRequestManager();
    std::unique_ptr<Sync::RemoteScanner> getRemoteScanner();
    // Hidden items filtered, then excluded folders, excluded files, file sizes and file types.
    std::unique_ptr<Sync::LocalScannerInterface> getLocalScanner();
    std::unique_ptr<Sync::LocalItemFilter> getHiddenItemsFilter();
    std::unique_ptr<Sync::Filter> getExcludedDirFilter();
    std::unique_ptr<Sync::Filter> getExcludedFileFilter();
    // 1 byte to 4 GiB, both ends allowed.
    std::unique_ptr<Sync::FileSizeFilter> getFileSizeFilter();
    std::unique_ptr<Sync::FileTypeFilter> getFileTypeFilter();
    std::unique_ptr<Sync::InvalidCharsFilter> getInvalidCharsFilter(const std::string &rootFolderPath);
    // Over the user's item store; empty without a source plug-in manager.
    std::unique_ptr<CoreUtils> getCoreUtils();
    // Over the user's folder store; empty without a source plug-in manager or item store.
    std::unique_ptr<SelectiveSyncDataHandler> getSelectiveSyncDataHandler();
    // Over the user's item store and incoming-changes store; empty without both, when either
    // reports an error, or when an extension list is empty.
    std::unique_ptr<Corvane::FileSystemSyncManagerInterface> getFileSystemSync();
    // Badges of the root folder's items over the user's item store and a local scanner's filters;
    // empty without the store. The cache is filled by its owner (initCache).
    std::unique_ptr<SyncTagStatusProviderInterface> getSyncTagStatusProvider(const std::string &rootFolderPath);
    // The file-manager tools of the user's items; empty without the store.
    std::unique_ptr<ToolsOptionsProvider> getToolsOptionsProvider();
    // Over the user's item store and a new request manager; empty without the store.
    std::unique_ptr<Corvane::ValidationStatusHandler> getValidationStatusHandler();
    // The server's change feed for the file-system sources and contacts, over a new request manager.
    std::unique_ptr<RemoteChangesProviderInterface> getRemoteChangesProvider();

    static constexpr int64_t kMinimumFileSize = 1;
    static constexpr int64_t kMaximumFileSize = 4294967296LL;

private:
    ClientConfig &m_config;
    std::shared_ptr<Corvane::SourcePluginManager> m_sourcePluginManager;
};

} // namespace KVX
