/*
 * Carries pending server verdicts into the cached file items and into history events. One pass
 * goes from the store's list of unchecked files to a map of guids, through a single request to a
 * map of answers, and back over the same items. The upload status must be set on an item before
 * its event is built, because the event is read from the item. The altered items then go to the
 * store together.
 */
#include "sync/validation/ValidationStatusHandler.h"

#include "common/orvium/OVMediaRequestManager.h"
#include "common/orvium/store/FileSystemStoreInterface.h"
#include "common/orvium/store/OVSyncItemInfo.h"
#include "common/utils/Obfuscator.h"
#include "sync/StoreItemsUtils.h"

#include <easylogging++.h>

#include <map>
#include <sstream>
#include <string>

namespace Corvane {

namespace {

const EItemInfoStatus kLocalOnly = ItemLocalOnly;

struct Verdict
{
    const char *logText; // null: not a verdict the server should send
    HistoryEvent::Result result;
};

// Numbers without a case of their own, 5 among them, give a null text and Failed, which the caller
// logs as an error.
Verdict verdictOf(int32_t uploadStatus)
{
    switch (uploadStatus) {
    case 0: return {" is being scanned for virus by server", HistoryEvent::Scanning};
    case 1: return {" successfully uploaded", HistoryEvent::Succeeded};
    case 2: return {" has been marked as copyrighted content by server", HistoryEvent::Copyrighted};
    case 3: return {" has been marked as illicit content by server", HistoryEvent::Illicit};
    case 4: return {" has been found positive by server AV scan", HistoryEvent::Infected};
    case 6: return {" failed to upload, try again", HistoryEvent::Failed};
    default: return {nullptr, HistoryEvent::Failed};
    }
}

std::string printed(const std::map<std::string, std::string> &ids)
{
    std::ostringstream out;
    for (const auto &entry : ids)
        out << "(" << entry.first << ", " << entry.second << ") ";
    return out.str();
}

} // namespace

ValidationStatusHandler::ValidationStatusHandler(FileSystemStoreInterface &store,
                                                 std::unique_ptr<OVMediaRequestManager> requestManager)
    : m_store(store)
    , m_requestManager(std::move(requestManager))
{
}

ValidationStatusHandler::~ValidationStatusHandler() = default;

OVRequestStatus ValidationStatusHandler::update(std::vector<HistoryEvent> &events)
{
    events.clear();
    const ItemsList<OVSyncItemInfo> files = m_store.getItemsNotValidated();
    LOG(INFO) << "Checking for items validation status for media (" << files.size() << " items in cache)";
    // With nothing pending no request is sent.
    if (files.empty())
        return Success;

    std::map<std::string, std::string> ids;
    // A guid listed twice would keep the folder of its last entry.
    for (const OVSyncItemInfo *file : files)
        ids[file->getGuid()] = file->getParentFolderGuid();
    LOG(INFO) << "Checking items status for items (guid, parent folder guid): " << printed(ids);

    std::map<std::string, std::string> statuses;
    const OVRequestStatus status = m_requestManager->getValidationStatus(ids, statuses);
    if (status != Success) {
        LOG(ERROR) << "update" << ": error performing items validation checks (" << status << ")";
        return status;
    }

    std::vector<OVStoreEntry *> changed;
    for (OVSyncItemInfo *file : files) {
        const auto answer = statuses.find(file->getGuid());
        // A file the answer leaves out is written back as local only; its upload status stays and
        // no event is made for it.
        if (answer == statuses.end()) {
            LOG(ERROR) << "Item with guid " << file->getGuid()
                       << " not present in validation response, set it as local only";
            file->setStatus(kLocalOnly);
            changed.push_back(file);
            continue;
        }
        const int32_t before = file->getUploadStatus();
        // Just the first character counts, and an empty answer passes the null character. Reading
        // the status back through the getter gives it the same form as the value taken before, so
        // the two can be compared.
        file->setUploadStatus(answer->second.empty() ? '\0' : answer->second[0]);
        const int32_t after = file->getUploadStatus();
        // A file whose status was 0 and is 0 again is neither written nor reported, so repeated
        // passes do not repeat its event.
        if (after == before)
            continue;
        changed.push_back(file);
        events.push_back(createValidationHistoryEvent(*file));
        // Verdicts 2, 3 and 4 make the file local only, 6 takes the upload error path, and other
        // values change just the upload status. The event is already built, so it shows the item
        // as the answer left it.
        if (after == 2 || after == 3 || after == 4)
            file->setStatus(kLocalOnly);
        else if (after == 6)
            Sync::StoreItemsUtils::updateFileCacheItemAfterUploadError(*file);
    }
    m_store.updateFiles(changed);
    return Success;
}

bool ValidationStatusHandler::hasItemsToCheck() const
{
    return !m_store.getItemsNotValidated().empty();
}

HistoryEvent ValidationStatusHandler::createValidationHistoryEvent(const OVSyncItemInfo &file) const
{
    HistoryEvent event(file.getGuid(), file.getLocalItemPath(), HistoryEvent::Validated);
    const int32_t uploadStatus = file.getUploadStatus();
    const Verdict verdict = verdictOf(uploadStatus);
    if (verdict.logText) {
        LOG(INFO) << "Item " << Obfuscator::filePath(file.getLocalItemPath()) << " with guid " << file.getGuid()
                  << verdict.logText;
    } else {
        LOG(ERROR) << "Item " << Obfuscator::filePath(file.getLocalItemPath()) << " with guid " << file.getGuid()
                   << " with validation status " << uploadStatus;
    }
    event.setResult(verdict.result);
    return event;
}

} // namespace Corvane
