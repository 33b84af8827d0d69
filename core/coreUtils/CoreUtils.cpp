/*
 * Joins the server's account data, the configuration and the local item store. One group of
 * methods asks the server for quota, server information or subscription and writes the answers to
 * the configuration, generally only once the requests they depend on have succeeded. A second
 * group translates request statuses for other layers. The third looks up or updates store records
 * and works on a borrowed store pointer that may be null, which makes these methods log and return
 * an empty or false result. Path-based guid and link calls convert backslashes first and then
 * share getFolderItem and getFileItem for the lookup.
 */
#include "core/coreUtils/CoreUtils.h"

#include <QString>

#include "common/client/ClientConfig.h"
#include "common/orvium/OVMediaRequestManager.h"
#include "common/orvium/codec/ServerInfo.h"
#include "common/orvium/codec/Subscription.h"
#include "common/orvium/codec/SubscriptionPlan.h"
#include "common/orvium/store/FileSystemStoreInterface.h"
#include "common/orvium/store/OVFolderItemFields.h"
#include "common/orvium/store/OVSyncableItem.h"
#include "common/utils/FileSystem.h"
#include "common/utils/Obfuscator.h"
#include "common/utils/StringsUtils.h"
#include "sync/SyncEngineConfigurationCompat.h"

#include <easylogging++.h>

#include <set>

