/*
 * Keeps the text of each shared column name in one place, so that a record accessor and a query
 * cannot drift apart in spelling.
 */
#pragma once

namespace Corvane {

// Column names shared by file and folder records; records, stores and filters address fields
// only through these.
struct OVSyncableItemFields
{
    // Renaming a constant affects only code, but changing its text breaks the match with tables
    // that already use the old column name.
    static constexpr const char *id_field_name = "id";
    static constexpr const char *luid_field_name = "luid";
    static constexpr const char *guid_field_name = "guid";
    static constexpr const char *name_field_name = "name";
    static constexpr const char *size_field_name = "size";
    static constexpr const char *creation_date_field_name = "creation_date";
    static constexpr const char *modification_date_name = "modification_date";
    static constexpr const char *content_type_field_name = "content_type";
    static constexpr const char *status_field_name = "status";
    static constexpr const char *local_item_path_field_name = "local_item_path";
    // Set in seconds by the record's accessor, unlike the millisecond date columns around it.
    static constexpr const char *server_last_update_field_name = "server_last_update";
    static constexpr const char *server_modification_date_field_name = "server_modification_date";
    static constexpr const char *parent_guid_field_name = "parent_guid";
};

} // namespace Corvane
