#pragma once

#include "common/utils/PathEntry.h"
#include "sync/LocalScannerInterface.h"

#include <mutex>

namespace Sync {

// Walks a folder tree into local items through its filters (asked in order, the local item
// filters after the others; the first that leaves an item out drops it, and a dropped folder is
// not entered).
//
// Symbolic links below the scanned folder are listed, one item each whatever they lead to, and
// never entered nor read: each holds its path (PathsHeldByLinks), so a link cannot lead the walk
// in a circle or out of the tree. A link, and a folder that cannot be read, is marked as having
// unread content: what the cache holds below it must not be taken as deleted.
// A folder that cannot be read, and what cannot be synchronised for what it is (pipes, sockets,
// devices, a folder under the metadata file's name, the second of two names that differ only in
// their Unicode form), is told as left out (itemsLeftOut).
class LocalScanner : public LocalScannerInterface
{
public:
    LocalScanner() = default;

    void setFilters(std::vector<std::unique_ptr<Filter>> filters) override;
    void setLocalItemFilters(std::vector<std::unique_ptr<LocalItemFilter>> filters) override;
    bool filterItem(const std::string &path) const override;
    bool filterItem(const LocalSyncItem &item) const;
    LocalItemList scan(const std::string &path) const override;
    LocalItemList scanPaths(const std::vector<std::string> &paths) const override;
    std::vector<std::string> scanSubfolders(const std::string &path) const override;
    std::vector<Corvane::ExcludedItemInfo> itemsLeftOut() const override;

    // The item at the path, no filter applied; null when there is none. The path is made
    // absolute, without a trailing "/".
    static std::unique_ptr<LocalSyncItem> scanItem(const std::string &path);
    // The same, telling an absent item from one that is there but cannot be examined. A path in
    // Unicode form C finds a name that the disk keeps decomposed.
    static Corvane::PathEntry::Presence readItem(const std::string &path, std::unique_ptr<LocalSyncItem> &item);
    // Whether a link is at the disk path, and what the scan tells it by: a folder unless it leads
    // to a file, and whether that file is outside the root folder.
    static bool readLink(const std::string &diskPath, const std::string &rootFolder, bool &folder, bool &fileOutside);

protected:
    // One folder's entries; the seam through which tests make a folder unreadable.
    virtual bool listDirectory(const std::string &path, std::vector<Corvane::PathEntry> &entries,
                               std::vector<std::string> &unreadable, int &error) const;

private:
    // What one scan leaves out for what it is, and the lines it logs about what it leaves out:
    // a line for each of the first few only, so that a tree of thousands of links or pipes does
    // not log thousands of lines at every refresh.
    struct LeftOut
    {
        std::vector<Corvane::ExcludedItemInfo> items;
        std::size_t lines = 0;
        // Whether the next such line is logged.
        bool logs();
        // The one line for those not logged.
        void logRest() const;
    };

    // Adds everything below the folder to the result, and what it leaves out for what it is to
    // leftOut.
    void scanDirectory(LocalSyncItem &folder, const std::string &realRoot, LocalItemList &result,
                       LeftOut &leftOut) const;
    // A link in the folder, as a folder unless it leads to a file; one to a file is marked when it
    // leads out of the real root folder. False when an item of its name is listed already.
    bool addLink(const Corvane::PathEntry &entry, const LocalSyncItem &folder, const std::string &realRoot,
                 LocalItemList &result, LeftOut &leftOut) const;

    std::vector<std::unique_ptr<Filter>> m_filters;
    std::vector<std::unique_ptr<LocalItemFilter>> m_localItemFilters;
    mutable std::mutex m_leftOutMutex;
    mutable std::vector<Corvane::ExcludedItemInfo> m_leftOut;
};

} // namespace Sync