namespace KVX {

namespace {

const char kStoreUnavailable[] = "FileSystemStore is unavailable";

// Takes the path by value, so the caller's string keeps its form: C:\Docs\a.txt comes back as
// C:/Docs/a.txt.
std::string slashed(std::string path)
{
    Corvane::StringsUtils::replaceAll(path, "\\", "/");
    return path;
}

// Comma-separated text for the log lines: jpg and png give "jpg,png", an empty list gives an empty
// string.
std::string joined(const std::vector<std::string> &list)
{
    std::string text;
    for (const std::string &item : list)
        text += (text.empty() ? "" : ",") + item;
    return text;
}

} // namespace

CoreUtils::CoreUtils(Corvane::FileSystemStoreInterface *store)
    : m_store(store)
{
}

CoreUtils::~CoreUtils() = default;

bool CoreUtils::updateQuota(ClientConfig &config)
{
    // A request manager that lives for this one call; callers that already have one use the
    // overload below.
    Corvane::OVMediaRequestManager requestManager(&config);
    return updateQuota(config, requestManager);
}

bool CoreUtils::updateQuota(ClientConfig &config, Corvane::OVMediaRequestManager &requestManager)
{
    uint64_t userUsed = 0;
    uint64_t groupUsed = 0;
    int64_t quota = 0;
    bool unlimited = false;
    const Corvane::OVRequestStatus status =
        requestManager.getQuotaInfo(userUsed, groupUsed, quota, unlimited);
    // Leaving here keeps the earlier quota figures in the configuration, so a failed request does
    // not replace them with the zeros set above.
    if (status != Corvane::Success) {
        LOG(WARNING) << "Quota request failed: " << static_cast<int>(status);
        return false;
    }
    LOG(INFO) << "Updating quota: " << quota << "; user used: " << userUsed << "; group used: " << groupUsed
              << " unlimited: " << (unlimited ? 1 : 0);
    // The four values come from one answer and are set together. They go into the configuration
    // object only; this method does not save it.
    config.setQuota(quota);
    config.setUserUsedSpace(userUsed);
    config.setGroupUsedSpace(groupUsed);
    config.setIsUnlimitedQuota(unlimited);
    return true;
}

Corvane::OVRequestStatus CoreUtils::pollServer(ClientConfig &config)
{
    // InvalidParam is also one of the statuses that isServerConnectionAvailable reads as no
    // connection, so an unset address counts as offline there.
    if (config.getSyncURL().empty()) {
        LOG(INFO) << "Could not poll server, server url is empty";
        return Corvane::InvalidParam;
    }
    Corvane::ServerInfo info;
    const Corvane::OVRequestStatus status = Corvane::OVMediaRequestManager(&config).getServerInfo(info);
    if (status != Corvane::Success)
        return status;

    const auto isHttps = [](const std::string &url) {
        return url.size() > 6 && QString::fromStdString(url.substr(0, 6)).compare("https:", Qt::CaseInsensitive) == 0;
    };
    // A refused endpoint leaves the stored upload address in place, and the poll still goes on to
    // the extension lists. When the server address itself is not https, this test does not apply.
    if (isHttps(config.getSyncURL()) && !info.uploadEndpoint.empty() && !isHttps(info.uploadEndpoint)) {
        // The session and the content would go in clear.
        LOG(ERROR) << "pollServer" << ": refused an upload endpoint that is not https while the server is";
    } else if (info.uploadEndpoint != config.getUploadURL()) {
        // Reached only when the address differs from the stored one, so a poll that brings the
        // same endpoint again causes no save.
        LOG(INFO) << "Setting upload url";
        config.setUploadURL(info.uploadEndpoint);
        config.save();
    }

    // An empty list from the server never empties ours: the built-in one stands in.
    const std::vector<std::string> pictures = info.pictureExtensions.empty()
        ? SyncEngineConfigurationCompat::getPictureExtensions() : info.pictureExtensions;
    const std::vector<std::string> audio = info.audioExtensions.empty()
        ? SyncEngineConfigurationCompat::getAudioExtensions() : info.audioExtensions;
    const std::vector<std::string> videos = info.videoExtensions.empty()
        ? SyncEngineConfigurationCompat::getVideoExtensions() : info.videoExtensions;

    // The vectors are compared element by element, so the same extensions in another order count
    // as a change and are written again.
    if (config.getPictureExtensions() != pictures) {
        LOG(INFO) << "Picture extenstions: " << joined(pictures);
        config.setPictureExtensions(pictures);
    }
    if (config.getAudioExtensions() != audio) {
        LOG(INFO) << "Audio extenstions: " << joined(audio);
        config.setAudioExtensions(audio);
    }
    if (config.getVideoExtensions() != videos) {
        LOG(INFO) << "Video extenstions: " << joined(videos);
        config.setVideoExtensions(videos);
    }
    return Corvane::Success;
}

// Tells whether a status suggests that the server can be reached. Refusals such as AccessDenied or
// Forbidden count as available, because the server had to answer to give them.
bool CoreUtils::isServerConnectionAvailable(Corvane::OVRequestStatus status)
{
    switch (status) {
    case Corvane::InvalidParam:
    case Corvane::NetworkError:
    case Corvane::ProxyAuthenticationRequired:
    case Corvane::ServiceUnavailable:
        return false;
    // A status added later lands here and counts as a working connection unless it is listed
    // above.
    default:
        return true;
    }
}

Corvane::OVSyncStatus CoreUtils::convertToSyncStatus(Corvane::OVRequestStatus status)
{
    using Corvane::OVSyncStatus;
    // NetworkError and ServiceUnavailable merge into one sync status; the other listed cases map
    // one to one. InvalidResponse has no case and ends as GenericError, whereas the login handler
    // reports it as a network error.
    switch (status) {
    case Corvane::Success:
        return OVSyncStatus::Success;
    case Corvane::OperationCanceled:
        return OVSyncStatus::Cancelled;
    case Corvane::NotSupported:
        return OVSyncStatus::NotSupported;
    case Corvane::NetworkError:
    case Corvane::ServiceUnavailable:
        return OVSyncStatus::NetworkError;
    case Corvane::AccessDenied:
        return OVSyncStatus::AccessDenied;
    case Corvane::QuotaExceeded:
        return OVSyncStatus::ServerQuotaExceeded;
    case Corvane::LocalSpaceExceeded:
        return OVSyncStatus::LocalSpaceExceeded;
    case Corvane::Forbidden:
        return OVSyncStatus::Forbidden;
    case Corvane::PaymentRequired:
        return OVSyncStatus::PaymentRequired;
    case Corvane::UnknownMediaException:
        return OVSyncStatus::UnknownMedia;
    case Corvane::ProxyAuthenticationRequired:
        return OVSyncStatus::ProxyAuthenticationRequired;
    case Corvane::NotFound:
        return OVSyncStatus::NotFound;
    case Corvane::FolderMaxCountReached:
        return OVSyncStatus::FolderMaxCountReached;
    case Corvane::FolderMaxNestingDepthReached:
        return OVSyncStatus::FolderMaxNestingDepthReached;
    case Corvane::TAndCNotAccepted:
        return OVSyncStatus::TermsNotAccepted;
    default:
        // The original number is logged because GenericError no longer tells which status caused
        // it.
        LOG(WARNING) << "Use default sync error for OVRequestStatus = " << static_cast<int>(status);
        return OVSyncStatus::GenericError;
    }
}

// Makes up to three requests, each sent only if the one before succeeded: plans, current
// subscription, user roles. The grace period flag is written at the very end, so any earlier
// return leaves its previous value.
Corvane::OVRequestStatus CoreUtils::updateSubscriptionInfo(ClientConfig &config,
                                                           Corvane::OVMediaRequestManager &requestManager)
{
    std::vector<SubscriptionPlan> plans;
    Corvane::OVRequestStatus status = requestManager.getSubcriptionPlans(plans);
    if (status != Corvane::Success) {
        LOG(INFO) << "Check subscription plans error: " << static_cast<int>(status);
        return status;
    }
    // Without plans there is no subscription to ask about, and this counts as success.
    if (plans.empty())
        return Corvane::Success;

    Subscription subscription;
    status = requestManager.getCurrentSubsciption(subscription);
    if (status != Corvane::Success) {
        LOG(INFO) << "Check current subscription error: " << static_cast<int>(status);
        return status;
    }
    LOG(INFO) << "User subscription is: " << subscription.plan;

    std::set<std::string> roles;
    status = requestManager.getUserRoles(roles);
    if (status != Corvane::Success) {
        LOG(INFO) << "Check user role error: " << static_cast<int>(status);
        return status;
    }
    // Both signs are needed: the role "noquota" with status "canceled" gives a grace period, while
    // the same role with another status, or a canceled subscription without the role, does not.
    const bool gracePeriod = roles.count("noquota") != 0 && subscription.status == "canceled";
    if (gracePeriod)
        LOG(INFO) << "User is in grace period. End date is " << subscription.deleteDate;
    else
        LOG(INFO) << "User is not in grace period.";
    config.setGracePeriod(gracePeriod);
    return Corvane::Success;
}

std::unique_ptr<Corvane::OVFolderItemInfo> CoreUtils::getFolderItem(const std::string &path) const
{
    if (!m_store) {
        LOG(ERROR) << kStoreUnavailable;
        return nullptr;
    }
    // The path is passed to the store as given; callers that may hold backslashes convert them
    // first, as getFolderGuid does.
    return m_store->getFolderByPath(path);
}

std::unique_ptr<Corvane::OVSyncItemInfo> CoreUtils::getFileItem(const std::string &path) const
{
    if (!m_store) {
        LOG(ERROR) << kStoreUnavailable;
        return nullptr;
    }
    std::unique_ptr<Corvane::OVSyncItemInfo> file = m_store->getFileByPath(path);
    // A record kept only until the server has its deletion is not what stands at the path.
    if (file && file->getStatus() == Corvane::ItemDeletionSent)
        return nullptr;
    return file;
}

// On failure guid keeps the value the caller had in it, so the return value has to be checked
// before guid is used.
bool CoreUtils::getFolderGuid(std::string &guid, const std::string &path) const
{
    const std::string localPath = slashed(path);
    const std::unique_ptr<Corvane::OVFolderItemInfo> folder = getFolderItem(localPath);
    if (!folder) {
        LOG(ERROR) << "getFolderGuid" << ": Could not get folderInfo for : " << Obfuscator::filePath(localPath);
        return false;
    }
    guid = folder->getGuid();
    return true;
}

// Since the lookup goes through getFileItem, a file whose deletion has been sent counts as not
// found and guid stays unchanged.
bool CoreUtils::getFileGuid(std::string &guid, const std::string &path) const
{
    const std::string localPath = slashed(path);
    const std::unique_ptr<Corvane::OVSyncItemInfo> file = getFileItem(localPath);
    if (!file) {
        LOG(ERROR) << "getFileGuid" << ": Could not get itemInfo for : " << Obfuscator::filePath(localPath);
        return false;
    }
    guid = file->getGuid();
    return true;
}

std::string CoreUtils::getItemGuid(const std::string &path) const
{
    const std::string localPath = slashed(path);
    std::string guid;
    bool found = false;
    // The disk decides which lookup is made. An existing folder is searched for among folders
    // only; anything else, including a path that no longer exists, is looked up as a file.
    if (Corvane::FileSystem::dirExists(localPath)) {
        if (const std::unique_ptr<Corvane::OVFolderItemInfo> folder = getFolderItem(localPath)) {
            guid = folder->getGuid();
            found = true;
        }
    } else if (const std::unique_ptr<Corvane::OVSyncItemInfo> file = getFileItem(localPath)) {
        guid = file->getGuid();
        found = true;
    }
    if (!found)
        LOG(ERROR) << "Could not get info for: " << Obfuscator::filePath(localPath);
    // Empty when nothing was found, which is this method's only sign of failure to the caller.
    return guid;
}

bool CoreUtils::updateFolderLinkId(const std::string &path, int64_t linkId)
{
    const std::string localPath = slashed(path);
    const std::unique_ptr<Corvane::OVFolderItemInfo> folder = getFolderItem(localPath);
    if (!folder) {
        LOG(ERROR) << "updateFolderLinkId" << ": Could not get item by path: " << Obfuscator::filePath(localPath);
        return false;
    }
    // The link id alone: the rest of the record read a moment ago may be older than what a
    // refresh writes meanwhile.
    Corvane::OVSyncableItem link;
    link.setId(folder->getId());
    link.setInt64Field(Corvane::OVFolderItemFields::link_id, linkId);
    // Needs no null test for the store: getFolderItem gives a folder only when the store is there.
    return m_store->updateFolder(&link);
}

bool CoreUtils::updateFolderItemInStore(Corvane::OVFolderItemInfo *folder)
{
    if (!m_store) {
        LOG(ERROR) << kStoreUnavailable;
        return false;
    }
    return m_store->updateItem(folder);
}

// Appends one new record per known folder to entries and writes them in one call. The records are
// created with new and never deleted here, so the caller has to free them, also after a failed
// write, when they remain in the vector.
bool CoreUtils::updateFoldersLinkId(const std::vector<Corvane::FolderLink> &links,
                                    std::vector<Corvane::OVStoreEntry *> &entries)
{
    if (!m_store) {
        LOG(ERROR) << kStoreUnavailable;
        return false;
    }
    // Marks where this call's records begin, since the vector may already hold others. With 2
    // entries before and 2 folders found, first is 2 and the new records sit at positions 2 and 3.
    const std::size_t first = entries.size();
    std::vector<std::string> paths;
    for (const Corvane::FolderLink &link : links) {
        const std::unique_ptr<Corvane::OVFolderItemInfo> folder = m_store->getFolderItemByGuid(link.folderId);
        // A link to a folder without a local record is skipped and is not an error.
        if (!folder)
            continue;
        auto *entry = new Corvane::OVSyncableItem;
        entry->setId(folder->getId());
        entry->setInt64Field(Corvane::OVFolderItemFields::link_id, link.info.id);
        entries.push_back(entry);
        paths.push_back(folder->getLocalItemPath());
    }
    // None of the links matched a local folder, so there is nothing to write and the call
    // succeeds.
    if (entries.size() == first)
        return true;
    // Passes the whole vector, so entries the caller had put in before are written along with the
    // new ones.
    if (!updateFolderItemsInStore(entries)) {
        LOG(ERROR) << "error updating folders for shared link";
        return false;
    }
    // The caller reports the folders by path; the path went to no write, which carried the link
    // id alone.
    for (std::size_t i = 0; i < paths.size(); ++i)
        static_cast<Corvane::OVSyncableItem *>(entries[first + i])->setLocalItemPath(paths[i]);
    return true;
}

bool CoreUtils::updateFolderItemsInStore(const std::vector<Corvane::OVStoreEntry *> &entries)
{
    if (!m_store) {
        LOG(ERROR) << kStoreUnavailable;
        return false;
    }
    // An empty list succeeds without calling the store.
    return entries.empty() || m_store->updateFolders(entries);
}

// Link ids without a local folder are dropped, so the result can be shorter than the input and
// positions in the two lists need not match.
std::vector<std::string> CoreUtils::getFolderIdsByLinks(const std::vector<std::string> &linkIds) const
{
    std::vector<std::string> guids;
    if (!m_store) {
        LOG(ERROR) << kStoreUnavailable;
        return guids;
    }
    for (const std::string &linkId : linkIds) {
        if (const std::unique_ptr<Corvane::OVFolderItemInfo> folder = m_store->getFolderItemByLinkId(linkId))
            guids.push_back(folder->getGuid());
    }
    return guids;
}

} // namespace KVX
