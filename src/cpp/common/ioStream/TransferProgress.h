#pragma once

#include <algorithm>

#include <cstdint>

namespace Corvane {

// Whole percent of a transfer, truncated; 0 for an unknown (zero) total.
inline int32_t transferPercentage(int64_t bytes, int64_t totalSize)
{
    if (totalSize <= 0)
        return 0;
    // More bytes than the recorded size (the file grew, or the server sends more) stays at 100:
    // a larger value would not fit the 32-bit percentage.
    const double percent = (double(bytes) * 100.0) / double(totalSize);
    return int32_t(std::clamp(percent, 0.0, 100.0));
}

// Transport event types as the engine's notification channel reports them.
enum TransferEventType : int {
    SendDataBeginEvent = 17,
    ReceiveDataBeginEvent = 19,
    DataReceivedEvent = 20,
    DataSentEvent = 22,
};

} // namespace Corvane
