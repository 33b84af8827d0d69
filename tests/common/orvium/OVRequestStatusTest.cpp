/*
 * Pins down, as GoogleTest cases, how request statuses are printed and how transport results,
 * server error codes, login outcomes and parse results turn into one another. Nearly every test is
 * a table walked by a loop that streams the failing input, so a broken row can be identified from
 * the test output. The same server code may give different statuses depending on the operation, so
 * each mapping function has its own table. The last test covers the parser for JSON error
 * documents, the same shape of body that decides the outcome for transport status 18. The tests
 * share no state and can run in any order.
 */
#include "common/orvium/OVRequestStatus.h"
#include "common/orvium/OVRequestStatusMapping.h"
#include "sapi/base/ErrorResponse.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace Corvane;

namespace {
// Goes through the stream operator for the enum, so the tests check the text a log line would
// carry. Taking an int lets callers pass numbers that have no enumerator, such as 62 or -1.
std::string printed(int value)
{
    std::ostringstream stream;
    stream << static_cast<OVRequestStatus>(value);
    return stream.str();
}

// One table row: a server error code and the status it must map to. The pointer refers to a string
// literal, so rows need no ownership handling.
struct CodeCase
{
    const char *code;
    OVRequestStatus expected;
};
} // namespace

// Statuses are logged and compared by these names; the number is the position.
TEST(OVRequestStatus, PrintedByName)
{
    // The index in this array is the numeric value of the status, so order matters: inserting a
    // name in the middle shifts all later ones. A new status at the end needs the array size, the
    // loop bound and the out-of-range check for 62 raised together.
    const char *const names[62] = {
        "Success", "AccessDenied", "InvalidResponse", "InvalidParam", "NetworkError", "NotSupported",
        "IllicitContent", "NotValidatedContent", "VirusContent", "PaymentRequired", "Forbidden", "Expired",
        "TAndCNotAccepted", "SecurityException", "UserIdMissing", "SessionAlreadyOpen", "InvalidValidationKey",
        "InvalidAuthSchema", "UnknownMediaException", "MediaIdWithLimit", "ErrorRetrievingMediaItem",
        "InvalidContentRange", "MediaUnsupported", "ConversionFailed", "PictureIdUsedWithLimit",
        "UnableToRetrievePicture", "QuotaExceeded", "LocalSpaceExceeded", "InvalidDataTypeOrFormat",
        "MissingRequiredParameter", "InvalidLUID", "InternalError", "OperationCanceled", "GenericError",
        "ProxyAuthenticationRequired", "NotFound", "ServiceUnavailable", "ItemInTrash", "FolderSaveError",
        "FolderMoveSharedError", "FolderDuplicateMagicError", "FolderMaxCountReached",
        "FolderMaxNestingDepthReached", "FolderUnknownException", "FolderAncestorAlreadyShared",
        "FolderDescendantAlreadyShared", "FolderRootCannotBeShared", "FolderMissingSharePermissions",
        "FolderAllowFolderLinkPermissionsNotAllowed", "FolderCannotAllowReadWrite", "FolderIsNotASharedFolder",
        "FolderNotSharedWithGuest", "FolderAccessDenied", "FolderNotFound", "ServerInternalError",
        "FolderInsufficientLinkPermissions", "FolderInvalidFolderId", "MediaOwnerNotFound", "MediaAccessDenied",
        "LinkNotFound", "DownloadedFolderWasMoved", "EmailAlreadyExisting"};
    for (int value = 0; value < 62; ++value)
        EXPECT_EQ(printed(value), names[value]) << value;
    // Spelled-out anchors for two positions, independent of the table: if the enum and the array
    // were shifted in the same way, the loop would still pass but these would not.
    EXPECT_EQ(printed(34), "ProxyAuthenticationRequired");
    EXPECT_EQ(printed(61), "EmailAlreadyExisting");
    // Never produced, but must not read past the table.
    EXPECT_EQ(printed(62), "OVRequestStatus(62)");
    // A negative value must take the same fallback as one past the end, so an upper bound check
    // alone is not enough.
    EXPECT_EQ(printed(-1), "OVRequestStatus(-1)");
}

