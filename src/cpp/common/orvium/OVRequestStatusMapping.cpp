/*
 * Translates the results of other layers into OVRequestStatus: HTTP statuses, server error codes
 * and parser results. Server codes are looked up in small tables, one set for each kind of
 * request, because the same code can mean different things: FOL-1004 is FolderSaveError when
 * saving a folder and FolderInvalidFolderId for the trash. Lists with a shared beginning are
 * searched head first, then tail. One function goes the other way and turns a login result into an
 * HTTP status. Nothing here keeps state.
 */
#include "common/orvium/OVRequestStatusMapping.h"

#include "common/orvium/codec/ESMPStatus.h"
#include "sapi/base/ErrorResponse.h"

#include <utility>

namespace Corvane {

namespace {

// One line of a lookup table; the code is a plain literal, so the tables need no construction at
// start.
struct CodeRow
{
    const char *code;
    OVRequestStatus status;
};

// The start of every list that builds on the common one.
const CodeRow kCommonHead[] = {
    {"SEC-1000", SecurityException},      {"SEC-1001", UserIdMissing},
    {"SEC-1002", SessionAlreadyOpen},     {"SEC-1004", InvalidAuthSchema},
    {"PIC-1003", PictureIdUsedWithLimit}, {"PIC-1005", UnableToRetrievePicture},
    {"COM-1008", InvalidDataTypeOrFormat}, {"COM-1005", NotSupported},
};

// SEC-1003 isn't in the common head, so each list that wants it names it in its tail.
const CodeRow kItemFetchTail[] = {
    {"MED-1016", IllicitContent},
    {"MED-1017", NotValidatedContent},
    {"MED-1021", VirusContent},
    {"SEC-1003", InvalidValidationKey},
};

const CodeRow kTrashTail[] = {
    {"FOL-1004", FolderInvalidFolderId},   {"MED-1033", MediaOwnerNotFound},
    {"MED-1000", UnknownMediaException},   {"MED-1006", InvalidContentRange},
    {"COM-1011", MissingRequiredParameter}, {"COM-1014", InvalidLUID},
    {"MED-1007", QuotaExceeded},           {"MED-1005", ErrorRetrievingMediaItem},
    {"MED-1034", MediaAccessDenied},       {"SEC-1003", InvalidValidationKey},
    {"MED-1022", ItemInTrash},
};

// Complete in itself and not joined with the common head: a session code such as SEC-1002 becomes
// GenericError for a folder save.
const CodeRow kFolderSave[] = {
    {"FOL-1000", FolderSaveError},         {"FOL-1002", FolderSaveError},
    {"FOL-1003", FolderSaveError},         {"FOL-1004", FolderSaveError},
    {"FOL-1010", FolderSaveError},         {"FOL-1023", FolderMoveSharedError},
    {"FOL-1024", FolderMoveSharedError},   {"FOL-1025", FolderMoveSharedError},
    {"FOL-1009", FolderDuplicateMagicError}, {"FOL-1035", FolderMaxCountReached},
    {"FOL-1015", FolderMaxNestingDepthReached},
};

// Also used without the common head, so SEC and PIC codes fall to the default here.
const CodeRow kValidationStatus[] = {
    {"MED-1000", UnknownMediaException},
    {"COM-1011", MissingRequiredParameter},
    {"MED-1029", FolderAccessDenied},
    {"MED-1030", FolderNotFound},
};

// The start of both upload lists.
const CodeRow kUploadHead[] = {
    {"SEC-1000", SecurityException},       {"SEC-1001", UserIdMissing},
    {"SEC-1002", SessionAlreadyOpen},      {"SEC-1004", InvalidAuthSchema},
    {"MED-1000", UnknownMediaException},   {"MED-1006", InvalidContentRange},
    {"COM-1011", MissingRequiredParameter}, {"COM-1014", InvalidLUID},
    {"MED-1007", QuotaExceeded},           {"COM-1005", NotSupported},
};

// The two upload tails differ on purpose of the request: COM-1008 and MED-1017 are known only for
// metadata and give InvalidResponse for content.
const CodeRow kUploadMetaDataTail[] = {
    {"COM-1008", InvalidDataTypeOrFormat}, {"MED-1005", ErrorRetrievingMediaItem},
    {"MED-1029", FolderAccessDenied},      {"SEC-1003", InvalidValidationKey},
    {"MED-1017", NotValidatedContent},
};

// MED-1050 and MED-1051 are known only here, for content.
const CodeRow kUploadDataTail[] = {
    {"MED-1005", ErrorRetrievingMediaItem}, {"MED-1029", FolderAccessDenied},
    {"SEC-1003", InvalidValidationKey},     {"MED-1050", MediaUnsupported},
    {"MED-1051", ConversionFailed},
};

// Searches one table from the top and writes status only on a match, so a head and a tail can be
// tried in turn with the same variable. N is deduced from the array, which keeps the loop in step
// with the table's length.
template<size_t N>
bool find(const CodeRow (&rows)[N], const std::string &code, OVRequestStatus &status)
{
    for (const CodeRow &row : rows) {
        // The left side is a std::string, so this compares the text and not the addresses.
        if (code == row.code) {
            status = row.status;
            return true;
        }
    }
    return false;
}

} // namespace

// Takes a plain int, so numbers outside the known statuses can arrive; they end in GenericError.
// The body is read for HttpMethodNotAllowed only.
OVRequestStatus OVRequestStatusMapping::fromTransportStatus(int transportStatus, const std::string &body)
{
    switch (transportStatus) {
    case HttpOk:
        return Success;
    case HttpCanceled:
        return OperationCanceled;
    case HttpRequestError:
        return InternalError;
    case HttpInvalidParam:
        return InvalidParam;
    // A lost connection, a local timeout and a gateway's timeout are all one case for the caller.
    case HttpNetworkError:
    case HttpTimeout:
    case HttpGatewayTimeout:
        return NetworkError;
    case HttpUnauthorized:
        return AccessDenied;
    case HttpServerError:
        return ServerInternalError;
    // Callers that expect these two, such as the content upload and the offset query, handle them
    // before asking here.
    case HttpPartialContent:
    case HttpResumeIncomplete:
    case HttpBadRequest:
        return GenericError;
    case HttpForbidden:
        return Forbidden;
    case HttpPaymentRequired:
        return PaymentRequired;
    case HttpServiceUnavailable:
        return ServiceUnavailable;
    case HttpNotFound:
        return NotFound;
    case HttpNotImplemented:
        return NotSupported;
    case HttpProxyAuthRequired:
        return ProxyAuthenticationRequired;
    case HttpMethodNotAllowed: {
        // The server uses this status for terms not yet accepted as well, and only the code in the
        // body tells the two apart. A body that can't be parsed gives GenericError.
        Sapi::ErrorResponse error;
        if (error.fromJson(body) && error.getErrorCode() == "PRO-1137")
            return TAndCNotAccepted;
        return GenericError;
    }
    default:
        return GenericError;
    }
}

OVRequestStatus OVRequestStatusMapping::fromCommonServerError(const std::string &code)
{
    OVRequestStatus status = InvalidResponse;
    if (find(kCommonHead, code, status))
        return status;
    // Added by hand because the common head leaves this code out. The lists with their own tail
    // bring it along themselves.
    if (code == "SEC-1003")
        return InvalidValidationKey;
    return InvalidResponse;
}

OVRequestStatus OVRequestStatusMapping::fromItemFetchError(const std::string &code)
{
    OVRequestStatus status = InvalidResponse;
    // The second search runs only when the first finds nothing, so a code present in both would
    // take its status from the head.
    if (find(kCommonHead, code, status) || find(kItemFetchTail, code, status))
        return status;
    return InvalidResponse;
}

OVRequestStatus OVRequestStatusMapping::fromFolderSaveError(const std::string &code)
{
    // Unlisted codes give GenericError here and for the validation status, but InvalidResponse in
    // the other code mappings.
    OVRequestStatus status = GenericError;
    if (find(kFolderSave, code, status))
        return status;
    return GenericError;
}

OVRequestStatus OVRequestStatusMapping::fromTrashError(const std::string &code)
{
    OVRequestStatus status = InvalidResponse;
    if (find(kCommonHead, code, status) || find(kTrashTail, code, status))
        return status;
    return InvalidResponse;
}

OVRequestStatus OVRequestStatusMapping::fromValidationStatusError(const std::string &code)
{
    OVRequestStatus status = GenericError;
    if (find(kValidationStatus, code, status))
        return status;
    return GenericError;
}

OVRequestStatus OVRequestStatusMapping::fromUploadMetaDataError(const std::string &code)
{
    OVRequestStatus status = InvalidResponse;
    // Uses the upload head, not the common one, so the PIC codes aren't known to uploads.
    if (find(kUploadHead, code, status) || find(kUploadMetaDataTail, code, status))
        return status;
    return InvalidResponse;
}

OVRequestStatus OVRequestStatusMapping::fromUploadDataError(const std::string &code)
{
    OVRequestStatus status = InvalidResponse;
    if (find(kUploadHead, code, status) || find(kUploadDataTail, code, status))
        return status;
    return InvalidResponse;
}

// Gives the original request an HTTP status when the login made on its behalf has ended. The way
// back loses detail: Forbidden becomes HttpUnauthorized, which fromTransportStatus would read as
// AccessDenied.
HttpRequestStatus OVRequestStatusMapping::transportStatusForFailedRelogin(OVRequestStatus loginStatus)
{
    switch (loginStatus) {
    case Success:
        return HttpOk;
    case AccessDenied:
    case Forbidden:
        return HttpUnauthorized;
    case NetworkError:
        return HttpNetworkError;
    case PaymentRequired:
        return HttpPaymentRequired;
    case ServiceUnavailable:
        return HttpServiceUnavailable;
    // The relogin's own request was aborted (a logout, the quit, a cancel): so is the request.
    case OperationCanceled:
        return HttpCanceled;
    // Other login results, for example SecurityException, count as a server error.
    default:
        return HttpServerError;
    }
}

OVRequestStatus OVRequestStatusMapping::fromParseStatus(int parseStatus)
{
    // Only a missing field is told apart. An answer that failed without a parser error,
    // ESMP_NO_ERROR, is still InvalidResponse and never Success.
    return parseStatus == ESMP_MISSING_FIELD ? NotSupported : InvalidResponse;
}

} // namespace Corvane
