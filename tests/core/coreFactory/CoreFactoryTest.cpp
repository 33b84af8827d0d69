/*
 * Checks what the core factory hands out, using a real configuration, cache databases on disk and
 * a temporary root folder. The fixture sets up a user, marks it logged in and gives it the root
 * folder, because the factory opens the caches, and builds what depends on them, only when both
 * are in place. The tests reach the main and the incoming store through the factory's plug-in
 * manager and judge them by the store interface, the log or direct SQL. Where a test is about
 * reopening, the first factory or stores go out of scope before the next factory is made, so that
 * it must work from the files.
 */
#include "common/client/ClientConfig.h"
#include "common/orvium/OVMediaRequestManager.h"
#include "common/orvium/store/FileSystemStore.h"
#include "common/orvium/store/FileSystemStoreInterface.h"
#include "common/orvium/store/OVFolderItemInfo.h"
#include "common/orvium/store/OVFolderItemsStore.h"
#include "common/orvium/store/OVItemsStore.h"
#include "common/orvium/store/OVStoreInterface.h"
#include "common/utils/PlatformAdapter.h"
#include "core/coreFactory/CoreFactory.h"
#include "core/syncTagStatus/SyncTagStatusProviderInterface.h"
#include "core/syncTagStatus/ToolsOptionsProvider.h"
#include "core/coreUtils/CoreUtils.h"
#include "core/selectiveSync/SelectiveSyncDataHandler.h"
#include "core/sync/FileSystemSyncManagerInterface.h"
#include "core/sync/SourcePluginManager.h"
#include "sapi/profile/ProfileRequestManagerInterface.h"
#include "sync/LocalScannerInterface.h"
#include "sync/LocalSyncItem.h"
#include "sync/RemoteScanner.h"
#include "sync/filters/FileSizeFilter.h"
#include "sync/filters/Filter.h"
#include "sync/filters/InvalidCharsFilter.h"
#include "sync/filters/LocalItemFilter.h"
#include "sync/validation/ValidationStatusHandler.h"
#include "support/LogCapture.h"
#include "support/TestFiles.h"
#include "common/orvium/store/StoreTestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <set>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

using Corvane::SourcePluginManager;
using KVX::CoreFactory;

namespace {

// The first two files belong to the main store and the other two to the incoming store. Each name
// is the table's name followed by ".db".
const char *const kDatabases[] = {"folder_items.db", "media_items.db", "incoming_folder_items.db",
                                  "incoming_media_items.db"};

// Root writes to any file whatever its mode: a test that needs a read-only file runs again in a
// process of its own as this user.
const char *const kUnprivilegedVariable = "SYNC_TEST_UNPRIVILEGED";
// Serves as user id and group id alike. No account with this number has to exist, since lchown,
// setgid and setuid take bare numbers.
const uid_t kUnprivilegedUser = 65534;

// Gives the folder and everything below it to the user.
void giveTree(const QString &folder, uid_t user)
{
    ::lchown(QFile::encodeName(folder).constData(), user, user);
    // The iterator does not return the folder itself, which is why that is handed over separately
    // above. Links are not followed without the FollowSymlinks flag, and lchown changes a link and
    // not its target, so nothing outside the tree gets a new owner.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        ::lchown(QFile::encodeName(it.next()).constData(), user, user);
}

// Runs one test of this program as the unprivileged user; true when it passed there.
::testing::AssertionResult passesUnprivileged(const std::string &test)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The variable tells SetUp in the child to give up root. The test body there then finds a user
    // id other than 0 and runs its real checks instead of starting another child.
    environment.insert(kUnprivilegedVariable, "1");
    child.setProcessEnvironment(environment);
    // Both output channels are merged so that the single readAll below returns everything the
    // child printed, for the check and for the failure message.
    child.setProcessChannelMode(QProcess::MergedChannels);
    // applicationFilePath needs an existing QCoreApplication. The filter has to name exactly one
    // test, because the check below looks for one passed test.
    child.start(QCoreApplication::applicationFilePath(), {QString::fromStdString("--gtest_filter=" + test)});
    // False means that two minutes have passed or that the child could not be started. The second
    // wait after kill lets the process end before the QProcess object is destroyed.
    if (!child.waitForFinished(120000)) {
        child.kill();
        child.waitForFinished();
        return ::testing::AssertionFailure() << "the unprivileged run did not end";
    }
    const QByteArray output = child.readAll();
    // The exit code alone is not enough: GoogleTest also returns 0 when the filter matches nothing
    // or the test is skipped, and then reports 0 passed tests. Such a run counts as a failure
    // here.
    if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0 || !output.contains("[  PASSED  ] 1 test"))
        return ::testing::AssertionFailure() << output.toStdString();
    return ::testing::AssertionSuccess();
}

