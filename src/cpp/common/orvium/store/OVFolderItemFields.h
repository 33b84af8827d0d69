/*
 * Holds the SQL column names that folder records use besides the shared ones; OVFolderItemsStore
 * declares them as table columns and OVFolderItemInfo keeps its fields under them, so each string
 * must match the tables already on disk.
 */
#pragma once

namespace Corvane {

// Column names of folder records beyond the shared ones.
struct OVFolderItemFields
{
    static constexpr const char *type_field_name = "type";
    static constexpr const char *parent_folder_id_field_name = "parent_id";
    static constexpr const char *device_name_field_name = "device_name";
    static constexpr const char *access_field_name = "access";
    static constexpr const char *shareallowed_field_name = "share_allowed";
    static constexpr const char *linkallowed_id_field_name = "link_allowed";
    static constexpr const char *share_type_field_name = "share_type";
    static constexpr const char *company_field_name = "company";
    static constexpr const char *link_id = "link_id";
};

} // namespace Corvane
