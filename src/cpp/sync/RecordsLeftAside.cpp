/*
 * Collects the cache records marked as having an invalid name that still cannot be placed under
 * the root folder, and checks that they do not touch other items. setAside() takes records one by
 * one and keeps hashes of their paths and guids, plus a running sum for those that are told.
 * apartFrom() then sorts the hashes, which the binary searches in toldApartFrom() depend on, so it
 * has to run after the last setAside() and before toldApartFrom(). A hash collision can only turn
 * an answer into "not apart".
 */
#include "sync/RecordsLeftAside.h"

#include "common/orvium/store/OVFolderItemInfo.h"
#include "common/orvium/store/OVStoreEntryTmpl.h"
#include "common/orvium/store/OVSyncableItemFields.h"
#include "common/utils/PathUtils.h"
#include "common/utils/StringsUtils.h"

#include <algorithm>

namespace Sync {

namespace {

// Whether the hash is in the sorted list.
bool meets(const std::vector<uint64_t> &sorted, uint64_t hash)
{
    return std::binary_search(sorted.begin(), sorted.end(), hash);
}

} // namespace

RecordsLeftAside::RecordsLeftAside(const std::string &rootPath)
    : m_root(rootPath)
    , m_nameMax(ReconcileChanges::longestNameBelow(rootPath))
    , m_trimmedRoot(PathUtils::removeTrailingSlashes(rootPath))
{
}

// m_lastParent has to go together with m_aboveTold: left behind, it would make setAside() skip
// storing the folders above the next told record in that same folder.
void RecordsLeftAside::clear()
{
    m_count = 0;
    m_paths = {};
    m_ids = {};
    m_toldSum = {};
    m_toldCount = 0;
    m_toldFolders = {};
    m_aboveTold = {};
    m_lastParent.clear();
}

std::optional<ReconcileChanges::Unplaceable> RecordsLeftAside::whyAside(const CacheSyncItem &record,
                                                                       std::string &path) const
{
    // A name limit of 0 turns setting aside off altogether.
    if (record.getStatus() != Corvane::ItemInvalidName || m_nameMax == 0)
        return std::nullopt;
    const Corvane::OVSyncableItem *stored = record.getStoreItem();
    // Records without a guid are refused: two of them would hash alike and look like duplicates in
    // apartFrom().
    if (!stored || stored->getTextView(OV_FIELD(Corvane::OVSyncableItemFields::guid_field_name)).empty())
        return std::nullopt;
    if (record.isFolder()) {
        const Corvane::OVFolderItemInfo *folder = record.getFolderStoreItem();
        if (!folder || folder->isMagic() || folder->getShareType() != Corvane::OVFolderItemInfo::PLAIN)
            return std::nullopt;
    }
    path = record.getPath();
    const std::string_view name = stored->getTextView(OV_FIELD(Corvane::OVSyncableItemFields::name_field_name));
    // A name that ends its path is text when the path is.
    const bool nameEndsPath = path.size() > name.size() && path[path.size() - name.size() - 1] == '/'
                              && std::string_view(path).substr(path.size() - name.size()) == name;
    if (!Corvane::StringsUtils::isValidUtf8(path) || (!nameEndsPath && !Corvane::StringsUtils::isValidUtf8(name)))
        return std::nullopt;
    return ReconcileChanges::whyNotPlaceable(m_root, m_nameMax, path, record.isFile(), record.getSize());
}

bool RecordsLeftAside::setsAside(const CacheSyncItem &record) const
{
    std::string path;
    return whyAside(record, path).has_value();
}

bool RecordsLeftAside::setAside(const CacheSyncItem &record)
{
    std::string path;
    const auto unplaceable = whyAside(record, path);
    if (!unplaceable)
        return false;
    ++m_count;
    const std::string_view guid =
        record.getStoreItem()->getTextView(OV_FIELD(Corvane::OVSyncableItemFields::guid_field_name));
    // Both lists get one entry per record, so a repeated path or guid shows up as equal neighbours
    // once they are sorted.
    m_paths.push_back(ItemsLeftOut::hash(path));
    m_ids.push_back(ItemsLeftOut::hash(guid));
    // Told as the set of items left out tells such a record: by its length, unless a folder above
    // it is left out for its own, which is told instead (and then none of those told lies below
    // another).
    if (!unplaceable->told)
        return true;
    // A sum comes out the same in whatever order the records arrive.
    m_toldSum += ItemsLeftOut::fingerprint(
        unplaceable->reason, record.isFolder(), guid,
        record.getStoreItem()->getTextView(OV_FIELD(Corvane::OVSyncableItemFields::name_field_name)));
    ++m_toldCount;
    if (record.isFolder())
        m_toldFolders.push_back(m_paths.back());
    // The folders above it, from the root folder down: no item lies higher.
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash < m_trimmedRoot.size())
        return true;
    const std::string_view parent = std::string_view(path).substr(0, slash);
    // Told records of one folder that arrive in a row need the walk below only once.
    if (parent == m_lastParent)
        return true;
    m_lastParent.assign(parent);
    // With root /r and parent /r/a/b this stores the hashes of /r/a/b, /r/a and /r, then stops at
    // the root.
    for (std::size_t end = parent.size(); end >= m_trimmedRoot.size() && end != std::string::npos;
         end = end == 0 ? std::string::npos : parent.rfind('/', end - 1)) {
        m_aboveTold.insert(ItemsLeftOut::hash(parent.substr(0, end)));
        if (end == m_trimmedRoot.size())
            break;
    }
    return true;
}