// A configuration of its own per test with a logged-in user and a root folder.
class CoreFactoryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        // Only the child started by passesUnprivileged has the variable set. Once the user has
        // been switched, geteuid is no longer 0 and the block is passed over.
        if (std::getenv(kUnprivilegedVariable) && ::geteuid() == 0) {
            // Nothing but the temporary HOMEs and root folder has been made yet.
            giveTree(QString::fromUtf8(std::getenv("HOME")), kUnprivilegedUser);
            if (const char *processHome = std::getenv("SYNC_TEST_PROCESS_HOME"))
                giveTree(QString::fromUtf8(processHome), kUnprivilegedUser);
            // Ownership has to change while the process is still root; afterwards the new user
            // could neither take over these folders nor write to them.
            giveTree(m_root.path(), kUnprivilegedUser);
            // The order matters: groups first, then the group id, and the user id last. After
            // setuid the process has no right left to change its groups.
            ASSERT_EQ(::setgroups(0, nullptr), 0);
            ASSERT_EQ(::setgid(kUnprivilegedUser), 0);
            ASSERT_EQ(::setuid(kUnprivilegedUser), 0);
        }
        // The fixture owns the returned object and deletes it in TearDown.
        config = ClientConfig::getInstance(context(), "sapi");
        ASSERT_NE(config, nullptr);
        logIn("alice");
    }
    // GoogleTest calls this even when SetUp has failed. The pointer may still be null then, which
    // delete accepts. The factories are locals of the test bodies and are gone by now, so none
    // outlives the configuration it was given.
    void TearDown() override
    {
        delete config;
        config = nullptr;
    }

    // The user comes first because the root folder is kept per user: the path has to be set after
    // the switch to reach the right one. A failed assertion leaves only this helper; the calling
    // test is marked as failed but goes on.
    void logIn(const std::string &userId)
    {
        ASSERT_TRUE(config->setUpUser(userId));
        config->setLoggedInFlag(true);
        ASSERT_TRUE(config->setRootFolderPath(root()));
    }
    // The name of the running test is part of the context, so every test gets a configuration
    // separate from the others.
    std::string context() const
    {
        return std::string("Corvane Test/") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    }
    std::string root() const { return m_root.path().toStdString(); }
    // The folder is named after the hashed id of the current user, so this is valid only after
    // setUpUser and gives another path once the user changes.
    std::string cacheFolder() const
    {
        return Corvane::PlatformAdapter::getConfigFolder() + "/cache/" + config->getHashedUserId();
    }

    // Only path and guid are filled in, which is enough for the store to accept the entry. The
    // path is printed on failure, as the helper is called from many places.
    static void addFolder(Corvane::FileSystemStoreInterface &store, const std::string &path, const std::string &guid)
    {
        Corvane::OVFolderItemInfo folder;
        folder.setLocalItemPath(path);
        folder.setGuid(guid);
        ASSERT_TRUE(store.addFolder(&folder)) << path;
    }
    static void addFile(Corvane::FileSystemStoreInterface &store, const std::string &path, const std::string &guid)
    {
        Corvane::OVSyncItemInfo file;
        file.setLocalItemPath(path);
        file.setGuid(guid);
        ASSERT_TRUE(store.addFile(&file)) << path;
    }

    ClientConfig *config = nullptr;

private:
    // As a member of the fixture it is destroyed after TearDown, so the root folder still exists
    // while the configuration is being deleted.
    QTemporaryDir m_root;
};

