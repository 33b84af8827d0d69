#pragma once

#include "components/updateCheckController/UpdateCheckReceipt.h"

#include <QMetaType>

// 0: valid answer; 1: no update information on the server (not found); 2: answer that is no update
// information; 3: connection-level failure (refused, closed, time-out, cancelled, TLS, access
// denied, ...); 4: any other error.
struct UpdateCheckStatusInfo
{
    int status = 0;
    // Filled only for status 0.
    UpdateCheckReceipt receipt;
};

Q_DECLARE_METATYPE(UpdateCheckStatusInfo)