bool RecordsLeftAside::apartFrom(const Corvane::CacheItemsList &folders, const Corvane::CacheItemsList &files)
{
    std::sort(m_paths.begin(), m_paths.end());
    std::sort(m_ids.begin(), m_ids.end());
    std::sort(m_toldFolders.begin(), m_toldFolders.end());
    if (std::adjacent_find(m_paths.begin(), m_paths.end()) != m_paths.end()
        || std::adjacent_find(m_ids.begin(), m_ids.end()) != m_ids.end())
        return false;
    for (const Corvane::OVStoreEntry *record : folders.items()) {
        if (record && !keptApart(*record))
            return false;
    }
    for (const Corvane::OVStoreEntry *record : files.items()) {
        if (record && !keptApart(*record))
            return false;
    }
    return true;
}

bool RecordsLeftAside::keptApart(const Corvane::OVStoreEntry &record) const
{
    const std::string_view path =
        record.getTextView(OV_FIELD(Corvane::OVSyncableItemFields::local_item_path_field_name));
    const std::string_view guid = record.getTextView(OV_FIELD(Corvane::OVSyncableItemFields::guid_field_name));
    // An empty guid identifies nothing, so such a record is compared by path alone.
    return !meets(m_paths, ItemsLeftOut::hash(path)) && (guid.empty() || !meets(m_ids, ItemsLeftOut::hash(guid)));
}

// Fails on three kinds of contact: an item with the guid of a record set aside, a folder that lies
// above a told record, or an item below a told folder.
bool RecordsLeftAside::toldApartFrom(const std::vector<Corvane::ExcludedItemInfo> &others) const
{
    for (const Corvane::ExcludedItemInfo &other : others) {
        if (meets(m_ids, ItemsLeftOut::hash(other.itemId)))
            return false;
        const std::string &path = other.path;
        if (other.isFolder && m_aboveTold.count(ItemsLeftOut::hash(path)))
            return false;
        if (m_toldFolders.empty())
            continue;
        // Tests the folders above the item, not the item itself: /r/a/b looks up /r/a and then /r.
        for (std::size_t slash = path.rfind('/'); slash != std::string::npos && slash > 0;
             slash = path.rfind('/', slash - 1)) {
            if (meets(m_toldFolders, ItemsLeftOut::hash(std::string_view(path).substr(0, slash))))
                return false;
        }
    }
    return true;
}

} // namespace Sync