// A new user gets the four cache files in the user's cache folder; a second factory opens the
// same files again and reads what the first one wrote.
TEST_F(CoreFactoryTest, OpensTheUsersCachesAndReopensThem)
{
    {
        // The inner block ends the life of both the factory and the manager, so the second factory
        // below has to read the files and cannot share open stores.
        CoreFactory factory(*config);
        std::shared_ptr<SourcePluginManager> manager = factory.getSourcePluginManager();
        ASSERT_NE(manager, nullptr);
        ASSERT_NE(manager->getFileSystemStore(), nullptr);
        ASSERT_NE(manager->getIcomingFileSystemStore(), nullptr);
        EXPECT_FALSE(manager->getFileSystemStore()->hasError());
        EXPECT_FALSE(manager->getIcomingFileSystemStore()->hasError());
        for (const char *name : kDatabases)
            EXPECT_TRUE(TestFiles::exists(cacheFolder() + "/" + name)) << name;
        // getStorePath takes the table name without an extension and returns the full path of its
        // database file.
        EXPECT_EQ(manager->getStorePath("media_items"), cacheFolder() + "/media_items.db");

        // The folder goes into the main store and the file into the incoming one. The counts at
        // the end, 1 incoming file and 0 main files, show that the two stay apart after reopening.
        addFolder(*manager->getFileSystemStore(), root() + "/docs", "11");
        addFile(*manager->getIcomingFileSystemStore(), root() + "/docs/a.jpg", "12");
        // The same manager while the user stays logged in.
        EXPECT_EQ(factory.getSourcePluginManager(), manager);
    }
    CoreFactory second(*config);
    std::shared_ptr<SourcePluginManager> manager = second.getSourcePluginManager();
    ASSERT_NE(manager, nullptr);
    auto folder = manager->getFileSystemStore()->getFolderByPath(root() + "/docs");
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(folder->getGuid(), "11");
    EXPECT_EQ(manager->getIcomingFileSystemStore()->getAllFiles().size(), 1u);
    EXPECT_EQ(manager->getFileSystemStore()->getAllFiles().size(), 0u);
}

// The selective-sync handler works on the user's folder cache with full paths, though the cache
// keeps them relative to the root folder.
TEST_F(CoreFactoryTest, SelectiveSyncHandlerWorksOnTheUsersFolderCache)
{
    CoreFactory factory(*config);
    std::shared_ptr<SourcePluginManager> manager = factory.getSourcePluginManager();
    ASSERT_NE(manager, nullptr);
    Corvane::OVFolderItemInfo folder;
    folder.setLocalItemPath(root() + "/docs");
    folder.setName("docs");
    folder.setGuid("11");
    folder.setStatus(Corvane::ItemInSync);
    // Written through the manager's store and then read through the handler, which shows that both
    // work on the same cache.
    ASSERT_TRUE(manager->getFileSystemStore()->addFolder(&folder));
    std::unique_ptr<SelectiveSyncDataHandler> handler = factory.getSelectiveSyncDataHandler();
    ASSERT_NE(handler, nullptr);
    std::vector<SelectiveSyncItemInfo> items;
    ASSERT_TRUE(handler->getItems(items, false));
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].path, root() + "/docs");
    EXPECT_TRUE(handler->updateItems({{root() + "/docs", "docs", SelectiveSyncItemInfo::Disabled}}, false));
    // The change made through the handler is visible in the manager's store at once, without
    // reopening, and again as a full path.
    EXPECT_EQ(manager->getFileSystemStore()->getSelectiveSyncDisabledFolders(), std::vector<std::string>{root() + "/docs"});
}

