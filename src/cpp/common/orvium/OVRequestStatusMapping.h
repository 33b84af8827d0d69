#pragma once

#include "common/orvium/OVRequestStatus.h"
#include "qt/http/HttpRequestStatus.h"

#include <string>

namespace Corvane {

// The tables that turn a transport result or a server error code into a request status.
// Codes are compared as whole, case-sensitive texts; the first match wins. A result of
// InvalidValidationKey means the caller must reset the validation key.
class OVRequestStatusMapping
{
public:
    // A transport status (an HttpRequestStatus; any other number is a generic error) with the
    // answer's body; a 405 whose body is an error document with "PRO-1137" means the terms of use
    // are not accepted.
    static OVRequestStatus fromTransportStatus(int transportStatus, const std::string &body);

    // The list shared by server information, quota and profile requests.
    static OVRequestStatus fromCommonServerError(const std::string &code);
    // Items fetched by id: the common list plus the content-check codes.
    static OVRequestStatus fromItemFetchError(const std::string &code);
    static OVRequestStatus fromFolderSaveError(const std::string &code);
    // Moving a file or folder to the trash.
    static OVRequestStatus fromTrashError(const std::string &code);
    static OVRequestStatus fromValidationStatusError(const std::string &code);
    // The description of a file sent before its content.
    static OVRequestStatus fromUploadMetaDataError(const std::string &code);
    // The content of a file.
    static OVRequestStatus fromUploadDataError(const std::string &code);

    // What a request that met a 401 reports when the login in between did not succeed: the
    // transport status for the login's result, or HttpOk when the login succeeded.
    static HttpRequestStatus transportStatusForFailedRelogin(OVRequestStatus loginStatus);

    // Answer texts the parsers could not read: NotSupported when only a member was missing
    // (ESMP_MISSING_FIELD), else InvalidResponse.
    static OVRequestStatus fromParseStatus(int parseStatus);
};

} // namespace Corvane