TEST(OVRequestStatusMapping, TransportStatuses)
{
    // Indexed by transport status. Several inputs share a result, for example 4, 5 and 16 all give
    // NetworkError, so the mapping cannot be reversed. The body is empty here, which is why 18
    // gives GenericError.
    const OVRequestStatus expected[19] = {
        Success,      OperationCanceled, InternalError,       InvalidParam, NetworkError,
        NetworkError, AccessDenied,      ServerInternalError, GenericError, GenericError,
        Forbidden,    PaymentRequired,   ServiceUnavailable,  NotFound,     NotSupported,
        ProxyAuthenticationRequired,     NetworkError,        GenericError, GenericError};
    for (int status = 0; status < 19; ++status)
        EXPECT_EQ(OVRequestStatusMapping::fromTransportStatus(status, ""), expected[status]) << status;
    // Numbers just outside the table on either side fall back to GenericError instead of failing.
    EXPECT_EQ(OVRequestStatusMapping::fromTransportStatus(19, ""), GenericError);
    EXPECT_EQ(OVRequestStatusMapping::fromTransportStatus(-1, ""), GenericError);
}

// HTTP 405: only an error document with the terms code means "terms not accepted".
TEST(OVRequestStatusMapping, MethodNotAllowedReadsTheBody)
{
    // The code must match exactly, including case, and the document must be complete: the right
    // code without a message still gives GenericError, as do malformed and empty bodies.
    LogCapture log;
    const struct {
        const char *body;
        OVRequestStatus expected;
    } rows[] = {
        {R"({"error":{"code":"PRO-1137","message":"accept the terms"}})", TAndCNotAccepted},
        {R"({"error":{"code":"PRO-1107","message":"other"}})", GenericError},
        {R"({"error":{"code":"PRO-1137"}})", GenericError},
        {R"({"error":{"code":"pro-1137","message":"case"}})", GenericError},
        {"not json", GenericError},
        {"", GenericError},
    };
    for (const auto &row : rows)
        EXPECT_EQ(OVRequestStatusMapping::fromTransportStatus(18, row.body), row.expected) << row.body;
}

TEST(OVRequestStatusMapping, ServerErrorCodesPerOperation)
{
    // Codes are compared whole and case-sensitively: "sec-1000" and "SEC-10000" both miss
    // "SEC-1000" and end in the InvalidResponse fallback, as does an empty code.
    const CodeCase common[] = {
        {"SEC-1000", SecurityException},      {"SEC-1001", UserIdMissing},    {"SEC-1002", SessionAlreadyOpen},
        {"SEC-1004", InvalidAuthSchema},      {"PIC-1003", PictureIdUsedWithLimit},
        {"PIC-1005", UnableToRetrievePicture}, {"COM-1008", InvalidDataTypeOrFormat}, {"COM-1005", NotSupported},
        {"SEC-1003", InvalidValidationKey},   {"MED-1016", InvalidResponse},  {"sec-1000", InvalidResponse},
        {"SEC-10000", InvalidResponse},       {"", InvalidResponse},
    };
    for (const CodeCase &row : common)
        EXPECT_EQ(OVRequestStatusMapping::fromCommonServerError(row.code), row.expected) << row.code;

    // MED-1016 is unknown to the common mapping but means IllicitContent here, while the SEC and
    // COM rows keep their common meaning.
    const CodeCase itemFetch[] = {
        {"SEC-1000", SecurityException},  {"COM-1005", NotSupported},       {"MED-1016", IllicitContent},
        {"MED-1017", NotValidatedContent}, {"MED-1021", VirusContent},      {"SEC-1003", InvalidValidationKey},
        {"MED-1022", InvalidResponse},    {"FOL-1004", InvalidResponse},
    };
    for (const CodeCase &row : itemFetch)
        EXPECT_EQ(OVRequestStatusMapping::fromItemFetchError(row.code), row.expected) << row.code;

    // Unlisted codes fall back to GenericError here, not InvalidResponse, and the common codes are
    // not consulted: even SEC-1000 gives GenericError.
    const CodeCase folderSave[] = {
        {"FOL-1000", FolderSaveError},       {"FOL-1002", FolderSaveError},
        {"FOL-1003", FolderSaveError},       {"FOL-1004", FolderSaveError},
        {"FOL-1010", FolderSaveError},       {"FOL-1023", FolderMoveSharedError},
        {"FOL-1024", FolderMoveSharedError}, {"FOL-1025", FolderMoveSharedError},
        {"FOL-1009", FolderDuplicateMagicError}, {"FOL-1035", FolderMaxCountReached},
        {"FOL-1015", FolderMaxNestingDepthReached}, {"FOL-1001", GenericError},
        {"SEC-1003", GenericError},          {"SEC-1000", GenericError},
    };
    for (const CodeCase &row : folderSave)
        EXPECT_EQ(OVRequestStatusMapping::fromFolderSaveError(row.code), row.expected) << row.code;

    // Covers the common codes plus its own. FOL-1004 gives FolderInvalidFolderId here but
    // FolderSaveError when saving a folder, and MED-1022 gives ItemInTrash although item fetch
    // does not recognise it.
    const CodeCase trash[] = {
        {"SEC-1000", SecurityException},       {"SEC-1001", UserIdMissing},
        {"SEC-1002", SessionAlreadyOpen},      {"SEC-1004", InvalidAuthSchema},
        {"PIC-1003", PictureIdUsedWithLimit},  {"PIC-1005", UnableToRetrievePicture},
        {"COM-1008", InvalidDataTypeOrFormat}, {"COM-1005", NotSupported},
        {"FOL-1004", FolderInvalidFolderId},   {"MED-1033", MediaOwnerNotFound},
        {"MED-1000", UnknownMediaException},   {"MED-1006", InvalidContentRange},
        {"COM-1011", MissingRequiredParameter}, {"COM-1014", InvalidLUID},
        {"MED-1007", QuotaExceeded},           {"MED-1005", ErrorRetrievingMediaItem},
        {"MED-1034", MediaAccessDenied},       {"SEC-1003", InvalidValidationKey},
        {"MED-1022", ItemInTrash},             {"MED-1016", InvalidResponse},
        {"", InvalidResponse},
    };
    for (const CodeCase &row : trash)
        EXPECT_EQ(OVRequestStatusMapping::fromTrashError(row.code), row.expected) << row.code;

    // Like folder save, this mapping ignores the SEC codes and falls back to GenericError.
    const CodeCase validation[] = {
        {"MED-1000", UnknownMediaException}, {"COM-1011", MissingRequiredParameter},
        {"MED-1029", FolderAccessDenied},    {"MED-1030", FolderNotFound},
        {"SEC-1003", GenericError},          {"SEC-1000", GenericError},
    };
    for (const CodeCase &row : validation)
        EXPECT_EQ(OVRequestStatusMapping::fromValidationStatusError(row.code), row.expected) << row.code;
}

