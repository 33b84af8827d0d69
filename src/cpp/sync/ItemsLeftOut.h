#pragma once

#include "common/event/ExcludedItemInfo.h"

#include <string>
#include <vector>

namespace Sync {

// The items a refresh leaves out, as they stand once it is done: each item once, and a folder
// left out for everything below it, so that a folder of a thousand files is one item to the user.
// Told to the tray as a whole at the end of every refresh.
class ItemsLeftOut
{
public:
    // Of the items of one id, the first added stays; an item without id is not kept. The path is
    // where it stands here.
    void add(std::string path, Corvane::ExcludedItemInfo info);
    void reserve(std::size_t items) { m_items.reserve(items); }

    // In ascending id order, without the items below a folder of the set. Every item is told as
    // added: it stands left out, whatever changed it. Hands the items over, leaving the set empty:
    // a large set is never copied.
    std::vector<Corvane::ExcludedItemInfo> items();
    // Tells two sets apart, for the tray to know whether the set it holds is the one told.
    static std::string digest(const std::vector<Corvane::ExcludedItemInfo> &items);

private:
    // In the order added, each with its path.
    std::vector<Corvane::ExcludedItemInfo> m_items;
};

} // namespace Sync