// The caches keep local paths relative to the root folder, in all four databases, while the
// stores hand out and look up full paths.
TEST_F(CoreFactoryTest, CachesKeepLocalPathsRelativeToTheRoot)
{
    {
        // The stores are closed at the end of this block, before the database files are read
        // directly.
        CoreFactory factory(*config);
        std::shared_ptr<SourcePluginManager> manager = factory.getSourcePluginManager();
        ASSERT_NE(manager, nullptr);
        addFolder(*manager->getFileSystemStore(), root(), "10");
        addFolder(*manager->getFileSystemStore(), root() + "/Docs", "11");
        addFile(*manager->getFileSystemStore(), root() + "/Docs/a.txt", "12");
        addFolder(*manager->getIcomingFileSystemStore(), root() + "/In", "13");
        addFile(*manager->getIcomingFileSystemStore(), root() + "/In/b.txt", "14");
    }
    // Reads the column straight from the file, past the stores, which would turn the paths back
    // into full ones. The set makes the comparison independent of the row order.
    const auto stored = [this](const std::string &db, const std::string &table) {
        std::set<std::string> paths;
        for (const auto &row : StoreTest::Inspector(cacheFolder() + "/" + db).rows("SELECT local_item_path FROM " + table))
            paths.insert(row.at(0));
        return paths;
    };
    // With the root /r, the path /r/Docs is kept as "./Docs" and /r itself as "./".
    EXPECT_EQ(stored("folder_items.db", "folder_items"), (std::set<std::string>{"./", "./Docs"}));
    EXPECT_EQ(stored("media_items.db", "media_items"), (std::set<std::string>{"./Docs/a.txt"}));
    EXPECT_EQ(stored("incoming_folder_items.db", "incoming_folder_items"), (std::set<std::string>{"./In"}));
    EXPECT_EQ(stored("incoming_media_items.db", "incoming_media_items"), (std::set<std::string>{"./In/b.txt"}));

    CoreFactory factory(*config);
    std::shared_ptr<SourcePluginManager> manager = factory.getSourcePluginManager();
    ASSERT_NE(manager, nullptr);
    Corvane::FileSystemStoreInterface &store = *manager->getFileSystemStore();
    // The root folder is looked up by its plain path without a trailing slash, although it is
    // stored as "./".
    EXPECT_EQ(store.getFolderGuid(root()), "10");
    auto file = store.getFileByPath(root() + "/Docs/a.txt");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->getLocalItemPath(), root() + "/Docs/a.txt");
    std::set<std::string> folders;
    for (const Corvane::OVStoreEntry *folder : store.getAllFolders())
        folders.insert(folder->getTextField("local_item_path"));
    EXPECT_EQ(folders, (std::set<std::string>{root(), root() + "/Docs"}));
}

// Caches written with full paths, as every earlier version wrote them, are converted when they
// are opened, and every item is still found.
TEST_F(CoreFactoryTest, CachesWithFullPathsAreMigratedAtOpening)
{
    // The stores below are built directly and not by the factory, so the cache folder has to be
    // made here first.
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(cacheFolder())));
    {
        // Built without any knowledge of the root folder, these stores write the paths just as
        // they are given. That produces the full-path caches which the factory is to convert.
        Corvane::FileSystemStore items(
            std::make_unique<Corvane::OVFolderItemsStore>("folder_items", cacheFolder() + "/folder_items.db"),
            std::make_unique<Corvane::OVItemsStore>("media_items", cacheFolder() + "/media_items.db"));
        Corvane::FileSystemStore incoming(
            std::make_unique<Corvane::OVFolderItemsStore>("incoming_folder_items",
                                                          cacheFolder() + "/incoming_folder_items.db"),
            std::make_unique<Corvane::OVItemsStore>("incoming_media_items", cacheFolder() + "/incoming_media_items.db"));
        addFolder(items, root(), "10");
        addFolder(items, root() + "/Docs", "11");
        for (int i = 0; i < 50; ++i)
            addFile(items, root() + "/Docs/f" + std::to_string(i), "f" + std::to_string(i));
        // Nothing is added to the incoming folder table, which is why the queries below look at
        // only three of the four databases.
        addFile(incoming, root() + "/Docs/in", "21");
    }

    CoreFactory factory(*config);
    std::shared_ptr<SourcePluginManager> manager = factory.getSourcePluginManager();
    ASSERT_NE(manager, nullptr);
    Corvane::FileSystemStoreInterface &store = *manager->getFileSystemStore();
    EXPECT_EQ(store.getFolderGuid(root()), "10");
    EXPECT_EQ(store.getFolderGuid(root() + "/Docs"), "11");
    for (int i = 0; i < 50; ++i) {
        // The lookup by full path has to find each file under its own guid, so rows may be neither
        // lost nor mixed up by the conversion.
        auto file = store.getFileByPath(root() + "/Docs/f" + std::to_string(i));
        ASSERT_NE(file, nullptr) << i;
        EXPECT_EQ(file->getGuid(), "f" + std::to_string(i));
    }
    ASSERT_EQ(manager->getIcomingFileSystemStore()->getAllFiles().size(), 1u);
    EXPECT_EQ(manager->getIcomingFileSystemStore()->getAllFiles().at(0)->getTextField("local_item_path"),
              root() + "/Docs/in");

    for (const auto &[db, table] : std::vector<std::pair<std::string, std::string>>{
             {"folder_items.db", "folder_items"},
             {"media_items.db", "media_items"},
             {"incoming_media_items.db", "incoming_media_items"}}) {
        StoreTest::Inspector inspector(cacheFolder() + "/" + db);
        // Counts the rows left unconverted. The root entry "./" passes as well, because % also
        // matches an empty rest.
        EXPECT_EQ(inspector.value("SELECT count(*) FROM " + table + " WHERE local_item_path NOT LIKE './%'"), "0")
            << table;
    }
    // The files run from "./Docs/f0" to "./Docs/f49". Exactly 50 matches show that the conversion
    // neither dropped nor doubled a row.
    EXPECT_EQ(StoreTest::Inspector(cacheFolder() + "/media_items.db")
                  .value("SELECT count(*) FROM media_items WHERE local_item_path LIKE './Docs/f%'"),
              "50");
}

