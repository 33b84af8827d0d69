#pragma once

#include "common/event/ExcludedItemInfo.h"

#include <string>
#include <unordered_set>
#include <vector>

namespace Sync {

// The items a refresh leaves out, as they stand once it is done: each item once, and a folder
// left out for everything below it, so that a folder of a thousand files is one item to the user.
// Told to the tray as a whole at the end of every refresh.
class ItemsLeftOut
{
public:
    // The first item of an id stays; an item without id is not kept.
    void add(std::string path, Corvane::ExcludedItemInfo info);
    void reserve(std::size_t items) { m_entries.reserve(items); }
    bool contains(const std::string &id) const { return m_ids.count(id) > 0; }

    // In ascending id order, without the items below a folder of the set. Every item is told as
    // added: it stands left out, whatever changed it.
    std::vector<Corvane::ExcludedItemInfo> items() const;
    // Tells two sets apart, for the tray to know whether the set it holds is the one told.
    static std::string digest(const std::vector<Corvane::ExcludedItemInfo> &items);

private:
    struct Entry
    {
        std::string path;
        Corvane::ExcludedItemInfo info;
    };
    std::vector<Entry> m_entries;
    std::unordered_set<std::string> m_ids;
};

} // namespace Sync
