/*
 * Defines the store for file records on top of OVStore, supplying the column list, the version and
 * the record type. The constructor opens the database through the base class, then runs
 * initialize() at a point where the overrides here are in effect, and adds its indexes last. A
 * query given no filter is built by ItemsStoreQueryFilter instead of the plain QueryFilter of the
 * base.
 */
#include "common/orvium/store/OVItemsStore.h"

#include "common/orvium/store/ItemsStoreQueryFilter.h"
#include "common/orvium/store/OVItemFields.h"
#include "common/orvium/store/OVSyncItemInfo.h"
#include "common/orvium/store/OVSyncableItemFields.h"

namespace Corvane {

namespace {
const char *const itemsStoreVersionTableName = "items_store_version";
}

OVItemsStore::OVItemsStore(const std::string &tableName, const std::string &databasePath)
    : OVStore(tableName, databasePath)
{
    initialize();
    ensureIndexes({OVSyncableItemFields::guid_field_name, OVSyncableItemFields::local_item_path_field_name});
}

QueryFilter *OVItemsStore::createQueryFilter()
{
    return new ItemsStoreQueryFilter();
}

unsigned int OVItemsStore::getStoreVersion() const
{
    return 5;
}

std::string OVItemsStore::getStoreVersionTableName() const
{
    return itemsStoreVersionTableName;
}

// Makes no schema change; returning true lets initialize() go on and record version 5 for a table
// saved with a lower one.
bool OVItemsStore::upgrade(unsigned int)
{
    return true;
}

OVStoreEntry *OVItemsStore::createEntry() const
{
    return new OVSyncItemInfo();
}

std::string OVItemsStore::createSelectAllQuery(const std::vector<std::string> &columns,
                                               const std::string &orderColumn, bool descending,
                                               QueryFilter *filter) const
{
    if (filter)
        return filter->formatSelectAllStatement(columns, getTableName(), orderColumn, descending);
    return ItemsStoreQueryFilter().formatSelectAllStatement(columns, getTableName(), orderColumn, descending);
}

std::vector<ColumnDescriptor> OVItemsStore::initializeColumnsList() const
{
    using S = OVSyncableItemFields;
    using I = OVItemFields;
    // This order is used when the table is first created; for a table that exists,
    // initializeColumns() follows the table's own order instead. A column found in the table but
    // not listed here puts the store into its error status, so an entry cannot simply be dropped.
    return {
        {S::id_field_name, ColumnInt32, true, true},
        {S::luid_field_name, ColumnText},
        {S::guid_field_name, ColumnText},
        {S::name_field_name, ColumnText},
        {S::size_field_name, ColumnInt64},
        {S::creation_date_field_name, ColumnInt64},
        {S::modification_date_name, ColumnInt64},
        {S::content_type_field_name, ColumnText},
        {S::status_field_name, ColumnInt32},
        {S::server_last_update_field_name, ColumnInt64},
        {I::server_url_field_name, ColumnText},
        {S::parent_guid_field_name, ColumnText},
        {I::remote_item_url_field_name, ColumnText},
        {I::num_upload_failures_field_name, ColumnInt32},
        {S::local_item_path_field_name, ColumnText},
        {I::remote_item_etag, ColumnText},
        {I::local_item_etag, ColumnText},
        {I::validation_status, ColumnInt32},
        {I::parent_folder_id_field_name, ColumnInt32},
        {S::server_modification_date_field_name, ColumnInt64},
        {I::checksum, ColumnText},
    };
}

} // namespace Corvane