// Without a login or a root folder no store is opened and nothing store-bound is built; what
// needs no store is built all the same.
TEST_F(CoreFactoryTest, StoreBoundProductsNeedALoginAndARootFolder)
{
    struct Case
    {
        const char *name;
        bool loggedIn;
        bool withRoot;
    };
    // Each case lacks exactly one of the two conditions, so either one missing must be enough to
    // refuse.
    const Case cases[] = {{"logged out", false, true}, {"no root folder", true, false}};
    for (const Case &c : cases) {
        // SetUp has already given alice a root folder, so the case without one needs a user who
        // has not been set up in this test before.
        SCOPED_TRACE(c.name);
        // A user set up for the first time has no root folder yet.
        ASSERT_TRUE(config->setUpUser(c.withRoot ? "alice" : "bob"));
        if (c.withRoot)
            ASSERT_TRUE(config->setRootFolderPath(root()));
        config->setLoggedInFlag(c.loggedIn);
        // Checks the setup itself: without this, a root folder left in place would make the second
        // case test something else.
        ASSERT_EQ(config->getRootFolderPath().empty(), !c.withRoot);
        LogCapture log;
        CoreFactory factory(*config);
        EXPECT_EQ(factory.getSourcePluginManager(), nullptr);
        EXPECT_EQ(factory.getCoreUtils(), nullptr);
        EXPECT_EQ(factory.getValidationStatusHandler(), nullptr);
        EXPECT_EQ(factory.getSelectiveSyncDataHandler(), nullptr);
        EXPECT_EQ(factory.getFileSystemSync(), nullptr);
        EXPECT_EQ(factory.getSyncTagStatusProvider(root()), nullptr);
        EXPECT_EQ(factory.getToolsOptionsProvider(), nullptr);
        // In these messages the function name runs into the text without a space. The strings have
        // to match what is logged, letter by letter.
        EXPECT_TRUE(log.contains(el::Level::Error, "getSyncTagStatusProviderplugins are not initialized"));
        EXPECT_TRUE(log.contains(el::Level::Error, "getToolsOptionsProviderplugins are not initialized"));
        EXPECT_TRUE(log.contains(el::Level::Error, "getValidationStatusHandlerplugins are not initialized"));
        EXPECT_TRUE(log.contains(el::Level::Error, "getFileSystemSyncplugins are not initialized"));
        EXPECT_TRUE(log.contains(el::Level::Error, "getSelectiveSyncDataHandlerplugins are not initialized"));
        EXPECT_TRUE(log.contains(el::Level::Error,
                                 "try to get SourcePluginManger when user not logged in or root folder is unavailable"));
        EXPECT_TRUE(log.contains(el::Level::Error, "Cannot create coreUtils: plugins are not initialized"));
        // From here on come the products that do not touch the caches: the request managers, the
        // scanners and a filter.
        EXPECT_NE(factory.getMediaRequestManager(), nullptr);
        EXPECT_NE(factory.getProfileRequestManager(), nullptr);
        EXPECT_NE(factory.getRemoteScanner(), nullptr);
        EXPECT_NE(factory.getLocalScanner(), nullptr);
        EXPECT_NE(factory.getInvalidCharsFilter(root()), nullptr);
        // A refused request must not leave empty database files behind. cacheFolder follows the
        // user of the current case.
        for (const char *name : kDatabases)
            EXPECT_FALSE(TestFiles::exists(cacheFolder() + "/" + name)) << name;
    }
}