TEST(OVRequestStatusMapping, FailedReloginAndUnreadableAnswers)
{
    // The reverse direction loses detail. Forbidden becomes 6, which fromTransportStatus reads
    // back as AccessDenied, and InvalidParam becomes 7, read back as ServerInternalError, although
    // 3 would read back as InvalidParam.
    const struct {
        OVRequestStatus login;
        int transport;
    } rows[] = {
        {Success, 0},           {AccessDenied, 6},       {Forbidden, 6},        {NetworkError, 4},
        {PaymentRequired, 11},  {ServiceUnavailable, 12}, {InvalidResponse, 7}, {InvalidParam, 7},
        {SecurityException, 7}, {OperationCanceled, HttpCanceled},
    };
    for (const auto &row : rows)
        EXPECT_EQ(OVRequestStatusMapping::transportStatusForFailedRelogin(row.login), row.transport) << row.login;

    // Parse status 4 is the one value singled out; the neighbours on both sides are checked to
    // give InvalidResponse.
    EXPECT_EQ(OVRequestStatusMapping::fromParseStatus(4), NotSupported);
    for (int parseStatus : {0, 1, 2, 3, 5})
        EXPECT_EQ(OVRequestStatusMapping::fromParseStatus(parseStatus), InvalidResponse) << parseStatus;
}

TEST(ErrorResponse, ReadsOnlyCompleteErrorDocuments)
{
    // Created before the first parse so that messages logged by the failing calls below are there
    // to be searched.
    LogCapture log;
    Sapi::ErrorResponse error;
    // ASSERT rather than EXPECT, because the later checks rely on the values stored by this
    // successful parse.
    ASSERT_TRUE(error.fromJson(R"({"error":{"code":"COM-1005","message":"not supported"}})"));
    EXPECT_EQ(error.getErrorCode(), "COM-1005");
    EXPECT_EQ(error.getErrorMessage(), "not supported");

    // Valid JSON is not enough: a missing message or a missing error object is refused just like
    // broken syntax.
    EXPECT_FALSE(error.fromJson(R"({"error":{"code":"SEC-1000"}})"));
    EXPECT_FALSE(error.fromJson(R"({"data":{}})"));
    EXPECT_FALSE(error.fromJson("{broken"));
    // Three failed parses on the same object leave the earlier code in place, so callers must
    // check the return value before reading the code, or they may see one from a previous answer.
    EXPECT_EQ(error.getErrorCode(), "COM-1005");
    EXPECT_TRUE(log.contains(el::Level::Error, "fromJson: Wrong body while parsing"));
    EXPECT_TRUE(log.contains(el::Level::Error, "fromJson: Error "));
}
