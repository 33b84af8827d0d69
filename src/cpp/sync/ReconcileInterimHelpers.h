#pragma once

// INTERIM, TO BE REPLACED: stand-ins for the upload-validation predicates, which are being
// written alongside the reconcile, under the names and signatures the real ones have. Once
// "sync/validation/Validation.h" is in the tree, delete this header and its source, include the
// real header in the reconcile sources and drop the "Interim::" qualifiers there.

namespace Sync {

class ChangeSyncItem;

namespace Interim {
namespace Validation {

// A remote modification of a file that only brings a new upload status.
bool isUploadStatusUpdateOnly(const ChangeSyncItem &change);
// A local modification or deletion of a file whose last upload the server has not checked yet.
bool isFileUnderValidation(const ChangeSyncItem &change);

} // namespace Validation
} // namespace Interim
} // namespace Sync
