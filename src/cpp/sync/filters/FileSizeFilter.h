#pragma once

#include "sync/filters/Filter.h"

#include <cstdint>

namespace Sync {

// Leaves out files smaller than the minimum or, when the maximum is above 0, larger than it.
// Folders always pass.
class FileSizeFilter : public Filter
{
public:
    FileSizeFilter(int64_t minimumSize, int64_t maximumSize);
    // Logs each file it leaves out.
    bool filterItem(const SyncItem &item) const override;
    // The same without a word: for what stands left out at every refresh.
    bool leavesOut(const SyncItem &item) const;

private:
    int64_t m_minimumSize;
    int64_t m_maximumSize;
};

} // namespace Sync
