#pragma once

#include "common/event/ExcludedItemInfo.h"

#include <cstdint>
#include <string>
#include <string_view>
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
    // The items as added, before any is left out of the set.
    const std::vector<Corvane::ExcludedItemInfo> &added() const { return m_items; }

    // What one item adds to the digest of a set, so that a set can be told apart with some of its
    // items known by this alone: 128 bits of what is told of it.
    struct Fingerprint
    {
        uint64_t low = 0;
        uint64_t high = 0;
        Fingerprint &operator+=(const Fingerprint &other)
        {
            low += other.low;
            high += other.high;
            return *this;
        }
    };
    static Fingerprint fingerprint(const Corvane::ExcludedItemInfo &info);
    static Fingerprint fingerprint(Corvane::ExcludedItemReasonType reason, bool isFolder, std::string_view itemId,
                                   std::string_view itemName);
    // Tells two sets apart, for the tray to know whether the set it holds is the one told: the
    // sum of the items' fingerprints, whatever their order, and their count.
    static std::string digest(const std::vector<Corvane::ExcludedItemInfo> &items);
    static std::string digest(const Fingerprint &sum, std::size_t count);
    // A 64-bit hash of a text, for sets of paths and ids held without their texts.
    static uint64_t hash(std::string_view text, uint64_t seed = 0);

private:
    // In the order added, each with its path.
    std::vector<Corvane::ExcludedItemInfo> m_items;
};

} // namespace Sync
