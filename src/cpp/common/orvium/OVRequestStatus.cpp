/*
 * Turns a status into its name for logs by using the value as an index into a table of names. The
 * table has to follow the order of the enumeration in the header, and numbers outside it are
 * printed as numbers.
 */
#include "common/orvium/OVRequestStatus.h"

namespace Corvane {

namespace {
// Position is meaning here: entry 11 is "Expired" because Expired is 11. A name inserted in the
// middle shifts all names after it.
const char *const kNames[] = {
    "Success",
    "AccessDenied",
    "InvalidResponse",
    "InvalidParam",
    "NetworkError",
    "NotSupported",
    "IllicitContent",
    "NotValidatedContent",
    "VirusContent",
    "PaymentRequired",
    "Forbidden",
    "Expired",
    "TAndCNotAccepted",
    "SecurityException",
    "UserIdMissing",
    "SessionAlreadyOpen",
    "InvalidValidationKey",
    "InvalidAuthSchema",
    "UnknownMediaException",
    "MediaIdWithLimit",
    "ErrorRetrievingMediaItem",
    "InvalidContentRange",
    "MediaUnsupported",
    "ConversionFailed",
    "PictureIdUsedWithLimit",
    "UnableToRetrievePicture",
    "QuotaExceeded",
    "LocalSpaceExceeded",
    "InvalidDataTypeOrFormat",
    "MissingRequiredParameter",
    "InvalidLUID",
    "InternalError",
    "OperationCanceled",
    "GenericError",
    "ProxyAuthenticationRequired",
    "NotFound",
    "ServiceUnavailable",
    "ItemInTrash",
    "FolderSaveError",
    "FolderMoveSharedError",
    "FolderDuplicateMagicError",
    "FolderMaxCountReached",
    "FolderMaxNestingDepthReached",
    "FolderUnknownException",
    "FolderAncestorAlreadyShared",
    "FolderDescendantAlreadyShared",
    "FolderRootCannotBeShared",
    "FolderMissingSharePermissions",
    "FolderAllowFolderLinkPermissionsNotAllowed",
    "FolderCannotAllowReadWrite",
    "FolderIsNotASharedFolder",
    "FolderNotSharedWithGuest",
    "FolderAccessDenied",
    "FolderNotFound",
    "ServerInternalError",
    "FolderInsufficientLinkPermissions",
    "FolderInvalidFolderId",
    "MediaOwnerNotFound",
    "MediaAccessDenied",
    "LinkNotFound",
    "DownloadedFolderWasMoved",
    "EmailAlreadyExisting",
};
// Counted from the table itself, 62 at present, so it can't drift from the number of entries.
constexpr int kCount = sizeof(kNames) / sizeof(kNames[0]);
// Stops the build when a status is added without a name or the other way round. It compares counts
// only, so two swapped names would go unnoticed. A status added after EmailAlreadyExisting has to
// take its place here.
static_assert(kCount == EmailAlreadyExisting + 1, "one name per status");
} // namespace

std::ostream &operator<<(std::ostream &stream, OVRequestStatus status)
{
    // Converted to int first: inserting the status itself would call this operator again without
    // end.
    const int value = static_cast<int>(status);
    // The enumeration can hold any 32-bit number, so both bounds are checked before the table is
    // read. 61 prints "EmailAlreadyExisting", 62 prints "OVRequestStatus(62)".
    if (value >= 0 && value < kCount)
        return stream << kNames[value];
    return stream << "OVRequestStatus(" << value << ")";
}

} // namespace Corvane
