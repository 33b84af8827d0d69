/*
 * Builds the folder store's where clause by giving the inherited formatter the folder table's
 * parent column.
 */
#include "common/orvium/store/FolderItemsStoreQueryFilter.h"

#include "common/orvium/store/OVFolderItemFields.h"

namespace Corvane {

std::string FolderItemsStoreQueryFilter::formatWhereClause() const
{
    return formatWhereClauseFor(OVFolderItemFields::parent_folder_id_field_name);
}

} // namespace Corvane
