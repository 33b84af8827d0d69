/*
 * Gathers the items a refresh left out, cuts them down to a sorted set, and computes digests by
 * which two such sets can be compared. add appends to m_items and items() moves that list out, so
 * anything wanted from added() has to be read before items() is called. The cut is decided on
 * positions and flags alone, while the items stay where they are. The hashing functions share no
 * state: text hashes make a fingerprint, fingerprints are summed, and the sum with the count
 * becomes the digest text.
 */
#include "sync/ItemsLeftOut.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cstdint>
#include <numeric>
#include <string_view>
#include <unordered_set>

namespace Sync {

void ItemsLeftOut::add(std::string path, Corvane::ExcludedItemInfo info)
{
    if (info.itemId.empty())
        return;
    info.activityType = Corvane::ExcludedAdd;
    info.path = std::move(path);
    m_items.push_back(std::move(info));
}

std::vector<Corvane::ExcludedItemInfo> ItemsLeftOut::items()
{
    std::vector<Corvane::ExcludedItemInfo> items = std::move(m_items);
    // A moved-from vector has no guaranteed content, so the emptiness is made certain here.
    m_items.clear();
    // Positions in ascending id order, of one id the first added first: the items themselves
    // are moved once, into that order, at the end.
    std::vector<uint32_t> order(items.size());
    std::iota(order.begin(), order.end(), 0u);
    std::sort(order.begin(), order.end(), [&items](uint32_t a, uint32_t b) {
        const int compared = items[a].itemId.compare(items[b].itemId);
        return compared != 0 ? compared < 0 : a < b;
    });
    // Flags go by position in items, not by place in the order. The folder set holds views into
    // the items' paths, so no item may move while it is in use.
    std::vector<char> kept(items.size(), 0);
    std::unordered_set<std::string_view> folders;
    for (std::size_t at = 0; at < order.size(); ++at) {
        const Corvane::ExcludedItemInfo &item = items[order[at]];
        // Equal ids are neighbours in the order, so looking one place back finds every repeat. A
        // repeat that is a folder hides nothing, as its path is not inserted.
        if (at > 0 && items[order[at - 1]].itemId == item.itemId)
            continue;
        kept[order[at]] = 1;
        if (item.isFolder && !item.path.empty())
            folders.insert(item.path);
    }
    // For "/a/b/c" this looks up "/a/b", then "/a", and stops at the leading slash. The path
    // itself is not looked up, or every folder would drop itself.
    const auto belowAFolder = [&folders](std::string_view path) {
        for (std::size_t slash = path.rfind('/'); slash != std::string_view::npos && slash > 0;
             slash = path.rfind('/', slash - 1)) {
            if (folders.count(path.substr(0, slash)))
                return true;
        }
        return false;
    };
    if (!folders.empty()) {
        for (std::size_t index = 0; index < items.size(); ++index) {
            if (kept[index] && belowAFolder(items[index].path))
                kept[index] = 0;
        }
    }
    folders.clear();
    // Each item to its place in the order, cycle by cycle, then those kept to the front.
    std::vector<char> keptInOrder(items.size());
    for (std::size_t at = 0; at < order.size(); ++at)
        keptInOrder[at] = kept[order[at]];
    // With order {2, 0, 1}, item 0 is held, item 2 goes to place 0, item 1 to place 2, and the
    // held one to place 1. Each filled place is set to its own index, so later starts skip it.
    for (std::size_t start = 0; start < order.size(); ++start) {
        if (order[start] == start)
            continue;
        Corvane::ExcludedItemInfo held = std::move(items[start]);
        std::size_t at = start;
        while (order[at] != start) {
            const std::size_t from = order[at];
            items[at] = std::move(items[from]);
            order[at] = uint32_t(at);
            at = from;
        }
        items[at] = std::move(held);
        order[at] = uint32_t(at);
    }
    std::size_t end = 0;
    for (std::size_t at = 0; at < items.size(); ++at) {
        if (keptInOrder[at]) {
            if (end != at)
                items[end] = std::move(items[at]);
            ++end;
        }
    }
    items.erase(items.begin() + std::ptrdiff_t(end), items.end());
    return items;
}

uint64_t ItemsLeftOut::hash(std::string_view text, uint64_t seed)
{
    // Eight bytes at a time, each word mixed in by multiplication, then the whole avalanched.
    constexpr uint64_t kMultiplier = 0x9e3779b97f4a7c15ULL;
    uint64_t state = seed ^ (uint64_t(text.size()) * 0xff51afd7ed558ccdULL);
    const auto mix = [](uint64_t value) {
        value ^= value >> 33;
        value *= 0xc4ceb9fe1a85ec53ULL;
        value ^= value >> 29;
        return value;
    };
    std::size_t at = 0;
    for (; at + 8 <= text.size(); at += 8) {
        uint64_t word;
        std::memcpy(&word, text.data() + at, 8);
        state = (state ^ mix(word * kMultiplier)) * kMultiplier;
    }
    uint64_t tail = 0;
    // The guard keeps memcpy from being called with the null data pointer an empty view may have.
    if (at < text.size())
        std::memcpy(&tail, text.data() + at, text.size() - at);
    state = (state ^ mix((tail + text.size() - at) * kMultiplier)) * kMultiplier;
    state ^= state >> 31;
    state *= 0xbf58476d1ce4e5b9ULL;
    state ^= state >> 27;
    return state;
}

ItemsLeftOut::Fingerprint ItemsLeftOut::fingerprint(const Corvane::ExcludedItemInfo &info)
{
    return fingerprint(info.reason, info.isFolder, info.itemId, info.itemName);
}

ItemsLeftOut::Fingerprint ItemsLeftOut::fingerprint(Corvane::ExcludedItemReasonType reason, bool isFolder,
                                                    std::string_view itemId, std::string_view itemName)
{
    // The reason and the kind seed both halves; the id and the name are hashed apart, so that no
    // text can pass for a part of another.
    const uint64_t kind = uint64_t(int64_t(reason)) * 2 + (isFolder ? 1 : 0);
    const uint64_t id = hash(itemId, kind);
    // The inverted seed keeps an id and a name of equal text from hashing alike.
    const uint64_t name = hash(itemName, ~kind);
    Fingerprint print;
    print.low = hash(std::string_view(reinterpret_cast<const char *>(&name), sizeof(name)), id);
    print.high = hash(std::string_view(reinterpret_cast<const char *>(&id), sizeof(id)), name ^ 0x5bd1e995ULL);
    return print;
}

std::string ItemsLeftOut::digest(const Fingerprint &sum, std::size_t count)
{
    // The longest text fits: 32 hex digits, a dash, at most 20 digits for a 64-bit count and the
    // closing null make 54.
    char text[64];
    std::snprintf(text, sizeof(text), "%016llx%016llx-%zu", static_cast<unsigned long long>(sum.high),
                  static_cast<unsigned long long>(sum.low), count);
    return text;
}

std::string ItemsLeftOut::digest(const std::vector<Corvane::ExcludedItemInfo> &items)
{
    Fingerprint sum;
    // The sums wrap around, which keeps them independent of order, and an item listed twice counts
    // twice instead of cancelling out.
    for (const Corvane::ExcludedItemInfo &info : items)
        sum += fingerprint(info);
    return digest(sum, items.size());
}

} // namespace Sync
