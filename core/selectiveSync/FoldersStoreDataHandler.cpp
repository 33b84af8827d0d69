/*
 * Translates between the status kept in each folder record and the three states selective sync
 * shows. Reading lists the folders whose status maps to one of those states; writing looks each
 * folder up by its local path and stores a new status for it. Both directions take the same mutex,
 * so a listing and an update through one handler do not interleave. A null store makes either call
 * fail with a logged error.
 */
#include "core/selectiveSync/FoldersStoreDataHandler.h"

#include "common/orvium/store/OVFolderItemFields.h"
#include "common/orvium/store/OVFolderItemInfo.h"
#include "common/orvium/store/OVStoreInterface.h"
#include "common/orvium/store/OVSyncableItemFields.h"
#include "common/utils/Obfuscator.h"

#include <easylogging++.h>

#include <memory>
#include <string>

namespace {

using S = Corvane::OVSyncableItemFields;
using F = Corvane::OVFolderItemFields;

using Corvane::ItemDisabled;
using Corvane::ItemDisabledPending;
using Corvane::ItemInSync;
using Corvane::ItemInvalidName;
using Corvane::ItemToDownload;

// A folder still waiting for its download already counts as chosen, so it shows as enabled.
bool isEnabledStatus(int32_t status) { return status == ItemInSync || status == ItemToDownload; }
bool isDisabledStatus(int32_t status) { return status == ItemDisabled || status == ItemDisabledPending; }

} // namespace

FoldersStoreDataHandler::FoldersStoreDataHandler(Corvane::OVStoreInterface *store)
    : m_store(store)
{
}

FoldersStoreDataHandler::~FoldersStoreDataHandler() = default;

bool FoldersStoreDataHandler::getItems(std::vector<SelectiveSyncItemInfo> &items, bool includeRoot)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_store) {
        LOG(ERROR) << "getItems" << ": folders item source is unset";
        return false;
    }
    std::vector<std::string> columns = {S::status_field_name, S::name_field_name, F::type_field_name,
                                        S::local_item_path_field_name};
    Corvane::CacheItemsList records;
    if (!m_store->getAllEntries(columns, std::string(), false, nullptr, records)) {
        LOG(ERROR) << "getItems" << ": error querying folders local cache store";
        return false;
    }
    for (Corvane::OVStoreEntry *entry : records) {
        const auto *folder = dynamic_cast<const Corvane::OVFolderItemInfo *>(entry);
        // An unreadable record is skipped and the listing still succeeds; only a missing store or
        // a failed query returns false.
        if (!folder) {
            LOG(ERROR) << "getItems" << ": error reading folder item infor from local cache";
            continue;
        }
        if (folder->isMagic() && !includeRoot)
            continue;
        const int32_t status = folder->getStatus();
        const std::string path = folder->getLocalItemPath();
        // Starts as Enabled; the branches below change that for disabled and invalid folders.
        SelectiveSyncItemInfo item{path, folder->getName(), SelectiveSyncItemInfo::Enabled};
        const char *list = nullptr;
        if (isEnabledStatus(status)) {
            list = " to enabled items list";
        } else if (isDisabledStatus(status)) {
            item.status = SelectiveSyncItemInfo::Disabled;
            list = " to disabled items list";
        } else if (status == ItemInvalidName) {
            item.status = SelectiveSyncItemInfo::Invalid;
            list = " to invalid items list";
        } else {
            // A status outside the three groups, such as ItemExcluded, has no state to show, so
            // the folder is left off the list.
            LOG(WARNING) << "Filtering out " << Obfuscator::filePath(path)
                         << " from selective sync items list (status: " << status << ")";
            continue;
        }
        items.push_back(item);
        LOG(INFO) << "Adding " << Obfuscator::filePath(path) << list;
    }
    return true;
}

bool FoldersStoreDataHandler::updateItems(const std::vector<SelectiveSyncItemInfo> &items, bool force)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_store) {
        LOG(ERROR) << "updateItems" << ": folders item source is unset";
        return false;
    }
    // Keeps the looked-up entries alive until the store has written them, since the list below
    // holds bare pointers. Entries skipped in the loop are freed at the end of their own pass.
    std::vector<std::unique_ptr<Corvane::OVStoreEntry>> owned;
    std::vector<Corvane::OVStoreEntry *> changed;
    for (const SelectiveSyncItemInfo &item : items) {
        std::unique_ptr<Corvane::OVStoreEntry> entry(m_store->getEntry(S::local_item_path_field_name, item.path));
        auto *folder = dynamic_cast<Corvane::OVFolderItemInfo *>(entry.get());
        if (!folder) {
            LOG(ERROR) << "updateItems" << ": can't find folder item " << Obfuscator::filePath(item.path) << " in cache";
            continue;
        }
        const int32_t current = folder->getStatus();
        int32_t next = current;
        // Forcing ignores the current status: an ItemInSync folder asked to be Enabled goes back
        // to ItemToDownload, and a folder with an invalid name can be set as well. An item marked
        // Invalid carries no choice to write and is skipped.
        if (force) {
            if (item.status == SelectiveSyncItemInfo::Enabled)
                next = ItemToDownload;
            else if (item.status == SelectiveSyncItemInfo::Disabled)
                next = ItemDisabled;
            else
                continue;
        } else if (isEnabledStatus(current)) {
            // Only a real switch is written. Without this, enabling a folder already in sync would
            // reset it to ItemToDownload.
            if (item.status != SelectiveSyncItemInfo::Disabled)
                continue;
            next = ItemDisabled;
        } else if (isDisabledStatus(current)) {
            // A folder in ItemDisabledPending that is asked to be Disabled keeps its pending
            // status here; only force turns it into ItemDisabled.
            if (item.status != SelectiveSyncItemInfo::Enabled)
                continue;
            next = ItemToDownload;
        } else {
            LOG(WARNING) << "updateItems" << ": discarding folder item with status " << current;
            continue;
        }
        folder->setStatus(Corvane::EItemInfoStatus(next));
        // The pointer is taken before the entry is moved into owned, as it would be null
        // afterwards.
        changed.push_back(entry.get());
        owned.push_back(std::move(entry));
    }
    // All changes go to the store in one call, and none is made when no folder changed. Items not
    // found or discarded above do not make the result false.
    if (!changed.empty() && !m_store->updateEntries(changed)) {
        LOG(ERROR) << "updateItems" << ": error update folder item in store";
        return false;
    }
    return true;
}
