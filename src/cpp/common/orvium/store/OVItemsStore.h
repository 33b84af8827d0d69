/*
 * Declares the file-record variant of OVStore, which replaces the base's record type, column list,
 * version and query building; reading and writing go through the inherited methods, and the
 * constructor ends with the store either open or in the error status that hasError() reports.
 */
#pragma once

#include "common/orvium/store/OVStore.h"

namespace Corvane {

// The store of file records (OVSyncItemInfo): tables "media_items" and "incoming_media_items".
class OVItemsStore : public OVStore
{
public:
    OVItemsStore(const std::string &tableName, const std::string &databasePath);
    ~OVItemsStore() override = default;

    QueryFilter *createQueryFilter() override;
    unsigned int getStoreVersion() const override;
    std::string getStoreVersionTableName() const override;
    OVStoreEntry *createEntry() const override;
    std::string createSelectAllQuery(const std::vector<std::string> &columns, const std::string &orderColumn,
                                     bool descending, QueryFilter *filter) const override;

protected:
    bool upgrade(unsigned int savedVersion) override;
    std::vector<ColumnDescriptor> initializeColumnsList() const override;
};

} // namespace Corvane
