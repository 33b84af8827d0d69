/*
 * Keeps the paths in a plain vector and passes the whole of it to PathUtils for lookups, so the
 * matching rules live there and a lookup's cost grows with the list.
 */
#include "core/syncTagStatus/SyncTagCache.h"

#include "common/utils/PathUtils.h"

#include <algorithm>

void SyncTagCache::addItem(const std::string &path)
{
    m_items.push_back(path);
}

void SyncTagCache::removeItem(const std::string &path)
{
    // std::remove only moves the kept entries forward; erase then cuts off the leftover tail.
    m_items.erase(std::remove(m_items.begin(), m_items.end(), path), m_items.end());
}

void SyncTagCache::resetItems(const std::vector<std::string> &paths)
{
    m_items = paths;
}

void SyncTagCache::clearItems()
{
    m_items.clear();
}

bool SyncTagCache::containsItem(const std::string &path) const
{
    return PathUtils::isPathInList(path, m_items);
}

bool SyncTagCache::containsItemInPath(const std::string &path) const
{
    return PathUtils::isInPathOfAny(path, m_items);
}
