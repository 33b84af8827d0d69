#pragma once

#include <string>
#include <vector>

// A list of paths in insertion order; duplicates are allowed.
class SyncTagCache
{
public:
    void addItem(const std::string &path);
    // Every entry equal to the path, byte for byte.
    void removeItem(const std::string &path);
    void resetItems(const std::vector<std::string> &paths);
    void clearItems();
    // An entry equals the path, a trailing "/" ignored.
    bool containsItem(const std::string &path) const;
    // An entry equals the path or lies below it.
    bool containsItemInPath(const std::string &path) const;

    const std::vector<std::string> &items() const { return m_items; }

private:
    std::vector<std::string> m_items;
};
