#pragma once

#include "common/client/OVSyncSourceInfo.h"
#include "common/orvium/OVRequestStatus.h"
#include "common/orvium/store/FolderShareInfo.h"
#include "common/orvium/store/ItemsList.h"
#include "common/orvium/store/OVSyncableItem.h"
#include "sync/SyncItem.h"
#include "sync/SyncItemLists.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <functional>
#include <string>
#include <vector>

namespace Corvane {
class AbstractSyncConfig;
class FileSystemStoreInterface;
class OVFolderItemInfo;
} // namespace Corvane

namespace Sync {

// Stateless helpers shared by reconcile, propagation and the engine's file-system sync.
class SyncUtils
{
public:
    // The share settings of a folder record, read through its accessors only.
    static FolderShareInfo getFolderShareInfo(const Corvane::OVFolderItemInfo &folder);

    // The shared folders of a refresh: the server's view of a folder wins over the local
    // changes', which win over the cache's. A record without a share type counts as shared.
    static std::vector<FolderShareInfo> getSharedFoldersInfo(const ChangeItemList &localChanges,
                                                             const ChangeItemList &remoteChanges,
                                                             const CacheItemList &cache);

    // The guids of the folders selective sync leaves out: new folders that are not selected
    // (only when a selection exists), folders disabled in the cache, and every folder below one
    // of those.
    static std::vector<std::string> getSelectiveSyncFoldersGuid(const ChangeItemList &changes,
                                                                const CacheItemList &cache,
                                                                const std::vector<std::string> &selectedFolders);

    // The first source whose extension rule takes the name's lower-case extension (the text from
    // the last "." on); the default record for an empty name or when none does.
    static Corvane::OVSyncSourceInfo getSourceInfoForItem(const std::string &itemName,
                                                          const std::vector<Corvane::OVSyncSourceInfo> &sources);

    // Whether the status ends the refresh: no access, no network, no service, or a cancel. While
    // the abort flag is set every status ends it, rewritten to OperationCanceled.
    static bool isEndSyncError(Corvane::OVRequestStatus &status, const Corvane::AbstractSyncConfig &config);
    static bool isEndSyncError(Corvane::OVRequestStatus &status, bool abortRequested);

    // Whether a local file's MD5 and a server file's ETag name one content: an ETag that is the
    // MD5 of the local content proves it; any other tag, or an empty side, proves nothing and
    // answers false.
    static bool isSameContent(const std::string &localChecksum, const std::string &serverETag);

    // Of two server items at one path, whether the first came there before the second: by the
    // server's time of their last update, then by guid (a shorter decimal id is an older one), so
    // that every device picks the same one to keep the path.
    static bool arrivedBefore(int64_t firstLastUpdate, const std::string &firstGuid, int64_t secondLastUpdate,
                              const std::string &secondGuid);
    static bool arrivedBefore(const Corvane::OVSyncableItem &first, const Corvane::OVSyncableItem &second);

    // The name with the conflict time prefix of the time before its extension, in the folder
    // of the path, numbered while something is in the way; its stem is shortened so that the
    // name fits the folder's file system and the path the system's limit. Empty for a name that
    // is no safe path component, and when no such name can be made.
    // `taken` answers for names held elsewhere than on the disk (the cache's records of the
    // server's items): a name given here must be free there too, or two devices could settle on
    // different names for one item, and two records would name one path.
    using NameTaken = std::function<bool(const std::string &path)>;
    static std::string generateNameForConflictItem(const std::string &name, const std::string &path, int64_t time,
                                                   const NameTaken &taken = {});
    // The change's path, or a conflict name beside it when something is in the way. Touches
    // nothing on disk.
    static std::string checkAndGetItemDestinationPath(const ChangeSyncItem &change, const NameTaken &taken = {});
    // Names the cache holds a record at.
    static NameTaken takenInCache(const Corvane::FileSystemStoreInterface &store);
    // Where the conflict copy of the change's local item goes, stamped with its modification
    // time; empty without a local item.
    static std::string generateNameForConflictItem(const ChangeSyncItem &change, const NameTaken &taken = {});

    // Store records into items of the given type. The conversion takes the records over: each
    // one that is a TFrom goes into a new TTo; any other (or a null pointer) is destroyed with
    // the error line "Store item has invalid type".
    template<class TList, class TFrom, class TTo>
    static TList convertItemList(Corvane::CacheItemsList &&records, ItemType type)
    {
        records.setNotOwned(true);
        TList result;
        for (Corvane::OVStoreEntry *record : records.items()) {
            if (auto *typed = dynamic_cast<TFrom *>(record)) {
                result.addItem(std::make_unique<TTo>(type, std::unique_ptr<Corvane::OVSyncableItem>(typed)));
            } else {
                delete record;
                logInvalidStoreItem();
            }
        }
        return result;
    }

private:
    static void logInvalidStoreItem();
    static std::string buildConflictItemPath(const std::string &name, const std::string &parentPath,
                                             const std::string &prefix, std::size_t maxBytes);
};

} // namespace Sync
