/*
 * Holds the SQL column names that file records use besides the shared ones; OVItemsStore builds
 * its table from them, so a changed string would no longer match the column in tables already on
 * disk.
 */
#pragma once

namespace Corvane {

// Column names of file records beyond the shared ones.
struct OVItemFields
{
    static constexpr const char *server_url_field_name = "url";
    static constexpr const char *remote_item_url_field_name = "remote_item_url";
    static constexpr const char *remote_item_etag = "remote_item_etag";
    static constexpr const char *local_item_etag = "local_item_etag";
    static constexpr const char *validation_status = "validation_status";
    static constexpr const char *parent_folder_id_field_name = "parent_folder_id";
    static constexpr const char *checksum = "checksum";
    static constexpr const char *num_upload_failures_field_name = "num_upload_failures";
};

} // namespace Corvane