// A cached manager is held back once the user is logged out and dropped at userLogout; the
// next request opens the stores anew.
TEST_F(CoreFactoryTest, LogoutHoldsBackAndDropsTheCachedManager)
{
    CoreFactory factory(*config);
    // A weak pointer watches the manager without keeping it alive. The shared pointer returned by
    // the call is gone after this statement, so the check below proves that the factory holds one
    // of its own.
    std::weak_ptr<SourcePluginManager> first = factory.getSourcePluginManager();
    ASSERT_FALSE(first.expired());

    config->setLoggedInFlag(false);
    // The login flag is looked at on every request, even when a manager is already cached.
    EXPECT_EQ(factory.getSourcePluginManager(), nullptr);
    EXPECT_FALSE(first.expired()) << "kept until userLogout";

    // Dropping the manager destroys it here, because no other shared pointer to it is left. A
    // caller that still kept one would hold the stores open beyond the logout.
    factory.userLogout();
    EXPECT_TRUE(first.expired()) << "the factory held the only long-lived reference";

    config->setLoggedInFlag(true);
    // The same factory can be used again after a logout and a new login; it does not have to be
    // replaced.
    std::shared_ptr<SourcePluginManager> second = factory.getSourcePluginManager();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second->getFileSystemStore(), nullptr);
    EXPECT_NE(factory.getCoreUtils(), nullptr);
    EXPECT_NE(factory.getValidationStatusHandler(), nullptr);
    EXPECT_NE(factory.getSyncTagStatusProvider(root()), nullptr);
    EXPECT_NE(factory.getToolsOptionsProvider(), nullptr);
}

