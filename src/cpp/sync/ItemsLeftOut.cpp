#include "sync/ItemsLeftOut.h"

#include <QCryptographicHash>

#include <algorithm>
#include <unordered_set>

namespace Sync {

void ItemsLeftOut::add(std::string path, Corvane::ExcludedItemInfo info)
{
    if (info.itemId.empty() || !m_ids.insert(info.itemId).second)
        return;
    info.activityType = Corvane::ExcludedAdd;
    m_entries.push_back({std::move(path), std::move(info)});
}

std::vector<Corvane::ExcludedItemInfo> ItemsLeftOut::items() const
{
    std::unordered_set<std::string> folders;
    for (const Entry &entry : m_entries) {
        if (entry.info.isFolder && !entry.path.empty())
            folders.insert(entry.path);
    }
    const auto belowAFolder = [&folders](const std::string &path) {
        for (std::size_t slash = path.rfind('/'); slash != std::string::npos && slash > 0;
             slash = path.rfind('/', slash - 1)) {
            if (folders.count(path.substr(0, slash)))
                return true;
        }
        return false;
    };
    std::vector<Corvane::ExcludedItemInfo> result;
    result.reserve(m_entries.size());
    for (const Entry &entry : m_entries) {
        if (!belowAFolder(entry.path))
            result.push_back(entry.info);
    }
    std::sort(result.begin(), result.end(), [](const Corvane::ExcludedItemInfo &a, const Corvane::ExcludedItemInfo &b) {
        return a.itemId < b.itemId;
    });
    return result;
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
