#pragma once

#include "common/orvium/store/ItemsList.h"
#include "common/orvium/store/OVSyncSourceInfo.h"
#include "common/orvium/store/OVSyncableItem.h"
#include "sync/FolderShareInfo.h"
#include "sync/SyncItem.h"

#include <memory>
#include <string>
#include <vector>

namespace Corvane {
class OVFolderItemInfo;
}

namespace Sync {

// Stateless helpers shared by reconcile, propagation and the engine's file-system sync.
class SyncUtils
{
public:
    // The share settings of a folder record, read through its accessors only.
    static FolderShareInfo getFolderShareInfo(const Corvane::OVFolderItemInfo &folder);

    // The first source whose extension rule takes the name's lower-case extension (the text from
    // the last "." on); the default record for an empty name or when none does.
    static Corvane::OVSyncSourceInfo getSourceInfoForItem(const std::string &itemName,
                                                          const std::vector<Corvane::OVSyncSourceInfo> &sources);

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
};

} // namespace Sync