// The file-system sync needs all three media extension lists; it is a first sync exactly while
// the user has no last file-system sync time.
TEST_F(CoreFactoryTest, FileSystemSyncNeedsTheExtensionListsAndKnowsAFirstSync)
{
    struct Case
    {
        const char *name;
        std::vector<std::string> pictures, videos, audios;
        int64_t lastSyncTime;
        bool built;
    };
    // Each of the first three cases leaves just one list empty, so every list is shown to be
    // required on its own.
    const Case cases[] = {
        {"no pictures", {}, {"mp4"}, {"mp3"}, 0, false},
        {"no videos", {"jpg"}, {}, {"mp3"}, 0, false},
        {"no audios", {"jpg"}, {"mp4"}, {}, 0, false},
        {"first sync", {"jpg"}, {"mp4"}, {"mp3"}, 0, true},
        {"later sync", {"jpg", "png"}, {"mp4"}, {"mp3"}, 1700000000, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The setters accept an empty list and return true; it is the factory that refuses it
        // later on.
        ASSERT_TRUE(config->setPictureExtensions(c.pictures));
        ASSERT_TRUE(config->setVideoExtensions(c.videos));
        ASSERT_TRUE(config->setAudioExtensions(c.audios));
        config->setLastFsSyncTime(c.lastSyncTime);
        // A new capture for each case keeps an error logged for one case from counting for the
        // next.
        LogCapture log;
        CoreFactory factory(*config);
        std::unique_ptr<Corvane::FileSystemSyncManagerInterface> sync = factory.getFileSystemSync();
        ASSERT_EQ(sync != nullptr, c.built);
        // The error must appear exactly when nothing is built, so a successful case also fails if
        // it logs one.
        EXPECT_EQ(log.contains(el::Level::Error, "getFileSystemSync: Error in supported extensions configuration: "),
                  !c.built);
        if (!sync)
            continue;
        EXPECT_EQ(sync->getName(), "FileSystem");
        // A last sync time of 0 means that there has been no sync yet; 1700000000 makes it a later
        // one.
        EXPECT_EQ(sync->isFirstSync(), c.lastSyncTime == 0);
    }
}

// A user id that cannot name a folder safely never reaches the file system as it stands: the
// caches stay inside the configuration folder's cache folder.
TEST_F(CoreFactoryTest, UnsafeUserIdsStayInsideTheCacheFolder)
{
    // The ids cover a bare parent reference, one followed by a name, and a separator in the
    // middle.
    for (const char *userId : {"..", "../escape", "a/b"}) {
        SCOPED_TRACE(userId);
        logIn(userId);
        CoreFactory factory(*config);
        std::shared_ptr<SourcePluginManager> manager = factory.getSourcePluginManager();
        ASSERT_NE(manager, nullptr);
        const std::string path = manager->getStorePath("folder_items");
        const std::string cacheRoot = Corvane::PlatformAdapter::getConfigFolder() + "/cache/";
        // rfind with position 0 tests whether the path starts with the cache folder.
        ASSERT_EQ(path.rfind(cacheRoot, 0), 0u) << path;
        const std::string rest = path.substr(cacheRoot.size());
        // The rest should be one folder and the file name, so the first slash is also the last.
        // Used as it stands, "a/b" would give a/b/folder_items.db with two slashes.
        EXPECT_EQ(rest.find('/'), rest.rfind('/')) << "one folder below the cache folder: " << rest;
        EXPECT_EQ(rest.find(".."), std::string::npos) << rest;
        EXPECT_TRUE(TestFiles::exists(path));
    }
}

// The first free backup name; a taken name is free when its file can be removed.
TEST(SourcePluginManagerBackup, FirstFreeBackupName)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string db = TestFiles::path(dir) + "/incoming_media_items.db";
    // Makes a name that cannot be freed. The file inside matters, since it keeps the folder from
    // being removed as an empty one.
    auto blocker = [](const std::string &path) {
        // A folder with content cannot be unlinked like a file.
        ASSERT_EQ(::mkdir(path.c_str(), 0700), 0) << path;
        TestFiles::write(path + "/keep", "x");
    };

    EXPECT_EQ(SourcePluginManager::getBackupStoreDestination(db), db + ".back");

    // The call does more than choose a name: it deletes the file that holds it. It should
    // therefore be made only when the backup is about to be written.
    TestFiles::write(db + ".back", "old backup");
    EXPECT_EQ(SourcePluginManager::getBackupStoreDestination(db), db + ".back");
    EXPECT_FALSE(TestFiles::exists(db + ".back")) << "an older backup is replaced";

    // With ".back" blocked the search goes on to ".back1", and with that blocked too to ".back2",
    // where the old file is removed and the name returned.
    blocker(db + ".back");
    EXPECT_EQ(SourcePluginManager::getBackupStoreDestination(db), db + ".back1");
    blocker(db + ".back1");
    TestFiles::write(db + ".back2", "removable");
    EXPECT_EQ(SourcePluginManager::getBackupStoreDestination(db), db + ".back2");
}

