#include "sync/propagation/ParallelPropagation.h"

#include "common/spdm/AbstractSyncConfig.h"
#include "common/utils/Obfuscator.h"
#include "sync/ChangeSyncItem.h"
#include "sync/SyncUtils.h"
#include "sync/propagation/DownloadBatch.h"
#include "sync/propagation/DownloadFileAction.h"
#include "sync/propagation/PropagateActionFactoryInterface.h"
#include "sync/propagation/UploadBatch.h"
#include "sync/propagation/UploadFileAction.h"

#include <easylogging++.h>

#include <algorithm>

namespace Sync {

struct ParallelPropagation::Words
{
    const char *loop;
    const char *verb;
};

ParallelPropagation::ParallelPropagation(const PropagateActionFactoryInterface &factory, EventSender &events,
                                         const Corvane::AbstractSyncConfig &config)
    : m_factory(factory)
    , m_events(events)
    , m_config(config)
{
}

Corvane::OVRequestStatus ParallelPropagation::uploadFiles(std::vector<ChangeSyncItem *> changes,
                                                          std::vector<ErrorItem> &errors) const
{
    changes.erase(std::remove(changes.begin(), changes.end(), nullptr), changes.end());
    sortBySize(changes);
    return transferFiles(changes, errors, {"upload", "uploading"});
}

Corvane::OVRequestStatus ParallelPropagation::downloadFiles(std::vector<ChangeSyncItem *> changes,
                                                            std::vector<ErrorItem> &errors) const
{
    changes.erase(std::remove(changes.begin(), changes.end(), nullptr), changes.end());
    sortBySize(changes);
    // A file the server renamed leaves its old path before anything else arrives there: met
    // still in place, a new file at that path would be put under a conflict name here while the
    // server keeps the name, and the refresh would end with the sides different.
    std::stable_partition(changes.begin(), changes.end(), [](const ChangeSyncItem *change) {
        const CacheSyncItem *cached = change->getCacheItem();
        return change->getChangeDesc() == ChangeDescription{Modified, Remote} && cached
               && cached->getPath() != change->getPath();
    });
    return transferFiles(changes, errors, {"download", "downloading"});
}

void ParallelPropagation::sortBySize(std::vector<ChangeSyncItem *> &changes)
{
    // Small files first, so that many finish before a large one takes the line.
    std::stable_sort(changes.begin(), changes.end(),
                     [](const ChangeSyncItem *a, const ChangeSyncItem *b) { return a->getSize() < b->getSize(); });
}

Corvane::OVRequestStatus ParallelPropagation::transferFiles(std::vector<ChangeSyncItem *> &changes,
                                                            std::vector<ErrorItem> &errors, const Words &words) const
{
    // Downloads share one batch; whatever way the loop ends, what it holds is placed and recorded.
    std::unique_ptr<DownloadBatch> batch;
    // Uploads the server confirmed are recorded in sync together, whatever way the loop ends.
    std::unique_ptr<UploadBatch> uploads;
    for (const ChangeSyncItem *change : changes) {
        if (m_config.isToAbort()) {
            LOG(INFO) << "Terminating " << words.loop << " loop on user cancellation request";
            return Corvane::OVRequestStatus::Success;
        }
        const std::unique_ptr<PropagateAction> action = m_factory.getPropagateAction(*change);
        if (!action)
            continue;
        if (auto *download = dynamic_cast<DownloadFileAction *>(action.get())) {
            if (!batch)
                batch = download->newBatch();
            download->setBatch(batch.get());
        } else if (auto *upload = dynamic_cast<UploadFileAction *>(action.get())) {
            if (!uploads)
                uploads = std::make_unique<UploadBatch>(upload->store());
            uploads->beforeTransfer(change->getSize());
            upload->setBatch(uploads.get());
        }
        Corvane::OVRequestStatus status = action->propagate(*change);
        if (status == Corvane::OVRequestStatus::Success)
            continue;
        errors.push_back({change->getGuid(), change->getPath(), status});
        if (SyncUtils::isEndSyncError(status, m_config)) {
            LOG(ERROR) << "Fatal error (code " << status << ") " << words.verb << " item " << change->getGuid() << ", "
                       << Obfuscator::filePath(change->getPath()) << ": stopping " << words.loop;
            return status;
        }
        LOG(ERROR) << "Error (code " << status << ") " << words.verb << " item " << change->getGuid() << ", "
                   << Obfuscator::filePath(change->getPath()) << ": continue";
    }
    // A file received but not put in place is not synchronised: it comes again next refresh.
    if (batch) {
        batch->finish();
        for (const std::string &path : batch->takeFailures())
            errors.push_back({std::string(), path, Corvane::OVRequestStatus::GenericError});
    }
    return Corvane::OVRequestStatus::Success;
}

} // namespace Sync
