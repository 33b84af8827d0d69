#pragma once

#include <cstdint>

namespace Corvane {

// The result of one file-system sync; the refresh turns it into its own status.
// Scoped: its names would clash with the request statuses of the same namespace.
enum class OVSyncStatus : int32_t {
    Success = 0,
    Cancelled = 1,
    NotSupported = 2,
    NetworkError = 3,
    AccessDenied = 4,
    ServerQuotaExceeded = 5,
    LocalSpaceExceeded = 6,
    GenericError = 7,
    Forbidden = 8,
    PaymentRequired = 9,
    UnknownMedia = 10,
    ProxyAuthenticationRequired = 11,
    NotFound = 12,
    InternalServerError = 13,
    FolderMaxCountReached = 14,
    FolderMaxNestingDepthReached = 15,
    TermsNotAccepted = 16,
    RootFolderCacheError = 17,
    // The root folder holds nothing while the cache holds items that were there.
    RootFolderUnavailable = 18,
};

} // namespace Corvane
