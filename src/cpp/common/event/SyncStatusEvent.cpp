/*
 * Carries a refresh status as an event and turns status values into text for logs. The status is
 * kept as given, without a range check, so the text lookup has to cope with numbers that match no
 * enumerator.
 */
#include "common/event/SyncStatusEvent.h"

namespace Corvane {

SyncStatusEvent::SyncStatusEvent(Status status, int type, uint64_t date)
    : BaseEvent(type, date)
    , m_status(status)
{
}

SyncStatusEvent::Status SyncStatusEvent::getStatusCode() const
{
    return m_status;
}

std::string SyncStatusEvent::statusCodeToString(Status status)
{
    // There is no default label, so compilers that check enum switches can point out an enumerator
    // added without a text. A value such as 99 matches no case and drops to the return below.
    switch (status) {
    case Start: return "Start";
    case Success: return "Success";
    case GenericError: return "Generic error";
    case PaymentRequired: return "Payment required";
    case Forbidden: return "Forbidden";
    case ServerQuotaExceeded: return "Server quota exceeded";
    case ClientQuotaExceeded: return "Client quota exceeded";
    case InvalidCredential: return "Invalid credential";
    case InternalServerError: return "Internal server error";
    case NetworkError: return "Network error";
    case Canceling: return "Canceling";
    case Cancelled: return "Cancelled";
    case RootFolderUnavailable: return "Root folder unavailable";
    case GracePeriod: return "Grace period";
    case ProxyAuthError: return "Proxy auth error";
    case FirstRefreshStart: return "First refresh start";
    case FirstRefreshSuccess: return "First refresh success";
    case PropagateChangeStart: return "Propagate change start";
    case TermsAndConditionsNotAccepted: return "Terms And Conditions not accepted";
    case FatalError: return "Fatal error";
    case RootFolderCacheError: return "Root folder cache error";
    }
    return "Undefined";
}

} // namespace Corvane
