#pragma once

namespace Sync {

class ChangeSyncItem;

// Rules about the server's check of an uploaded file (its upload status).
namespace Validation {

// A remote modification of a file that only brings a new upload status: the content, name and
// folder are the ones the cache knows, so the cache is updated and nothing is downloaded.
bool isUploadStatusUpdateOnly(const ChangeSyncItem &change);

// A local modification or deletion of a file whose last upload the server has not checked yet;
// it waits until the check has ended.
bool isFileUnderValidation(const ChangeSyncItem &change);

} // namespace Validation
} // namespace Sync
