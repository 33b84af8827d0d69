#pragma once

#include "common/event/ExcludedItemInfo.h"
#include "common/orvium/store/ItemsList.h"
#include "sync/ItemsLeftOut.h"
#include "sync/ReconcileChanges.h"
#include "sync/SyncItemLists.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>


namespace Sync {

// The records of server items left out here for the length of their name or path: nothing of
// them stands on this disk, and an account can hold thousands of them. A refresh that finds
// nothing to do reads the cache without them, each looked at once as it is read and held by
// hashes alone; as soon as the refresh finds anything to do, they are read back in and the cache
// is the whole one again (FsStoreHelper).
//
// Set aside is only a record that nothing of a quiet refresh asks for: of a server item (with a
// server id, not the root folder), left out for its name (status 18) whose name and path are
// text, whose name or path does not fit here (so it is not fetched in this refresh), and, for a
// folder, that is no share (the share rules are read from the folders of the cache).
class RecordsLeftAside
{
public:
    // The root folder as the refresh's reconcile knows it.
    explicit RecordsLeftAside(const std::string &rootPath);

    bool empty() const { return m_count == 0; }
    std::size_t count() const { return m_count; }
    // Back to none set aside, once they are read in again.
    void clear();

    bool setsAside(const CacheSyncItem &record) const;
    // The same for a record read, noted when set aside.
    bool setAside(const CacheSyncItem &record);
    // Whether the records set aside share neither a path nor a server id with one another or with
    // a record kept (of either kind): the cache keeps one record per path and per id, and the
    // read that settles two records of one is the whole one.
    bool apartFrom(const Corvane::CacheItemsList &folders, const Corvane::CacheItemsList &files);

    // Those set aside that stand left out, as the set of items left out tells them: their
    // fingerprints' sum, and how many.
    const ItemsLeftOut::Fingerprint &toldSum() const { return m_toldSum; }
    std::size_t toldCount() const { return m_toldCount; }
    // Whether the set the other items make with them is theirs and the other items' side by side:
    // none of the others shares an id with one set aside, lies below a folder of them or is a
    // folder above one. Hashes that meet by chance only ask for the set to be read whole.
    bool toldApartFrom(const std::vector<Corvane::ExcludedItemInfo> &others) const;

private:
    bool keptApart(const Corvane::OVStoreEntry &record) const;
    // Why the record is set aside: empty when it is not.
    std::optional<ReconcileChanges::Unplaceable> whyAside(const CacheSyncItem &record, std::string &path) const;

    std::string m_root;
    // Without trailing slashes: the folders above it are never items.
    std::string m_trimmedRoot;
    // The folder above the last told one noted.
    std::string m_lastParent;
    std::size_t m_nameMax;
    std::size_t m_count = 0;
    // Hashes of the paths and ids of the records set aside; sorted by apartFrom().
    std::vector<uint64_t> m_paths;
    std::vector<uint64_t> m_ids;
    ItemsLeftOut::Fingerprint m_toldSum;
    std::size_t m_toldCount = 0;
    // Of those told: the paths of the folders, and the folders above any of them.
    std::vector<uint64_t> m_toldFolders;
    std::unordered_set<uint64_t> m_aboveTold;
};

} // namespace Sync
