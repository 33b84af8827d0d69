#pragma once

#include "common/orvium/store/OVStore.h"

namespace Corvane {

// The store of folder records (OVFolderItemInfo): tables "folder_items" and
// "incoming_folder_items".
class OVFolderItemsStore : public OVStore
{
public:
    OVFolderItemsStore(const std::string &tableName, const std::string &databasePath);
    ~OVFolderItemsStore() override = default;

    QueryFilter *createQueryFilter() override;
    unsigned int getStoreVersion() const override;
    std::string getStoreVersionTableName() const override;
    // A folder record with its six defaults; reading a row overwrites them.
    OVStoreEntry *createEntry() const override;

protected:
    // Version 3 added "link_id"; older tables get it with the default -1.
    bool upgrade(unsigned int savedVersion) override;
    std::vector<ColumnDescriptor> initializeColumnsList() const override;
};

} // namespace Corvane
