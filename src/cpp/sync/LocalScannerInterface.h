#pragma once

#include "common/event/ExcludedItemInfo.h"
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
    // What the last scan left out for a cause of its own rather than a filter: a folder it could
    // not read, an entry that is neither a file nor a folder, a folder under the name of the
    // sync's metadata file, a name that differs from another's only in its Unicode form. One item
    // each, its id its path on disk, its path where it stands.
    virtual std::vector<Corvane::ExcludedItemInfo> itemsLeftOut() const { return {}; }
};

} // namespace Sync