// A read-only incoming media database is moved aside and rebuilt with the files it held; the
// folder database is opened as it was.
TEST_F(CoreFactoryTest, ReadOnlyIncomingCacheIsRebuiltWithItsEntries)
{
    // As root the real checks run in the child, and this process only passes on their result. The
    // string has to follow any renaming of the test or its fixture.
    if (::geteuid() == 0) {
        EXPECT_TRUE(passesUnprivileged("CoreFactoryTest.ReadOnlyIncomingCacheIsRebuiltWithItsEntries"));
        return;
    }
    {
        CoreFactory factory(*config);
        auto manager = factory.getSourcePluginManager();
        ASSERT_NE(manager, nullptr);
        // Two files and one folder give different counts, so the checks at the end can tell the
        // rebuilt table from the untouched one.
        addFile(*manager->getIcomingFileSystemStore(), root() + "/a.jpg", "21");
        addFile(*manager->getIcomingFileSystemStore(), root() + "/b.jpg", "22");
        addFolder(*manager->getIcomingFileSystemStore(), root() + "/docs", "23");
    }
    const std::string media = cacheFolder() + "/incoming_media_items.db";
    TestFiles::write(media + ".back", "an older backup");
    // The stores have been closed by the block above, so the next factory meets the read-only file
    // when it opens it.
    ASSERT_EQ(::chmod(media.c_str(), 0444), 0);
    if (::access(media.c_str(), W_OK) == 0)
        GTEST_SKIP() << "the file stays writable for this user";

    // The capture has to exist before the manager is requested, because the message is logged
    // while the stores are being opened.
    LogCapture log;
    CoreFactory factory(*config);
    auto manager = factory.getSourcePluginManager();
    ASSERT_NE(manager, nullptr);
    Corvane::FileSystemStoreInterface *incoming = manager->getIcomingFileSystemStore();
    ASSERT_NE(incoming, nullptr);
    EXPECT_TRUE(log.contains(el::Level::Error, "incoming_media_items: is read-only, try to reset it"));
    EXPECT_FALSE(log.contains("incoming_folder_items: is read-only"));
    EXPECT_FALSE(incoming->getMediaItemsStore()->isReadOnly());
    // Both files were carried over from the old database into the new one, and the folder is still
    // there because its own database was left alone.
    EXPECT_EQ(incoming->getAllFiles().size(), 2u);
    EXPECT_EQ(incoming->getAllFolders().size(), 1u);
    // The older backup has given way to the database that was moved aside under the same name.
    EXPECT_NE(TestFiles::read(media + ".back"), "an older backup");
    // No backup exists for the folder database, so only the read-only one of the two was replaced.
    EXPECT_FALSE(TestFiles::exists(cacheFolder() + "/incoming_folder_items.db.back"));
}

// The scanner built here leaves out hidden and excluded names, empty files and excluded types.
TEST_F(CoreFactoryTest, LocalScannerCarriesTheFilters)
{
    const std::string base = root();
    TestFiles::write(base + "/keep.txt", "x");
    // The name is acceptable here, so only the size of 0 can keep this file out.
    TestFiles::write(base + "/empty.txt", "");
    TestFiles::write(base + "/.hidden", "x");
    TestFiles::write(base + "/.DS_Store", "x");
    TestFiles::write(base + "/download.partial", "x");
    TestFiles::write(base + "/.syncmetadata", "x");
    ASSERT_EQ(::mkdir((base + "/.git").c_str(), 0700), 0);
    // The file name itself is harmless; it has to be missing because the folder above it is
    // excluded.
    TestFiles::write(base + "/.git/config", "x");
    ASSERT_EQ(::mkdir((base + "/docs").c_str(), 0700), 0);
    // Placed in a subfolder next to a file that is kept, this shows that the filters work below
    // the top level too.
    TestFiles::write(base + "/docs/b.tmp", "x");
    TestFiles::write(base + "/docs/c.pdf", "x");

    CoreFactory factory(*config);
    const Sync::LocalItemList items = factory.getLocalScanner()->scan(base);
    std::set<std::string> names;
    for (const Sync::LocalSyncItem *item : items.getItems())
        names.insert(item->getPath().substr(base.size()));
    EXPECT_EQ(names, (std::set<std::string>{"", "/keep.txt", "/docs", "/docs/c.pdf"}));
}

// Sizes at the edges of the file-size filter.
TEST_F(CoreFactoryTest, FileSizeFilterBounds)
{
    CoreFactory factory(*config);
    const std::unique_ptr<Sync::Filter> filter = factory.getFileSizeFilter();
    // A result of true means that the file is left out. Sizes from 1 byte up to and including
    // 4294967296, which is 4 GiB, pass; 0 and one byte more than the limit do not. The LL suffix
    // and int64_t keep these values from being cut to 32 bits, where the limit itself would become
    // 0.
    const struct
    {
        int64_t size;
        bool filtered;
    } cases[] = {{0, true}, {1, false}, {4294967296LL, false}, {4294967297LL, true}};
    for (const auto &c : cases) {
        Sync::LocalSyncItem item(Sync::File);
        item.setSize(c.size);
        EXPECT_EQ(filter->filterItem(item), c.filtered) << c.size;
    }
}

} // namespace
