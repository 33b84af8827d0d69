#include "sync/ItemsLeftOut.h"

#include <QCryptographicHash>

#include <algorithm>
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
    m_items.clear();
    // Positions in ascending id order, of one id the first added first: the items themselves
    // are moved once, into that order, at the end.
    std::vector<uint32_t> order(items.size());
    std::iota(order.begin(), order.end(), 0u);
    std::sort(order.begin(), order.end(), [&items](uint32_t a, uint32_t b) {
        const int compared = items[a].itemId.compare(items[b].itemId);
        return compared != 0 ? compared < 0 : a < b;
    });
    std::vector<char> kept(items.size(), 0);
    std::unordered_set<std::string_view> folders;
    for (std::size_t at = 0; at < order.size(); ++at) {
        const Corvane::ExcludedItemInfo &item = items[order[at]];
        if (at > 0 && items[order[at - 1]].itemId == item.itemId)
            continue;
        kept[order[at]] = 1;
        if (item.isFolder && !item.path.empty())
            folders.insert(item.path);
    }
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

std::string ItemsLeftOut::digest(const std::vector<Corvane::ExcludedItemInfo> &items)
{
    QCryptographicHash hash(QCryptographicHash::Sha1);
    const auto field = [&hash](const std::string &text) {
        hash.addData(text.data(), int(text.size()));
        hash.addData("", 1);
    };
    for (const Corvane::ExcludedItemInfo &info : items) {
        field(std::to_string(int(info.reason)) + (info.isFolder ? "d" : "f"));
        field(info.itemId);
        field(info.itemName);
    }
    return hash.result().toHex().toStdString();
}

} // namespace Sync
