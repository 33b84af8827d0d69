#pragma once

#include "sync/SyncItemLists.h"

#include <map>
#include <set>
#include <string>
#include <vector>

namespace Sync {

// The paths that symbolic links in the root folder hold: each link's own path and everything
// below it. A link here, whatever it leads to (a folder or a file, inside or outside the root
// folder, or nothing), is one item left out. While it stands nothing is read, written or deleted
// through it, it is never renamed or replaced, and nothing of the server's at or below its path is
// deleted, renamed, moved or overwritten because of it: the server's items there wait, and come
// down once the link goes.
class PathsHeldByLinks
{
public:
    struct Link
    {
        std::string path;
        // What it leads to, for telling it: a folder (or nothing), or a file outside the root.
        bool folder = true;
        bool fileOutside = false;
    };

    PathsHeldByLinks() = default;
    // The links of a scan.
    explicit PathsHeldByLinks(const LocalItemList &scanned);

    bool empty() const { return m_links.empty(); }
    // In path order.
    const std::vector<Link> &links() const { return m_links; }
    // The link at or above the path; empty when there is none.
    std::string linkAtOrAbove(const std::string &path) const;
    // Whether a link holds the path: one stands at or above it, and the item the path names, or a
    // folder above it, was not moved away here before the link came.
    bool holds(const std::string &path) const;

    // The item recorded at the path moved away here (and a link was left in its place): what the
    // server has there follows it, so neither it nor what lies below it is held.
    void release(const std::string &path);
    bool isReleased(const std::string &path) const;

    // A folder recorded at one path stands at another here: what the cache records below it lies
    // below the new path, where a link may hold it.
    void addFolderMove(const std::string &recorded, const std::string &now);
    bool hasFolderMoves() const { return !m_folderMoves.empty(); }
    const std::map<std::string, std::string> &folderMoves() const { return m_folderMoves; }
    // Where a recorded path lies here after the folder moves above it.
    std::string pathNow(const std::string &recorded) const;
    // Whether a link holds what the cache records at the path, where it lies now.
    bool holdsRecorded(const std::string &recorded) const;

    // A folder the server moves in this refresh, from where it stands here: a link below it goes
    // along, and holds its path at the new place, where the server's changes name it.
    void addServerFolderMove(const std::string &here, const std::string &moved);
    // Whether a link holds the path once this refresh's server moves are made.
    bool holdsAfterServerMoves(const std::string &path) const;

private:
    std::vector<Link> m_links;
    std::set<std::string> m_released;
    std::map<std::string, std::string> m_folderMoves;
    std::map<std::string, std::string> m_serverFolderMoves;
    // The new places of the links the server's moves carry along, in path order; built when asked.
    mutable std::vector<std::string> m_linksAfterServerMoves;
    mutable bool m_linksAfterServerMovesBuilt = false;
};

} // namespace Sync
