#pragma once

#include "sync/SyncItemLists.h"
#include "sync/filters/Filter.h"
#include "sync/filters/LocalItemFilter.h"

#include <memory>
#include <string>
#include <vector>

namespace Sync {

class LocalScannerInterface
{
public:
    virtual ~LocalScannerInterface() = default;

    virtual void setFilters(std::vector<std::unique_ptr<Filter>> filters) = 0;
    virtual void setLocalItemFilters(std::vector<std::unique_ptr<LocalItemFilter>> filters) = 0;
    // Whether the item at the path is left out; throws FileNotFoundException when there is none.
    virtual bool filterItem(const std::string &path) const = 0;
    // The item at the path and everything below it that passes the filters.
    virtual LocalItemList scan(const std::string &path) const = 0;
    virtual LocalItemList scanPaths(const std::vector<std::string> &paths) const = 0;
    // The folders that scan finds, the path itself first when it is a folder.
    virtual std::vector<std::string> scanSubfolders(const std::string &path) const = 0;
};

} // namespace Sync
