#pragma once

#include <cstdint>

namespace Corvane {

// Whole percent of a transfer, truncated; 0 for an unknown (zero) total.
inline int32_t transferPercentage(int64_t bytes, int64_t totalSize)
{
    if (totalSize == 0)
        return 0;
    return int32_t((double(bytes) * 100.0) / double(totalSize));
}

// Transport event types as the engine's notification channel reports them.
enum TransferEventType : int {
    SendDataBeginEvent = 17,
    ReceiveDataBeginEvent = 19,
    DataReceivedEvent = 20,
    DataSentEvent = 22,
};

} // namespace Corvane
