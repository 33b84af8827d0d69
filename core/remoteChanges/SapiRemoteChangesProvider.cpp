/*
 * Runs one remote-changes check in three steps that share the client configuration and one result
 * structure. The account is refreshed first and can end the check, then the change feed is asked
 * for the sources changed since the last sync time, and last the folder links are brought up to
 * date. Links follow a time stamp of their own, so the two queries advance independently. A stamp
 * moves only when its span needs no second look; otherwise the next check asks from the same point
 * again.
 */
#include "core/remoteChanges/SapiRemoteChangesProvider.h"

#include "common/client/ClientConfig.h"
#include "common/orvium/OVMediaRequestManager.h"
#include "common/orvium/codec/FolderLink.h"
#include "common/orvium/store/OVStoreEntryTmpl.h"
#include "common/orvium/store/OVSyncableItem.h"
#include "common/utils/TimeUtils.h"
#include "core/coreFactory/CoreFactory.h"
#include "core/coreUtils/CoreUtils.h"

#include <easylogging++.h>

#include <sstream>

namespace {
using Info = RemoteChangesRequestStatusInfo;
}

SapiRemoteChangesProvider::SapiRemoteChangesProvider(ClientConfig &config,
                                                     std::unique_ptr<Corvane::OVMediaRequestManager> requestManager,
                                                     std::vector<std::string> fileSystemSources,
                                                     std::string contactSource)
    : m_config(config)
    , m_requestManager(std::move(requestManager))
    , m_fileSystemSources(std::move(fileSystemSources))
    , m_contactSource(std::move(contactSource))
{
}

// Defined here, where the request manager's full type is included: the header only
// forward-declares it, and the unique_ptr needs the complete type to delete it.
SapiRemoteChangesProvider::~SapiRemoteChangesProvider() = default;

// Folds the request statuses into the few kinds a check reports. OperationCanceled has no case of
// its own, so a check that was aborted ends as OtherFailure.
int32_t SapiRemoteChangesProvider::convertToRemoteChangesRequest(Corvane::OVRequestStatus status)
{
    switch (status) {
    case Corvane::Success:
        return Info::Checked;
    case Corvane::NetworkError:
        return Info::NetworkFailure;
    case Corvane::InternalError:
    case Corvane::GenericError:
        return Info::ServerFailure;
    case Corvane::AccessDenied:
        return Info::AccessRefused;
    case Corvane::InvalidResponse:
    case Corvane::InvalidParam:
        return Info::InvalidAnswer;
    case Corvane::TAndCNotAccepted:
        return Info::TermsNotAccepted;
    default:
        return Info::OtherFailure;
    }
}

RemoteChangesRequestStatusInfo SapiRemoteChangesProvider::getChanges()
{
    RemoteChangesRequestStatusInfo info;
    // On refused access or terms not accepted the status is already in info, and the feed is not
    // asked.
    if (!updateSubscriptionInfo(info))
        return info;
    const std::string from = Corvane::TimeUtils::unixTimeToString(m_config.getLastSyncTime(), true);
    // A fresh copy for each check, as contacts join only while they are both supported and
    // enabled.
    std::vector<std::string> sources = m_fileSystemSources;
    if (m_config.isContactsSyncSupported() && m_config.isContactsSyncEnabled())
        sources.push_back(m_contactSource);
    // These two are asked for like sources but come back as flags, not as entries of
    // sourcesWithChanges.
    sources.push_back("profile");
    sources.push_back("feature");
    std::ostringstream names;
    for (const std::string &source : sources)
        names << " " << source;
    LOG(INFO) << "Starting fast check for remote content: " << names.str() << " sources";

    int64_t responseTime = -1;
    std::vector<std::string> changed;
    const Corvane::OVRequestStatus status =
        m_requestManager->getSourcesWithPendingChanges(sources, from, responseTime, changed);
    if (status != Corvane::Success) {
        info.status = convertToRemoteChangesRequest(status);
        // A logout or the quit ended the check: no fault of the server's.
        if (status == Corvane::OperationCanceled)
            LOG(INFO) << "getChanges" << ": check for remote content aborted";
        else
            LOG(ERROR) << "getChanges" << ": Error getting remote content (code " << status << ")";
        return info;
    }
    info.status = Info::Checked;
    processSourcesWithChanges(changed, responseTime, info);
    // Runs after the result is settled: a failure with the links leaves the status at Checked and
    // only keeps changedItemPaths empty.
    processFolderLinksUpdates(info.changedItemPaths);
    return info;
}

bool SapiRemoteChangesProvider::updateSubscriptionInfo(RemoteChangesRequestStatusInfo &info)
{
    // Read before the refresh below, which works on the same configuration; read afterwards, there
    // would be no old value to compare with.
    const bool gracePeriod = m_config.isGracePeriod();
    switch (KVX::CoreUtils::updateSubscriptionInfo(m_config, *m_requestManager)) {
    case Corvane::Success:
        info.gracePeriodChanged = gracePeriod != m_config.isGracePeriod();
        return true;
    case Corvane::TAndCNotAccepted:
        info.status = Info::TermsNotAccepted;
        return false;
    case Corvane::AccessDenied:
        info.status = Info::AccessRefused;
        return false;
    // Other failures, such as a network error, do not end the check: the feed query that follows
    // meets the server itself and reports its own status.
    default:
        return true;
    }
}

