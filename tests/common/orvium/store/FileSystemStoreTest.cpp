/*
 * Exercises FileSystemStore, which puts a folder store and a file store behind one interface,
 * against database files. The fixture builds the store from both parts, and the tests add records
 * and then query by path, guid, id, link, sharing or status. Records stay owned by the test and
 * are passed as raw pointers. The last test builds stores with a broken or absent part to see how
 * errors surface.
 */
#include "common/orvium/store/FileSystemStore.h"

#include "StoreTestSupport.h"
#include "common/orvium/store/OVFolderItemsStore.h"
#include "common/orvium/store/OVItemsStore.h"

#include <gtest/gtest.h>

#include <memory>

using namespace Corvane;
using Paths = std::vector<std::string>;

namespace {

// With the default parentGuid the folder has no parent. The record starts as ItemInSync, and tests
// that need another status set it before adding.
std::unique_ptr<OVFolderItemInfo> folderRecord(const std::string &guid, const std::string &path,
                                               const std::string &parentGuid = std::string())
{
    std::unique_ptr<OVFolderItemInfo> folder(new OVFolderItemInfo);
    folder->setGuid(guid);
    folder->setLocalItemPath(path);
    folder->setParentFolderGuid(parentGuid);
    folder->setStatus(ItemInSync);
    return folder;
}

// The created value matters for lists: getAllFiles returns the oldest file first.
std::unique_ptr<OVSyncItemInfo> fileRecord(const std::string &guid, const std::string &path, int64_t created)
{
    std::unique_ptr<OVSyncItemInfo> file(new OVSyncItemInfo);
    file->setGuid(guid);
    file->setLuid(path);
    file->setLocalItemPath(path);
    file->setCreationDate(created);
    file->setStatus(ItemInSync);
    return file;
}

class FileSystemStoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_store = std::make_unique<FileSystemStore>(
            std::make_unique<OVFolderItemsStore>("folder_items", StoreTest::databasePath("folder_items.db")),
            std::make_unique<OVItemsStore>("media_items", StoreTest::databasePath("media_items.db")));
        ASSERT_FALSE(m_store->hasError());
    }
    // The record is destroyed when this helper returns, so later lookups can't rely on the pointer
    // that was passed in. A failed ASSERT leaves the helper only; the calling test runs on with
    // the failure recorded.
    void addFolder(std::unique_ptr<OVFolderItemInfo> folder) { ASSERT_TRUE(m_store->addFolder(folder.get())); }
    void addFile(std::unique_ptr<OVSyncItemInfo> file) { ASSERT_TRUE(m_store->addFile(file.get())); }

    std::unique_ptr<FileSystemStore> m_store;
};

} // namespace

TEST_F(FileSystemStoreTest, LookupsByPathGuidIdAndLink)
{
    auto folder = folderRecord("it's-a-guid", "/root/Ünïcødé's");
    folder->setLinkId(42);
    addFolder(std::move(folder));
    auto file = fileRecord("f'1", "/root/Ünïcødé's/a'b.txt", 1);
    // Added directly and not through addFile, because the record is needed again: adding gives it
    // the id that getFileItemById is asked for below.
    ASSERT_TRUE(m_store->addFile(file.get()));

    EXPECT_EQ(m_store->getFolderGuid("/root/Ünïcødé's"), "it's-a-guid");
    EXPECT_EQ(m_store->getFolderGuid("/root/none"), "");
    ASSERT_NE(m_store->getFolderItemByGuid("it's-a-guid"), nullptr);
    // The link id is a number in the record but is looked up as text.
    ASSERT_NE(m_store->getFolderItemByLinkId("42"), nullptr);
    EXPECT_EQ(m_store->getFolderItemByLinkId("43"), nullptr);
    EXPECT_EQ(m_store->getFileByPath("/root/Ünïcødé's/a'b.txt")->getGuid(), "f'1");
    EXPECT_EQ(m_store->getFileItemByGuid("f'1")->getLocalItemPath(), "/root/Ünïcødé's/a'b.txt");
    EXPECT_EQ(m_store->getFileItemById(file->getId())->getGuid(), "f'1");
    EXPECT_EQ(m_store->getFileItemById(-1), nullptr);
    // Files are not folders: each lookup asks its own store.
    EXPECT_EQ(m_store->getFolderByPath("/root/Ünïcødé's/a'b.txt"), nullptr);
}

