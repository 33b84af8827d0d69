#pragma once

#include "common/orvium/store/FileSystemStore.h"
#include "common/orvium/store/OVFolderItemsStore.h"
#include "common/orvium/store/OVItemsStore.h"
#include "common/orvium/store/StoreTestSupport.h"
#include "common/utils/FileSystem.h"
#include "sync/AccountRootFixture.h"
#include "sync/ChangeSyncItem.h"
#include "common/event/EventSender.h"
#include "sync/LocalScanner.h"
#include "sync/RemoteTestItems.h"
#include "support/NotificationRecorder.h"
#include "support/TestFiles.h"

#include <memory>
#include <string>
#include <vector>

// On top of the account and its root folder: the item cache and the incoming-changes store on
// real database files.
class PropagationFixture : public AccountRootFixture
{
protected:
    void SetUp() override
    {
        AccountRootFixture::SetUp();
        if (HasFatalFailure())
            return;
        store = std::make_unique<Corvane::FileSystemStore>(
            std::make_unique<Corvane::OVFolderItemsStore>("folder_items", StoreTest::databasePath("folder_items.db")),
            std::make_unique<Corvane::OVItemsStore>("media_items", StoreTest::databasePath("media_items.db")));
        ASSERT_FALSE(store->hasError());
    }

    // The root folder as the first sync caches it.
    void cacheRootFolder()
    {
        Corvane::OVFolderItemInfo magic = cacheFolder(root, std::to_string(rootId));
        magic.setFolderType(Corvane::OVFolderItemInfo::FolderType(1));
        ASSERT_TRUE(store->updateFolder(&magic));
    }

    // File content in which no block repeats, so that a misplaced range shows.
    static std::string patterned(size_t size)
    {
        std::string text(size, 'a');
        for (size_t i = 0; i < size; ++i)
            text[i] = char('a' + (i * 7 + i / 26) % 26);
        return text;
    }

    // The file on disk and its cache record as the last sync left them.
    Corvane::OVSyncItemInfo cacheFile(const std::string &path, const std::string &guid, const std::string &content = "abc",
                                      int64_t modificationTime = 1700000000)
    {
        writeFile(path, content, modificationTime);
        Corvane::OVSyncItemInfo record;
        record.setGuid(guid);
        record.setName(Corvane::FileSystem::baseName(path));
        record.setLocalItemPath(path);
        record.setSize(int64_t(content.size()));
        record.setModificationDateSecs(modificationTime);
        record.setStatus(Corvane::ItemInSync);
        record.setUploadStatus(Corvane::UploadStatus(1));
        record.setRemoteItemETag("etag-" + guid);
        EXPECT_TRUE(store->addFile(&record));
        return record;
    }
    Corvane::OVFolderItemInfo cacheFolder(const std::string &path, const std::string &guid, const std::string &parentGuid = {},
                                          bool onDisk = true)
    {
        if (onDisk)
            EXPECT_TRUE(Corvane::FileSystem::createFolder(path));
        Corvane::OVFolderItemInfo record;
        record.setGuid(guid);
        record.setName(Corvane::FileSystem::baseName(path));
        record.setLocalItemPath(path);
        if (!parentGuid.empty())
            record.setParentFolderGuid(parentGuid);
        record.setStatus(Corvane::ItemInSync);
        EXPECT_TRUE(store->addFolder(&record));
        return record;
    }

    static std::unique_ptr<Sync::CacheSyncItem> cacheItem(const Corvane::OVSyncableItem &record, Sync::ItemType type)
    {
        return std::make_unique<Sync::CacheSyncItem>(type, std::unique_ptr<Corvane::OVSyncableItem>(record.clone()));
    }

    // A change seen on the server: the server's record, and the cached one when there is one.
    static std::unique_ptr<Sync::ChangeSyncItem> remoteChange(Sync::ChangeType type, Sync::ItemType itemType,
                                                              std::unique_ptr<Sync::RemoteSyncItem> remote,
                                                              const Corvane::OVSyncableItem *cached)
    {
        auto change = std::make_unique<Sync::ChangeSyncItem>(itemType, std::move(remote),
                                                             cached ? cacheItem(*cached, itemType) : nullptr);
        change->setChangeDesc({type, Sync::Remote});
        return change;
    }
    // A server deletion of a cached item, named after the cached one as the change builder does.
    static std::unique_ptr<Sync::RemoteSyncItem> deletedOnServer(const Corvane::OVSyncableItem &cached, Sync::ItemType type)
    {
        auto remote = RemoteTestItems::remoteDeleted(type, cached.getGuid());
        remote->setName(cached.getName());
        return remote;
    }
    static std::unique_ptr<Sync::ChangeSyncItem> remoteDeletion(const Corvane::OVSyncableItem &cached, Sync::ItemType type)
    {
        return remoteChange(Sync::Deleted, type, deletedOnServer(cached, type), &cached);
    }
    // The item as the incoming-changes store hands it back, with its row there.
    std::unique_ptr<Sync::RemoteSyncItem> fetched(std::unique_ptr<Sync::RemoteSyncItem> item)
    {
        const std::string guid = item->getGuid();
        const Sync::ItemType type = item->getType();
        Sync::RemoteItemList list;
        list.addItem(std::move(item));
        EXPECT_TRUE(incoming.store().updateItems(list));
        const Sync::RemoteItemList all = incoming.store().getItems();
        for (const Sync::RemoteSyncItem *held : all.getItems())
            if (held->getGuid() == guid && held->getType() == type)
                return held->clone();
        ADD_FAILURE() << "not held: " << guid;
        return nullptr;
    }
    // A change seen on disk: what the scan reads at the path now (null when nothing is there).
    static std::unique_ptr<Sync::ChangeSyncItem> localChange(Sync::ChangeType type, Sync::ItemType itemType,
                                                             const std::string &path,
                                                             const Corvane::OVSyncableItem *cached)
    {
        auto change = std::make_unique<Sync::ChangeSyncItem>(itemType, Sync::LocalScanner::scanItem(path),
                                                             cached ? cacheItem(*cached, itemType) : nullptr);
        change->setChangeDesc({type, Sync::Local});
        return change;
    }

    bool fileCached(const std::string &guid) const { return store->getFileItemByGuid(guid) != nullptr; }
    bool folderCached(const std::string &guid) const { return store->getFolderItemByGuid(guid) != nullptr; }

    // Whether the server holds the item, out of the trash.
    bool liveOnServer(qint64 id)
    {
        for (const auto &entry : server.state().tree(kUser))
            if (entry.id == id)
                return !entry.trashed;
        return false;
    }

    std::unique_ptr<Corvane::FileSystemStore> store;
    RemoteTestItems::IncomingStoreFiles incoming;
    RecordingEventSender events;
};
