/*
 * Defines the store for folder records on top of OVStore: its table layout, its version number and
 * the record type a row is read into. The constructor runs initialize() and then ensureIndexes(),
 * in that order, because indexes are created only on an open store whose columns are known.
 * OVStore calls back into the overrides here to create the table, compare versions and upgrade.
 */
#include "common/orvium/store/OVFolderItemsStore.h"

#include "common/orvium/store/FolderItemsStoreQueryFilter.h"
#include "common/orvium/store/OVFolderItemFields.h"
#include "common/orvium/store/OVFolderItemInfo.h"
#include "common/orvium/store/OVSyncableItemFields.h"

namespace Corvane {

namespace {
// OVItemsStore uses another table name, so the two keep separate versions even within one database
// file.
const char *const storeVersionTableName = "store_version";
}

OVFolderItemsStore::OVFolderItemsStore(const std::string &tableName, const std::string &databasePath)
    : OVStore(tableName, databasePath)
{
    // Called here and not in the OVStore constructor, since virtual calls made there would not
    // reach the overrides of this class.
    initialize();
    ensureIndexes({OVSyncableItemFields::guid_field_name, OVSyncableItemFields::local_item_path_field_name,
                   OVSyncableItemFields::parent_guid_field_name});
}

QueryFilter *OVFolderItemsStore::createQueryFilter()
{
    return new FolderItemsStoreQueryFilter();
}

unsigned int OVFolderItemsStore::getStoreVersion() const
{
    return 3;
}

std::string OVFolderItemsStore::getStoreVersionTableName() const
{
    return storeVersionTableName;
}

bool OVFolderItemsStore::upgrade(unsigned int savedVersion)
{
    // SQLite gives a type name containing INT integer affinity, so the INTEGER64 used here behaves
    // like the INTEGER of a newly created table.
    if (savedVersion <= 2)
        return addColumnIfMissing(OVFolderItemFields::link_id, "INTEGER64", "-1");
    return true;
}

OVStoreEntry *OVFolderItemsStore::createEntry() const
{
    return new OVFolderItemInfo();
}

std::vector<ColumnDescriptor> OVFolderItemsStore::initializeColumnsList() const
{
    using S = OVSyncableItemFields;
    using F = OVFolderItemFields;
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
        {S::parent_guid_field_name, ColumnText},
        {F::type_field_name, ColumnInt32},
        {F::parent_folder_id_field_name, ColumnInt32},
        {S::local_item_path_field_name, ColumnText},
        {F::device_name_field_name, ColumnText},
        {F::share_type_field_name, ColumnInt32},
        {F::access_field_name, ColumnInt32},
        {F::shareallowed_field_name, ColumnInt32},
        {F::linkallowed_id_field_name, ColumnInt32},
        {F::company_field_name, ColumnInt32},
        {F::link_id, ColumnInt64},
    };
}

} // namespace Corvane
