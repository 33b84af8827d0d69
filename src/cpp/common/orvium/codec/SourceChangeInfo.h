#pragma once

#include <string>
#include <utility>
#include <vector>

namespace Corvane {

// The ids that the change feed lists for one source or a group of sources.
struct SourceChangeInfo
{
    SourceChangeInfo() = default;
    SourceChangeInfo(std::vector<std::string> newItems, std::vector<std::string> updatedItems,
                     std::vector<std::string> deletedItems)
        : newIds(std::move(newItems))
        , deletedIds(std::move(deletedItems))
        , updatedIds(std::move(updatedItems))
    {}

    std::vector<std::string> newIds;      // "N"
    std::vector<std::string> deletedIds;  // "D", then "S" (moved to the trash)
    std::vector<std::string> updatedIds;  // "U"
};

} // namespace Corvane
