/*
 * Works out the sharing commands for a path from three sources: the entry on disk decides between
 * folder and file, the store's record decides whether commands apply at all, and m_sharedFolders
 * supplies the sharing rules. That last one starts empty and changes only in updateCache, so
 * sharing changes in the store reach those answers after the next call to it.
 */
#include "core/syncTagStatus/ToolsOptionsProvider.h"

#include "common/client/ClientConfig.h"
#include "common/orvium/store/FileSystemStoreInterface.h"
#include "common/orvium/store/OVFolderItemInfo.h"
#include "common/orvium/store/OVSyncItemInfo.h"
#include "common/utils/FileSystemOS.h"
#include "common/utils/StringsUtils.h"

namespace {

bool isExcludedStatus(const Corvane::OVSyncableItem &record)
{
    const int status = int(record.getStatus());
    return status == Corvane::ItemLocalOnly || status == Corvane::ItemExcluded || status == Corvane::ItemInvalidName
           || status == Corvane::ItemDeletionSent;
}

} // namespace

ToolsOptionsProvider::ToolsOptionsProvider(const Corvane::FileSystemStoreInterface &store, const ClientConfig &config)
    : m_store(store)
    , m_sharedFolders({})
    , m_config(config)
{
}

ToolsOptionsProvider::~ToolsOptionsProvider() = default;

ToolsOptions ToolsOptionsProvider::getToolsOptions(const std::string &path)
{
    const Corvane::PathEntry entry = Corvane::FileSystemOS::readEntry(path, true);
    // Anything not known to be present, whether missing or undetermined, gets no commands, even if
    // the store still has a record for it.
    if (entry.presence() != Corvane::PathEntry::Presence::Present)
        return {};
    return entry.kind == Corvane::PathEntry::Folder ? getToolsOptionsForFolder(path) : getToolsOptionsForFile(path);
}

ToolsOptions ToolsOptionsProvider::getToolsOptionsForFolder(const std::string &path)
{
    const std::unique_ptr<Corvane::OVFolderItemInfo> folder = m_store.getFolderByPath(path);
    if (!folder || isExcludedStatus(*folder))
        return {};
    ToolsOptions options;
    options.shareAllowed = m_sharedFolders.isShareAllowed(path);
    options.linkAllowed = m_sharedFolders.isLinkAllowed(path);
    // This comes from the list loaded by updateCache, while the link id below is read from the
    // record just fetched, so the two can disagree until the next update.
    options.shared = m_sharedFolders.getShareInfo(path).shareType != Corvane::OVFolderItemInfo::PLAIN;
    options.hasLink = folder->getLinkId() != -1;
    return options;
}

ToolsOptions ToolsOptionsProvider::getToolsOptionsForFile(const std::string &path)
{
    const std::unique_ptr<Corvane::OVSyncItemInfo> file = m_store.getFileByPath(path);
    // An empty ETag rules a file out just as an excluded status does; folders have no such
    // condition.
    if (!file || isExcludedStatus(*file) || file->getRemoteItemETag().empty())
        return {};
    for (const std::string &extension : m_config.getAudioExtensions()) {
        if (Corvane::StringsUtils::endsWith(path, extension))
            return {};
    }
    ToolsOptions options;
    // Only the link flag can be set for a file, so toBits() gives either 0 or 256 (bit 8).
    options.linkAllowed = m_sharedFolders.isLinkAllowed(path);
    return options;
}

void ToolsOptionsProvider::updateCache()
{
    m_sharedFolders.resetSharedFolders(m_store.getSharedFoldersInfo());
}

bool ToolsOptionsProvider::isValidStatus(const Corvane::OVSyncableItem &record)
{
    return !isExcludedStatus(record);
}

bool ToolsOptionsProvider::isValidFileStatus(const Corvane::OVSyncableItem &record)
{
    if (!isValidStatus(record))
        return false;
    // The cast gives null for a record that is not a file, and such a record passes on its status
    // alone.
    const auto *file = dynamic_cast<const Corvane::OVSyncItemInfo *>(&record);
    return !file || !file->getRemoteItemETag().empty();
}