TEST_F(FileSystemStoreTest, SubfoldersOfAGuidWithAnApostrophe)
{
    addFolder(folderRecord("p'1", "/root/P"));
    addFolder(folderRecord("c1", "/root/P/c1", "p'1"));
    addFolder(folderRecord("", "/root/P/pending", "p'1"));
    addFolder(folderRecord("c2", "/root/P/c2", "p'1"));
    // The parent "p" is only the start of "p'1", so this folder would show up below if the guid
    // were cut at the apostrophe.
    addFolder(folderRecord("other", "/root/Q/x", "p"));
    // A crafted value stays a value.
    addFolder(folderRecord("sneaky", "/root/S", "x' OR '1'='1"));

    // The pending folder has the same parent but no guid yet, so it is left out.
    EXPECT_EQ(m_store->getSyncedSubfoldersGuid("p'1"), (Paths{"c1", "c2"}));
    EXPECT_EQ(m_store->getSyncedSubfoldersGuid("x' OR '1'='1"), (Paths{"sneaky"}));
    EXPECT_EQ(m_store->getSyncedSubfoldersGuid("' OR 1=1 --"), Paths{});
    // "/root/P" was stored with an empty parent, so a plain comparison would return "p'1" here. An
    // empty guid has to give no subfolders.
    EXPECT_EQ(m_store->getSyncedSubfoldersGuid(""), Paths{});
}

TEST_F(FileSystemStoreTest, SharedAndSelectiveSyncFolders)
{
    // A folder counts as shared through its share type or its link id, where -1 means no link. So
    // "/root/haslink" is listed although its type is 0. Status 13 puts a folder in the disabled
    // list and 17 in the re-enabled one, whether it is shared or not.
    const struct { const char *path; int shareType; int64_t linkId; int status; } folders[] = {
        {"/root/plain", 0, -1, 1},   {"/root/shared", 1, -1, 1}, {"/root/link", 2, -1, 13},
        {"/root/haslink", 0, 7, 17}, {"/root/off", 0, -1, 13},  {"/root/on", 0, -1, 17},
    };
    for (const auto &f : folders) {
        auto folder = folderRecord(std::string("g") + f.path, f.path);
        folder->setShareType(OVFolderItemInfo::FolderShareType(f.shareType));
        folder->setLinkId(f.linkId);
        folder->setStatus(EItemInfoStatus(f.status));
        if (f.shareType == 1)
            folder->setAccess(OVFolderItemInfo::READ_ONLY);
        addFolder(std::move(folder));
    }
    EXPECT_EQ(m_store->getSharedFolders(), (Paths{"/root/shared", "/root/link", "/root/haslink"}));

    const std::vector<Sync::FolderShareInfo> infos = m_store->getSharedFoldersInfo();
    ASSERT_EQ(infos.size(), 3u);
    EXPECT_EQ(infos[0].guid, "g/root/shared");
    EXPECT_EQ(infos[0].access, OVFolderItemInfo::READ_ONLY);
    EXPECT_FALSE(infos[0].hasLink);
    EXPECT_EQ(infos[2].path, "/root/haslink");
    EXPECT_EQ(infos[2].shareType, OVFolderItemInfo::PLAIN);
    EXPECT_TRUE(infos[2].hasLink);

    EXPECT_EQ(m_store->getSelectiveSyncDisabledFolders(), (Paths{"/root/link", "/root/off"}));
    EXPECT_EQ(m_store->getSelectiveSyncReenabledFolders(), (Paths{"/root/haslink", "/root/on"}));
}

