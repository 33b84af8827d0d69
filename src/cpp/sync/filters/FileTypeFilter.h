#pragma once

#include "sync/filters/Filter.h"

#include <string>
#include <vector>

namespace Sync {

// Leaves out files whose name ends with one of the extensions (lower case, with their dot:
// ".tmp"); the name's ASCII letters are lower-cased first. Folders always pass.
class FileTypeFilter : public Filter
{
public:
    explicit FileTypeFilter(const std::vector<std::string> &extensions);
    bool filterItem(const SyncItem &item) const override;

private:
    std::vector<std::string> m_extensions;
};

} // namespace Sync