void SapiRemoteChangesProvider::processSourcesWithChanges(const std::vector<std::string> &sources,
                                                          int64_t responseTime, RemoteChangesRequestStatusInfo &info)
{
    for (const std::string &source : sources) {
        if (source == "profile")
            info.profileChanged = true;
        else if (source == "feature")
            info.featureChanged = true;
        else if (source != "link")
            info.sourcesWithChanges.push_back(source);
    }
    // With a real source changed, the sync time stays put, so those changes are still within the
    // span asked for next. With a stored time of 1000 and an answer at 2000, {"profile"} moves it
    // to 2000, while {"profile", "x"} leaves it at 1000.
    if (!info.sourcesWithChanges.empty())
        return;
    LOG(INFO) << "No changes. Updating last sync server time to " << responseTime << " for sources";
    m_config.setLastSyncTime(responseTime);
    m_config.saveLastSyncTime();
}

void SapiRemoteChangesProvider::processFolderLinksUpdates(std::vector<std::string> &paths)
{
    const std::string from = Corvane::TimeUtils::unixTimeToString(m_config.getLastFolderLinksCheckTS(), true);
    LOG(INFO) << "Checking folder links updates...";
    int64_t responseTime = -1;
    Corvane::OVMediaRequestManager::IdsBySource newIds;
    Corvane::OVMediaRequestManager::IdsBySource updatedIds;
    Corvane::OVMediaRequestManager::IdsBySource deletedIds;
    Corvane::OVRequestStatus status =
        m_requestManager->getPendingChanges({"link"}, from, responseTime, newIds, updatedIds, deletedIds);
    // This return and the error returns below leave the link time stamp alone, so the same span is
    // asked for again.
    if (status == Corvane::OperationCanceled) {
        LOG(INFO) << "Folder links updates check aborted";
        return;
    }
    if (status != Corvane::Success) {
        LOG(ERROR) << "Error getting folder links updates (code " << status << ")";
        return;
    }
    std::vector<std::string> linkIds = newIds["link"];
    const std::vector<std::string> &updated = updatedIds["link"];
    // New and updated links are handled alike: both need their details fetched before they can be
    // applied.
    linkIds.insert(linkIds.end(), updated.begin(), updated.end());
    std::vector<Corvane::FolderLink> links;
    if (!linkIds.empty()) {
        status = m_requestManager->getFolderLinksByLinkIds(linkIds, links);
        if (status == Corvane::OperationCanceled) {
            LOG(INFO) << "Folder links changes info check aborted";
            return;
        }
        if (status != Corvane::Success) {
            LOG(ERROR) << "Error getting folder links changes info (code " << status << ")";
            return;
        }
        for (const Corvane::FolderLink &link : links)
            LOG(INFO) << "folder links changed: " << link.info.id;
    }
    const std::vector<std::string> &deleted = deletedIds["link"];
    // The factory holds the stores the core utilities work on: it must outlive them.
    std::unique_ptr<KVX::CoreFactory> factory;
    // Declared after the factory, so it is destroyed before it.
    std::unique_ptr<KVX::CoreUtils> coreUtils;
    // The factory is built only when there is something to apply; a check without link changes
    // skips that work.
    if (!links.empty() || !deleted.empty()) {
        factory = std::make_unique<KVX::CoreFactory>(m_config);
        coreUtils = factory->getCoreUtils();
        if (!coreUtils) {
            // Without the item cache nothing can be applied: ask again next time.
            LOG(ERROR) << "processFolderLinksUpdates" << ": no item store to apply folder links to";
            return;
        }
        // A deleted link is applied as an update too: each folder that carried it gets a blank
        // link with -1 in its info. Two deleted ids that match one folder here add one entry.
        if (!deleted.empty()) {
            for (const std::string &guid : coreUtils->getFolderIdsByLinks(deleted))
                links.emplace_back("", guid, "", Corvane::LinkPermissions{}, Corvane::LinkInfo{-1, ""});
        }
    }
    // Either no link changed or the deleted ones belong to no folder here. Nothing is left to
    // apply, so the span counts as done.
    if (links.empty()) {
        m_config.setLastFolderLinksCheckTS(responseTime);
        return;
    }
    LOG(INFO) << "updating folder links...";
    std::vector<Corvane::OVStoreEntry *> entries;
    const bool updatedStore = coreUtils->updateFoldersLinkId(links, entries);
    // Paths are reported and the stamp moved only once the store took the update; after a failure
    // the same changes are asked for again.
    if (updatedStore) {
        for (Corvane::OVStoreEntry *entry : entries)
            if (auto *item = dynamic_cast<Corvane::OVSyncableItem *>(entry))
                paths.push_back(item->getLocalItemPath());
        m_config.setLastFolderLinksCheckTS(responseTime);
    }
    // The entries are freed whether or not the update succeeded, and only after their paths were
    // copied out.
    for (Corvane::OVStoreEntry *entry : entries)
        delete entry;
}
