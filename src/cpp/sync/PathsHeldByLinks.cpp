/*
 * Answers whether a symbolic link found by the scan stands at or above a path, now or after folder
 * moves. The constructor copies the links into a sorted vector, and each query walks from a path
 * up through its parents, looking for a match at each level. Releases and folder moves recorded
 * later change the answers, so they have to be added before the queries that depend on them.
 * Server moves feed a separate list of carried links, which is built on the first query after a
 * change.
 */
#include "sync/PathsHeldByLinks.h"

#include "common/utils/PathUtils.h"

#include <algorithm>

namespace Sync {

PathsHeldByLinks::PathsHeldByLinks(const LocalItemList &scanned)
{
    // The scan's list is in path order, and so are the links taken from it.
    for (const auto &entry : scanned) {
        const LocalSyncItem &item = *entry.second;
        if (item.isLink())
            m_links.push_back({item.getPath(), item.isFolder(), item.isFile() && item.isTargetOutside()});
    }
}

std::string PathsHeldByLinks::linkAtOrAbove(const std::string &path) const
{
    if (m_links.empty() || path.empty())
        return {};
    const auto before = [](const Link &link, const std::string &level) { return link.path < level; };
    // The scan never enters a link, so no link lies below another: the first one met going up is it.
    for (std::string level = path;;) {
        // The binary search relies on m_links staying sorted by path; a link added out of order
        // could be missed.
        const auto it = std::lower_bound(m_links.begin(), m_links.end(), level, before);
        if (it != m_links.end() && it->path == level)
            return level;
        const std::string parent = PathUtils::getParentPath(level);
        // The walk ends when the parent is empty or equals the level itself; without the second
        // test a root that is its own parent would loop forever.
        if (parent == level || parent.empty())
            return {};
        level = parent;
    }
}

bool PathsHeldByLinks::holds(const std::string &path) const
{
    const std::string link = linkAtOrAbove(path);
    if (link.empty())
        return false;
    if (m_released.empty())
        return true;
    // Walks from the path up to the link, both included, so a release above the link has no effect
    // here. With a link at /r/a and /r/a/b released, /r/a/b/c is not held, but /r/a/d still is.
    for (std::string level = path; level.size() >= link.size(); level = PathUtils::getParentPath(level)) {
        if (m_released.count(level))
            return false;
        if (level == link)
            break;
    }
    return true;
}

void PathsHeldByLinks::release(const std::string &path)
{
    m_released.insert(path);
}

bool PathsHeldByLinks::isReleased(const std::string &path) const
{
    return m_released.count(path) > 0;
}

void PathsHeldByLinks::addFolderMove(const std::string &recorded, const std::string &now)
{
    if (recorded != now)
        m_folderMoves[recorded] = now;
}

// Starts at the parent, so a folder's own move is not applied to itself. With /r/a moved to /r/b,
// /r/a/x becomes /r/b/x while /r/a comes back unchanged. One move is applied at most, so its
// target has to be the folder's complete present path.
std::string PathsHeldByLinks::pathNow(const std::string &recorded) const
{
    if (m_folderMoves.empty())
        return recorded;
    // The deepest folder above that moved tells where the path went.
    for (std::string level = PathUtils::getParentPath(recorded); !level.empty();) {
        const auto moved = m_folderMoves.find(level);
        if (moved != m_folderMoves.end())
            return moved->second + recorded.substr(level.size());
        const std::string parent = PathUtils::getParentPath(level);
        if (parent == level)
            break;
        level = parent;
    }
    return recorded;
}

bool PathsHeldByLinks::holdsRecorded(const std::string &recorded) const
{
    if (holds(recorded))
        return true;
    if (m_folderMoves.empty())
        return false;
    const std::string now = pathNow(recorded);
    return now != recorded && holds(now);
}

void PathsHeldByLinks::addServerFolderMove(const std::string &here, const std::string &moved)
{
    if (here == moved)
        return;
    m_serverFolderMoves[here] = moved;
    // The carried links were worked out from the old set of moves, so the next query has to build
    // them again.
    m_linksAfterServerMovesBuilt = false;
}

// Looks only at links that a server move carries along. A link with no moved folder above it is
// not in this list, and releases are not consulted; holds() answers for both.
bool PathsHeldByLinks::holdsAfterServerMoves(const std::string &path) const
{
    if (m_serverFolderMoves.empty() || path.empty())
        return false;
    if (!m_linksAfterServerMovesBuilt) {
        m_linksAfterServerMoves.clear();
        for (const Link &link : m_links) {
            // The deepest folder above that moves says where the link goes: the server's path of
            // each folder is whole, nested moves included.
            for (std::string level = PathUtils::getParentPath(link.path); !level.empty();) {
                const auto moved = m_serverFolderMoves.find(level);
                if (moved != m_serverFolderMoves.end()) {
                    m_linksAfterServerMoves.push_back(moved->second + link.path.substr(level.size()));
                    break;
                }
                const std::string parent = PathUtils::getParentPath(level);
                if (parent == level)
                    break;
                level = parent;
            }
        }
        // Moves can upset the order, and binary_search needs it: /r/a/l and /r/b/l become /r/z/l
        // and /r/c/l when a goes to z and b to c.
        std::sort(m_linksAfterServerMoves.begin(), m_linksAfterServerMoves.end());
        m_linksAfterServerMovesBuilt = true;
    }
    if (m_linksAfterServerMoves.empty())
        return false;
    for (std::string level = path;;) {
        if (std::binary_search(m_linksAfterServerMoves.begin(), m_linksAfterServerMoves.end(), level))
            return true;
        const std::string parent = PathUtils::getParentPath(level);
        if (parent == level || parent.empty())
            return false;
        level = parent;
    }
}

} // namespace Sync
