#pragma once

#include "components/updateCheckController/UpdateCheckReceipt.h"

#include <QMetaType>

#include <cstdint>

// The outcome of one update check.
struct UpdateCheckStatusInfo
{
    enum Status : int32_t {
        // The answer is update information: the receipt is filled.
        Received = 0,
        // The server has no update information for this client (not found): nothing to offer.
        NoUpdateOffered = 1,
        // The server answered, but not with update information.
        InvalidAnswer = 2,
        // The connection failed: refused, closed, timed out, cancelled, TLS, access denied, ...
        ConnectionFailure = 3,
        // Any other network error, an unknown host among them.
        OtherFailure = 4,
    };

    Status status = Received;
    // Filled only for Received.
    UpdateCheckReceipt receipt;
};

Q_DECLARE_METATYPE(UpdateCheckStatusInfo)