TEST_F(FileSystemStoreTest, FilesAwaitingValidation)
{
    // The first two rows qualify. Each of the others misses on one point: upload status 1, no
    // guid, or item status 4 instead of 1.
    const struct { const char *guid; int uploadStatus; int status; } files[] = {
        {"scanning", 0, 1}, {"not-yet", 5, 1}, {"done", 1, 1}, {"", 0, 1}, {"uploading", 5, 4},
    };
    // Serves as creation date and as path suffix, which keeps the paths distinct and gives the
    // files a known age order.
    int created = 0;
    for (const auto &f : files) {
        auto file = fileRecord(f.guid, std::string("/root/") + f.guid + std::to_string(created), created);
        ++created;
        file->setUploadStatus(UploadStatus(f.uploadStatus));
        file->setStatus(EItemInfoStatus(f.status));
        addFile(std::move(file));
    }
    const ItemsList<OVSyncItemInfo> waiting = m_store->getItemsNotValidated();
    ASSERT_EQ(waiting.size(), 2u);
    EXPECT_EQ(waiting.at(0)->getGuid(), "scanning");
    EXPECT_EQ(waiting.at(1)->getGuid(), "not-yet");
}

TEST_F(FileSystemStoreTest, BatchesListsAndRemovals)
{
    // owned keeps the records alive while files lends their raw pointers to the batch calls.
    std::vector<std::unique_ptr<OVSyncItemInfo>> owned;
    std::vector<OVStoreEntry *> files;
    for (int i = 0; i < 3; ++i) {
        // Dates run backwards, 30, 29, 28, so "f2" is the oldest and age order differs from
        // insertion order.
        owned.push_back(fileRecord("f" + std::to_string(i), "/root/" + std::to_string(i), 30 - i));
        files.push_back(owned.back().get());
    }
    std::vector<OVStoreEntry *> none;
    // An empty batch is a success, not an error.
    EXPECT_TRUE(m_store->addFiles(none));
    EXPECT_TRUE(m_store->updateFiles(none));
    EXPECT_TRUE(m_store->removeFiles({}));
    EXPECT_TRUE(m_store->addFolders(none));
    EXPECT_TRUE(m_store->updateFolders(none));
    EXPECT_TRUE(m_store->removeFolders({}));

    ASSERT_TRUE(m_store->addFiles(files));
    const CacheItemsList all = m_store->getAllFiles();
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all.at(0)->getTextField("guid"), "f2"); // oldest first

    owned[0]->setName("renamed");
    EXPECT_TRUE(m_store->updateFiles(files));
    EXPECT_EQ(m_store->getFileItemByGuid("f0")->getName(), "renamed");
    EXPECT_TRUE(m_store->removeFile(owned[0].get()));
    // The id was filled in by addFiles. With "f0" and "f1" gone, one of the three files is left.
    EXPECT_TRUE(m_store->removeFiles({static_cast<uint32_t>(owned[1]->getId())}));
    EXPECT_EQ(m_store->getAllFiles().size(), 1u);

    auto folder = folderRecord("d", "/root/d");
    ASSERT_TRUE(m_store->addFolder(folder.get()));
    folder->setName("dir");
    EXPECT_TRUE(m_store->updateItem(folder.get()));
    // Still one folder, so updateItem changed the stored row and did not add a second one.
    EXPECT_EQ(m_store->getAllFolders().size(), 1u);
    EXPECT_TRUE(m_store->removeAllEntries());
    EXPECT_EQ(m_store->getAllFolders().size(), 0u);
    EXPECT_EQ(m_store->getAllFiles().size(), 0u);
}

TEST(FileSystemStore, ErrorOfEitherStore)
{
    const std::string good = StoreTest::databasePath("media_items.db");
    // One part in error is enough for hasError, even with a good file store. Lookups then return
    // null or an empty list, and removeAllEntries reports failure.
    FileSystemStore brokenFolders(std::make_unique<OVFolderItemsStore>("folder_items", ""),
                                  std::make_unique<OVItemsStore>("media_items", good));
    EXPECT_TRUE(brokenFolders.hasError());
    EXPECT_EQ(brokenFolders.getFolderByPath("/x"), nullptr);
    EXPECT_TRUE(brokenFolders.getSharedFolders().empty());
    EXPECT_FALSE(brokenFolders.removeAllEntries());

    FileSystemStore brokenFiles(std::make_unique<OVFolderItemsStore>("folder_items", StoreTest::databasePath("f.db")),
                                std::make_unique<OVItemsStore>("media_items", ""));
    EXPECT_TRUE(brokenFiles.hasError());
    // Null parts are reported through hasError as well, so construction itself must cope with
    // them.
    FileSystemStore missing(nullptr, nullptr);
    EXPECT_TRUE(missing.hasError());
}
