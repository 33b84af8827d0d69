#pragma once

#include "common/event/BaseEvent.h"

#include <cstdint>
#include <string>

namespace Corvane {

// The result of a whole refresh: the engine's exit code and the "SYNC_PROCESS_STATUS" payload.
class SyncStatusEvent : public BaseEvent
{
public:
    // Fixed 32-bit storage: an exit code that is no status still converts safely.
    enum Status : int32_t {
        Start = 0,
        Success = 1,
        GenericError = 2,
        PaymentRequired = 3,
        Forbidden = 4,
        ServerQuotaExceeded = 5,
        ClientQuotaExceeded = 6,
        InvalidCredential = 7,
        InternalServerError = 8,
        NetworkError = 9,
        Canceling = 10,
        Cancelled = 11,
        RootFolderUnavailable = 12,
        GracePeriod = 13,
        ProxyAuthError = 14,
        FirstRefreshStart = 15,
        FirstRefreshSuccess = 16,
        PropagateChangeStart = 17,
        TermsAndConditionsNotAccepted = 18,
        FatalError = 19,
        RootFolderCacheError = 20,
    };

    SyncStatusEvent(Status status, int type, uint64_t date);

    Status getStatusCode() const;

    // The status's name for log lines; "Undefined" for any value outside the enumeration.
    static std::string statusCodeToString(Status status);

private:
    Status m_status = Start;
};

} // namespace Corvane
