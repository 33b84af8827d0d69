#pragma once

#include "sync/IncomingItemsStoreInterface.h"

#include <map>
#include <memory>
#include <string>

namespace Corvane {
class FileSystemStoreInterface;
class OVStoreInterface;
} // namespace Corvane

namespace Sync {

// The incoming-changes store over its own pair of item stores ("incoming_folder_items" and
// "incoming_media_items"). Entries are the server's records; the record id is the entry's row and
// status 19 marks a deletion on the server.
class IncomingItemsStore : public IncomingItemsStoreInterface
{
public:
    static constexpr Corvane::EItemInfoStatus deletedStatus = Corvane::ItemDeletedOnServer;

    // The stores are the caller's and must outlive this object.
    explicit IncomingItemsStore(Corvane::FileSystemStoreInterface &stores);

    bool removeAll() override;
    bool removeItem(const RemoteSyncItem &item) override;
    bool removeItems(const std::vector<RemoteSyncItem *> &items) override;
    bool updateItems(RemoteItemList &items) override;
    RemoteItemList getItems() const override;
    const RemoteSyncItem *replacedVersion(const std::string &guid) const override;
    bool removeFolders(const std::vector<uint32_t> &ids) override;
    bool removeFiles(const std::vector<uint32_t> &ids) override;

private:
    // The ids whose row holds the item of the given guid.
    std::vector<uint32_t> ownRows(Corvane::OVStoreInterface *store,
                                  const std::map<uint32_t, std::string> &guidById) const;

    Corvane::FileSystemStoreInterface &m_stores;
    // By guid, the first version replaced; kept for the run only.
    std::map<std::string, std::unique_ptr<RemoteSyncItem>> m_replaced;
};

} // namespace Sync
