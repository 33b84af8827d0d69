#pragma once

#include "components/updateCheckController/UpdateCheckReceipt.h"

#include <QMetaType>

// 0: valid answer; 2: answer that is no update information; 3: connection-level failure
// (refused, closed, time-out, cancelled, TLS, access denied, not found, ...); 4: any other error.
struct UpdateCheckStatusInfo
{
    int status = 0;
    // Filled only for status 0.
    UpdateCheckReceipt receipt;
};

Q_DECLARE_METATYPE(UpdateCheckStatusInfo)
