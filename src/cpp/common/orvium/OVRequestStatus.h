/*
 * Defines the result codes that requests, transfers and error mappings share, and the operator
 * that prints them. The numbers run from 0 without gaps, because printing uses them as positions
 * in a table of names. The enumeration is unscoped, so its names are used bare throughout the
 * namespace and must not clash with others there.
 */
#pragma once

#include <cstdint>
#include <ostream>

namespace Corvane {

// The result of every operation of the request manager; value = position, printed by name.
enum OVRequestStatus : int32_t {
    // Being zero, success converts to false, so a status has to be compared with Success and not
    // used as a condition.
    Success = 0,
    AccessDenied = 1,
    // Also the fallback of several code mappings, for server codes they don't list.
    InvalidResponse = 2,
    InvalidParam = 3,
    NetworkError = 4,
    NotSupported = 5,
    IllicitContent = 6,
    NotValidatedContent = 7,
    VirusContent = 8,
    PaymentRequired = 9,
    Forbidden = 10,
    // A download returns this for a missing link and for one refused with 403; both call for a new
    // link.
    Expired = 11,
    TAndCNotAccepted = 12,
    SecurityException = 13,
    UserIdMissing = 14,
    SessionAlreadyOpen = 15,
    InvalidValidationKey = 16,
    InvalidAuthSchema = 17,
    // The upload offset query returns this together with offset -1 when the upload has to start
    // over.
    UnknownMediaException = 18,
    MediaIdWithLimit = 19,
    ErrorRetrievingMediaItem = 20,
    InvalidContentRange = 21,
    MediaUnsupported = 22,
    ConversionFailed = 23,
    PictureIdUsedWithLimit = 24,
    UnableToRetrievePicture = 25,
    QuotaExceeded = 26,
    LocalSpaceExceeded = 27,
    InvalidDataTypeOrFormat = 28,
    MissingRequiredParameter = 29,
    InvalidLUID = 30,
    InternalError = 31,
    OperationCanceled = 32,
    GenericError = 33,
    ProxyAuthenticationRequired = 34,
    NotFound = 35,
    ServiceUnavailable = 36,
    ItemInTrash = 37,
    FolderSaveError = 38,
    FolderMoveSharedError = 39,
    FolderDuplicateMagicError = 40,
    FolderMaxCountReached = 41,
    FolderMaxNestingDepthReached = 42,
    FolderUnknownException = 43,
    FolderAncestorAlreadyShared = 44,
    FolderDescendantAlreadyShared = 45,
    FolderRootCannotBeShared = 46,
    FolderMissingSharePermissions = 47,
    FolderAllowFolderLinkPermissionsNotAllowed = 48,
    FolderCannotAllowReadWrite = 49,
    FolderIsNotASharedFolder = 50,
    FolderNotSharedWithGuest = 51,
    FolderAccessDenied = 52,
    FolderNotFound = 53,
    // Stands among the folder results but comes from an HTTP server error on any request.
    ServerInternalError = 54,
    FolderInsufficientLinkPermissions = 55,
    FolderInvalidFolderId = 56,
    MediaOwnerNotFound = 57,
    MediaAccessDenied = 58,
    LinkNotFound = 59,
    DownloadedFolderWasMoved = 60,
    // The check beside the table of names uses this as the last value; a new status goes after it,
    // and that check has to move along.
    EmailAlreadyExisting = 61,
};

// Writes the status name; a value outside the enumeration is written as "OVRequestStatus(" + number + ")".
std::ostream &operator<<(std::ostream &stream, OVRequestStatus status);

} // namespace Corvane
