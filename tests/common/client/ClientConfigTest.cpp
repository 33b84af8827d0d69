/*
 * Exercises ClientConfig against real files below HOME/.config. A test sets values through the
 * single instance, saves, and then either reads the config.ini files directly or drops the
 * instance and builds a new one from disk. The fixture holds that instance and deletes it after
 * the test, so no state in memory passes from one case to the next. A separate test starts this
 * same executable twice as child processes on one temporary HOME, to show that the second reads
 * what the first saved.
 */
#include "common/client/ClientConfig.h"

#include "common/utils/CodecUtils.h"
#include "common/utils/DeviceInfoUtils.h"
#include "common/utils/FileSystem.h"
#include "common/utils/Obfuscator.h"
#include "common/utils/LogCapture.h"
#include "common/utils/PlatformAdapter.h"
#include "common/utils/TestFiles.h"
#include "support/GermanLocale.h"
#include "support/OpenSslGcm.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <clocale>
#include <cstdlib>
#include <limits>
#include <map>
#include <string>

namespace {

// Set by the parent test for the two helper processes: the HOME they share.
const char kSharedHomeVariable[] = "CLIENT_CONFIG_TEST_SHARED_HOME";
// Doubles as the relative path below ".config", so the spaces in it are part of the folder names.
const char kSharedContext[] = "Corvane Test/Test App";

// The length is passed explicitly so that an id with a null inside is hashed whole, as the "a\0b"
// row of the user id table needs.
std::string md5Hex(const std::string &text)
{
    return QCryptographicHash::hash(QByteArray(text.data(), int(text.size())), QCryptographicHash::Md5)
        .toHex()
        .toStdString();
}

// Looks HOME up on each call, so a HOME set later by a helper process is honoured. The variable
// must be set, because a std::string cannot be built from a null pointer.
std::string configFolder()
{
    return std::string(std::getenv("HOME")) + "/.config";
}

// The keys of one node's "config.ini", parsed the way the configuration tree writes them.
std::map<std::string, std::string> nodeKeys(const std::string &nodeFolder)
{
    std::map<std::string, std::string> keys;
    const std::string text = TestFiles::read(nodeFolder + "/config.ini");
    size_t start = 0;
    // A last line without a line feed is still taken, since its end falls back to the size of the
    // text.
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(start, end - start);
        const size_t separator = line.find(" = ");
        // Splits at the first separator, so a value may contain another one: "a = b = c" gives key
        // "a" with value "b = c". "devID = " gives an empty value, while a line without the
        // separator is skipped, and at() on its key then throws and fails the test.
        if (separator != std::string::npos)
            keys[line.substr(0, separator)] = line.substr(separator + 3);
        start = end + 1;
    }
    return keys;
}

// Each test works on its own application context and drops the process's instance at its end,
// so the cases also run one after the other in one process.
class ClientConfigTest : public ::testing::Test
{
protected:
    // Runs after a failed ASSERT in the test body too, so a broken case does not leave its
    // instance to the next one.
    void TearDown() override { dropInstance(); }

    // Gives each test its own folder, such as "Corvane Test/ClearedRootFolderStaysEmpty". It can
    // be called only while a test runs, because there is no current test info otherwise.
    std::string context() const
    {
        return std::string("Corvane Test/") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    }
    std::string appFolder() const { return configFolder() + "/" + context(); }
    std::string userFolder(const std::string &node) const { return appFolder() + "/users/" + node; }

    // The arguments count only when no instance exists: getInstance hands back a living one
    // whatever is asked for. To load with another type, call dropInstance first.
    ClientConfig &instance(const std::string &authType = "sapi")
    {
        m_config = ClientConfig::getInstance(context(), authType);
        return *m_config;
    }
    // A new process's view of what is on disk.
    ClientConfig &reopen()
    {
        dropInstance();
        return instance();
    }
    // Deleting the object makes the next getInstance read from disk again. Values not yet saved
    // are lost, and references obtained from instance() or reopen() must not be used afterwards. A
    // second call is harmless, since deleting a null pointer does nothing.
    void dropInstance()
    {
        delete m_config;
        m_config = nullptr;
    }

    // Sets up a logged-in user with a root folder and saves.
    void logIn(ClientConfig &config, const std::string &userId)
    {
        // setUpUser has to come first: it loads the user's own keys and would replace a root
        // folder set before it. A failing ASSERT leaves only this helper, so the calling test
        // carries on with the failure recorded.
        ASSERT_TRUE(config.setUpUser(userId));
        config.setLoggedInFlag(true);
        config.setKeepLoggedIn(true);
        config.setLastLoggedInUser(userId);
        ASSERT_TRUE(config.setRootFolderPath("/srv/sync root"));
        ASSERT_TRUE(config.save());
    }

    ClientConfig *m_config = nullptr;
};

TEST_F(ClientConfigTest, FirstStartCreatesTheConfigurationAndLaterCallsReturnIt)
{
    // Capturing starts before the instance is created, because the message looked for is logged
    // during that first getInstance call.
    LogCapture log;
    ClientConfig &config = instance("oauth2");

    EXPECT_TRUE(log.contains(el::Level::Info, "Config not found, create from scratch"));
    // The version written by the first save is current, so init does not save again.
    EXPECT_FALSE(log.contains(el::Level::Info, "New version installed"));
    const auto app = nodeKeys(appFolder());
    EXPECT_EQ(app.at("firstRun"), "1");
    EXPECT_EQ(app.at("corvane_swv"), "29.0.1");
    EXPECT_EQ(app.at("isLoggedIn"), "0");
    const auto devInfo = nodeKeys(appFolder() + "/spds/syncml/DevInfo");
    // rfind with position 0 can match only at the very start, so a result of 0 means the id begins
    // with the prefix.
    ASSERT_EQ(devInfo.at("devID").rfind("mox-", 0), 0u) << devInfo.at("devID");
    const auto auth = nodeKeys(appFolder() + "/spds/syncml/Auth");
    EXPECT_EQ(auth.at("oauth2ClientType"), "macos");
    EXPECT_EQ(auth.at("authenticationType"), "oauth2");

    EXPECT_TRUE(config.isFirstRun());
    EXPECT_EQ(config.getDevID(), devInfo.at("devID"));
    EXPECT_EQ(config.getAuthenticationEnumType(), AuthType::OAuth2);
    EXPECT_EQ(config.getQuota(), -1);

    // While the instance lives, a different context and type are ignored: the same object comes
    // back, its type stays "oauth2", and no folder appears for the other context.
    EXPECT_EQ(ClientConfig::getInstance("Other/Context", "sapi"), &config);
    EXPECT_EQ(config.getAuthenticationType(), "oauth2");
    EXPECT_FALSE(TestFiles::exists(configFolder() + "/Other/Context"));
}

TEST_F(ClientConfigTest, EmptyDeviceIdMeansNoConfiguration)
{
    instance();
    // The rest of the configuration stays on disk; the empty id alone makes the next start count
    // as the first one. A new id must then be generated and also written, which the last check
    // compares with the file.
    TestFiles::write(appFolder() + "/spds/syncml/DevInfo/config.ini", "devID = \n");
    LogCapture log;
    ClientConfig &config = reopen();
    EXPECT_TRUE(log.contains(el::Level::Info, "Config not found, create from scratch"));
    EXPECT_EQ(config.getDevID().rfind("mox-", 0), 0u);
    EXPECT_EQ(nodeKeys(appFolder() + "/spds/syncml/DevInfo").at("devID"), config.getDevID());
}

TEST_F(ClientConfigTest, OlderOrMissingStoredVersionIsRaisedNewerIsKept)
{
    struct Row
    {
        std::string stored;
        bool raised;
    };
    // An empty version and one that cannot be parsed count as older than 29.0.1. A newer one such
    // as 30.0 stays, so starting an older program does not lower what is stored.
    const Row rows[] = {{"28.5", true}, {"", true}, {"not a version", true}, {"29.0.1", false}, {"30.0", false}};
    instance();
    for (const Row &row : rows) {
        SCOPED_TRACE(row.stored);
        // The instance has to be gone before the file is edited, otherwise the call below would
        // return it and never read the edited version.
        dropInstance();
        std::string text = TestFiles::read(appFolder() + "/config.ini");
        const size_t at = text.find("corvane_swv = ");
        ASSERT_NE(at, std::string::npos);
        // Replaces from the key up to the line feed, which leaves the other keys as they were. The
        // row before may have changed the value, so the old text is not assumed.
        text.replace(at, text.find('\n', at) - at, "corvane_swv = " + row.stored);
        TestFiles::write(appFolder() + "/config.ini", text);

        LogCapture log;
        ClientConfig &config = instance();
        // The message quotes the stored text unchanged, so the empty row expects "New version
        // installed ( to 29.0.1)".
        EXPECT_EQ(log.contains(el::Level::Info, "New version installed (" + row.stored + " to 29.0.1)"), row.raised);
        EXPECT_EQ(nodeKeys(appFolder()).at("corvane_swv"), row.raised ? "29.0.1" : row.stored);
        config.setCustomerSwv("1.2");
        // The user agent carries the stored version rather than the program's own: the row with
        // 30.0 expects "qel macos client 1.2 (30.0)".
        EXPECT_EQ(config.getUserAgent(), "qel macos client 1.2 (" + (row.raised ? "29.0.1" : row.stored) + ")");
    }
}

TEST_F(ClientConfigTest, UnsafeUserIdsGetHashedNodesAndRemovingThemKeepsTheApplicationNode)
{
    struct Row
    {
        std::string id;
        bool hashed;
    };
    const Row rows[] = {
        {"user-1", false},
        {"first.last@example.com", false},
        {".hidden", false},
        {"a/b", true},
        {"..", true},
        {".", true},
        {"", true},
        {"a\\b", true},
        {std::string("a\0b", 3), true},
    };
    // An id becomes the name of one folder below "users", so separators, nulls, the empty string
    // and the two dot names are replaced by their MD5 hex. ".hidden" passes unchanged, because
    // only "." and ".." as whole names point to another folder.
    for (const Row &row : rows) {
        SCOPED_TRACE(row.id);
        EXPECT_EQ(ClientConfig::hashUserId(row.id), row.hashed ? md5Hex(row.id) : row.id);
    }

    ClientConfig &config = instance();
    for (const std::string id : {"a/b", "..", "."}) {
        SCOPED_TRACE(id);
        logIn(config, id);
        const std::string node = config.getHashedUserId();
        ASSERT_EQ(node, md5Hex(id));
        EXPECT_EQ(nodeKeys(userFolder(node)).at("rootFolderPath"), "/srv/sync root/");
        EXPECT_TRUE(TestFiles::exists(userFolder(node) + "/sources/media/config.ini"));
        EXPECT_EQ(config.getCacheFolder(), Corvane::PlatformAdapter::getConfigFolder() + "/cache/" + node);
        EXPECT_TRUE(TestFiles::exists(config.getThumbFolder()));

        // Unhashed, the node of ".." would be the application folder itself, and removing it would
        // take the DevInfo node along. With the hash only the user's own folder goes.
        ASSERT_TRUE(config.removeUserNode(node));
        EXPECT_FALSE(TestFiles::exists(userFolder(node)));
        // The global node keeps the plain id, as only the folder name is hashed, and removing the
        // user's node does not touch this key.
        EXPECT_EQ(nodeKeys(appFolder()).at("userId"), id);
        EXPECT_TRUE(TestFiles::exists(appFolder() + "/spds/syncml/DevInfo/config.ini"));
    }

    // Names that are no single user node are refused outright.
    ASSERT_TRUE(Corvane::FileSystem::createFolder(userFolder("a") + "/b"));
    LogCapture log;
    // removeUserNode expects a node name, not a user id. "a/b" is a usable id once it is hashed,
    // but as a node name it would reach into a folder of another node.
    for (const std::string name : {"..", ".", "", "a/b", "../..", "a\\b"})
        EXPECT_FALSE(config.removeUserNode(name)) << name;
    // This folder was created beforehand so that a refusal can be told from a removal that merely
    // found nothing to delete.
    EXPECT_TRUE(TestFiles::exists(userFolder("a") + "/b"));
    EXPECT_TRUE(log.contains(el::Level::Error, "removeUserNode"));
    EXPECT_TRUE(TestFiles::exists(appFolder() + "/config.ini"));
    EXPECT_TRUE(TestFiles::exists(appFolder() + "/users"));
}

TEST_F(ClientConfigTest, LogoutKeepsTheUsersNodeAndClearsTheGlobalKeys)
{
    ClientConfig &config = instance();
    logIn(config, "user-1");
    config.setSessionId("session-1");
    config.setPassword("secret");
    ASSERT_TRUE(config.save());

    ASSERT_TRUE(config.logoutCurrentUser());
    // The test does not save after the logout, so logoutCurrentUser has to write the cleared keys
    // itself. lastLoggedInUser survives on purpose of the check below, unlike userId, and so does
    // the user's own node.
    const auto app = nodeKeys(appFolder());
    EXPECT_EQ(app.at("isLoggedIn"), "0");
    EXPECT_EQ(app.at("userId"), "");
    EXPECT_EQ(app.at("loggedInEnd"), "");
    EXPECT_EQ(app.at("sessionId"), "");
    EXPECT_EQ(app.at("lastLoggedInUser"), "user-1");
    EXPECT_EQ(nodeKeys(userFolder("user-1")).at("rootFolderPath"), "/srv/sync root/");
    EXPECT_EQ(config.getPassword(), "");

    // No sources are held while logged out.
    LogCapture log;
    ClientConfig &fresh = reopen();
    EXPECT_FALSE(fresh.getLoggedInFlag());
    // With no source to take a time from, the result is the largest int64_t and not 0, so callers
    // must not treat it as a real time while logged out.
    EXPECT_EQ(fresh.getLastFsSyncTime(), std::numeric_limits<int64_t>::max());
    EXPECT_TRUE(log.contains(el::Level::Error, "media: config is null"));
    EXPECT_TRUE(log.contains(el::Level::Error, "folder: config is null"));

    // Logging in again finds the user's keys where they were left.
    ASSERT_TRUE(fresh.setUpUser("user-1"));
    EXPECT_EQ(fresh.getRootFolderPath(), "/srv/sync root/");
}

// A cleared root folder must stay empty: with a slash added it would name the file-system root.
TEST_F(ClientConfigTest, ClearedRootFolderStaysEmpty)
{
    ClientConfig &config = instance();
    logIn(config, "user-1");
    ASSERT_TRUE(config.setRootFolderPath(""));
    EXPECT_EQ(config.getRootFolderPath(), "");
    ASSERT_TRUE(config.save());
    // The reopened instance loads the user from the stored keys, so the empty path is checked on
    // the reading side as well as in the setter.
    EXPECT_EQ(reopen().getRootFolderPath(), "");
}

TEST_F(ClientConfigTest, ValuesWithLineFeedsAreRefusedAndTheFileStaysIntact)
{
    ClientConfig &config = instance();
    logIn(config, "user-1");
    LogCapture log;

    // Each value is stored as one "key = value" line. Let through, the line feed here would put a
    // second line, "userId = intruder", into the file, to be read as a key of its own.
    EXPECT_FALSE(config.setRootFolderPath("/srv/x\nuserId = intruder"));
    EXPECT_FALSE(config.setUserId("user-2\nisLoggedIn = 0"));
    EXPECT_FALSE(config.setLastLoggedInUser(std::string("a\0b", 3)));
    EXPECT_FALSE(config.setContactsFolder("/c\n"));
    EXPECT_FALSE(config.setCustomerSwv("1.0\r\nX-Injected: 1"));
    EXPECT_FALSE(config.setUpUser("user-3\nx"));
    // The refusal of this setter is checked further down, through the absence of a line feed in
    // getDevID.
    config.setDevID("mox-\nx");
    EXPECT_FALSE(config.setWatchFolders("[[\"a\",\"b\"]]\nselectedFolders = [\"/\"]"));
    // A separator inside a key would move the split: "a = b" with value "c" is written as "a = b =
    // c" and read back as key "a" with value "b = c".
    EXPECT_FALSE(config.setClientConfigProperty("a = b", "c"));
    EXPECT_FALSE(config.setClientConfigProperty("", "c"));
    EXPECT_TRUE(log.contains(el::Level::Error, "setRootFolderPath"));
    EXPECT_TRUE(log.contains(el::Level::Error, "setUpUser"));

    // A refused value must also leave the earlier one in memory, since the save below writes what
    // memory holds.
    EXPECT_EQ(config.getRootFolderPath(), "/srv/sync root/");
    EXPECT_EQ(config.getUserId(), "user-1");
    EXPECT_EQ(config.getLastLoggedInUser(), "user-1");
    EXPECT_EQ(config.getDevID().find('\n'), std::string::npos);
    EXPECT_EQ(config.getWatchFolders(), "");
    ASSERT_TRUE(config.save());

    ClientConfig &fresh = reopen();
    EXPECT_EQ(fresh.getUserId(), "user-1");
    EXPECT_TRUE(fresh.getLoggedInFlag());
    EXPECT_EQ(fresh.getRootFolderPath(), "/srv/sync root/");
    // Stays empty because the watch folders value that carried a selectedFolders line was refused.
    EXPECT_TRUE(fresh.getSelectedFolders().empty());
    EXPECT_EQ(TestFiles::read(appFolder() + "/config.ini").find("intruder"), std::string::npos);
    EXPECT_EQ(TestFiles::read(userFolder("user-1") + "/config.ini").find("intruder"), std::string::npos);
}

TEST_F(ClientConfigTest, ReadCreatesMissingSourcesOfALoggedInUserAndSavesOnce)
{
    ClientConfig &config = instance();
    logIn(config, "user-1");
    config.setLastFsSyncTime(1700000000);
    ASSERT_TRUE(config.save());
    // Another program lost the sources; a stored one keeps its time when the other is added.
    ASSERT_TRUE(Corvane::FileSystem::removeDirRecursively(userFolder("user-1") + "/sources/folder"));

    ClientConfig &fresh = reopen();
    ASSERT_NE(fresh.getSyncSourceConfig("folder", false), nullptr);
    EXPECT_EQ(fresh.getSyncSourceConfig("media", false)->getLastSyncServerTime(), 1700000000);
    // The result is the oldest time among the sources: media still has 1700000000, the newly
    // created folder source has 0, so 0 comes back.
    EXPECT_EQ(fresh.getLastFsSyncTime(), 0);
    // Nothing was saved by the test since the source was removed, so reading the configuration
    // must have written the node.
    EXPECT_EQ(nodeKeys(userFolder("user-1") + "/sources/folder").at("name"), "folder");

    ASSERT_TRUE(Corvane::FileSystem::removeDirRecursively(userFolder("user-1") + "/sources"));
    ClientConfig &again = reopen();
    EXPECT_NE(again.getSyncSourceConfig("media", false), nullptr);
    EXPECT_NE(again.getSyncSourceConfig("folder", false), nullptr);
    EXPECT_TRUE(TestFiles::exists(userFolder("user-1") + "/sources/media/config.ini"));
    EXPECT_TRUE(TestFiles::exists(userFolder("user-1") + "/sources/folder/config.ini"));
}

TEST_F(ClientConfigTest, UserKeysReadBackAndMissingQuotaKeepsTheValuesInMemory)
{
    ClientConfig &config = instance();
    logIn(config, "user-1");
    // This value and the next exceed 4294967295, the largest unsigned 32-bit number, so a narrower
    // type anywhere between setter, file and getter would show up here.
    config.setQuota(5000000000);
    config.setUserUsedSpace(1234567890123ULL);
    config.setIsUnlimitedQuota(true);
    config.setGroupUsedSpace(42);
    config.setGracePeriod(true);
    config.setSyncDisabled(true);
    config.setPreviousUsedPercentage(12.5);
    config.setLastFolderLinksCheckTS(1690000000);
    config.setIsContactsSyncEnabled(true);
    config.setLastContactSyncTime(1600000000);
    config.setContactsFolder("/srv/contacts");
    config.setContactsUseSubfolder(true);
    ASSERT_TRUE(config.save());
    EXPECT_EQ(nodeKeys(userFolder("user-1")).at("previousUsedPercentage"), "12.500000");

    // Stored with a point, read with a point, whatever the locale.
    const std::string german = germanLocaleName();
    // Copied into a string, because the buffer returned by setlocale may be overwritten by the
    // next call. An empty German name leaves the locale as it is, and the check then runs without
    // the comma case.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    if (!german.empty())
        std::setlocale(LC_ALL, german.c_str());
    // The instance has to be built while the German locale is active, since the number is parsed
    // during this read. Parsing by locale would expect a comma, stop at the point of "12.500000"
    // and give 12.
    ClientConfig &fresh = reopen();
    EXPECT_DOUBLE_EQ(fresh.getPreviousUsedPercentage(), 12.5);
    // Restored right after the one value that depends on it, so that the remaining checks and
    // later tests run in the former locale.
    std::setlocale(LC_ALL, previous.c_str());
    EXPECT_EQ(fresh.getQuota(), 5000000000);
    EXPECT_EQ(fresh.getUserUsedSpace(), 1234567890123ULL);
    EXPECT_TRUE(fresh.getIsUnlimitedQuota());
    EXPECT_EQ(fresh.getGroupUsedSpace(), 42u);
    EXPECT_TRUE(fresh.isGracePeriod());
    EXPECT_TRUE(fresh.isSyncDisabled());
    EXPECT_EQ(fresh.getLastFolderLinksCheckTS(), 1690000000);
    EXPECT_TRUE(fresh.isContactsSyncEnabled());
    EXPECT_EQ(fresh.getContactsFolder(), "/srv/contacts");
    EXPECT_TRUE(fresh.getContactsUseSubfolder());
    // The last sync time takes the older of the sources and the contacts.
    EXPECT_EQ(fresh.getLastSyncTime(), 0);
    // Contacts stand at 1600000000 and the sources at 0, hence the 0 above. This call sets both,
    // so the older of the two is now 1710000000.
    fresh.setLastSyncTime(1710000000);
    EXPECT_EQ(fresh.getLastContactSyncTime(), 1710000000);
    EXPECT_EQ(fresh.getLastSyncTime(), 1710000000);

    // A user without quota keys leaves the values of the one before in memory; a user without a
    // contact mode is not configured.
    ASSERT_TRUE(fresh.setUpUser("user-2"));
    EXPECT_EQ(fresh.getQuota(), 5000000000);
    EXPECT_TRUE(fresh.getIsUnlimitedQuota());
    EXPECT_FALSE(fresh.isContactsSyncConfigured());
    EXPECT_FALSE(fresh.isContactsSyncEnabled());
    // An explicit "off" is a stored choice: the user now counts as configured although contacts
    // remain disabled, which is how it differs from having no mode at all.
    fresh.setIsContactsSyncEnabled(false);
    EXPECT_TRUE(fresh.isContactsSyncConfigured());
    EXPECT_FALSE(fresh.isContactsSyncEnabled());
}

TEST_F(ClientConfigTest, RootFolderComesFromTheOlderGlobalKeyWhenTheUserHasNone)
{
    ClientConfig &config = instance();
    ASSERT_TRUE(config.setClientConfigProperty("magicFolderPath", "/home/me/Test App"));
    LogCapture log;
    ASSERT_TRUE(config.setUpUser("user-1"));
    EXPECT_TRUE(log.contains(el::Level::Info, "Performing upgrade actions to handle root folder selection"));
    // The older value is taken over as it stands, without the trailing slash that
    // setRootFolderPath adds.
    EXPECT_EQ(config.getRootFolderPath(), "/home/me/Test App");
    EXPECT_EQ(nodeKeys(userFolder("user-1")).at("rootFolderPath"), "/home/me/Test App");
    // Emptying the global key makes the takeover happen once; otherwise user-2 below would be
    // given the folder of user-1.
    EXPECT_EQ(nodeKeys(appFolder()).at("magicFolderPath"), "");

    ASSERT_TRUE(config.setUpUser("user-2"));
    // A new user without a root folder yet is no error.
    EXPECT_TRUE(log.contains(el::Level::Info, "No root folder path of an earlier version to take over"));
    // The capture began before user-1 was set up, so this covers both logins.
    EXPECT_EQ(log.messages(el::Level::Error), std::vector<std::string>{});
    EXPECT_EQ(config.getRootFolderPath(), "");
}

TEST_F(ClientConfigTest, AccessorsInMemory)
{
    ClientConfig &config = instance();
    LogCapture log;
    EXPECT_FALSE(config.setUpUser(""));
    EXPECT_TRUE(log.contains(el::Level::Error, "setUpUser, userID is empty, could not set up account"));

    // Before any user's keys are read the contact mode is "disabled".
    EXPECT_TRUE(config.isContactsSyncConfigured());
    EXPECT_FALSE(config.isContactsSyncEnabled());
    EXPECT_TRUE(config.isContactsSyncSupported());

    // A trailing slash already present is not doubled, and a missing one is added, so both
    // spellings end up equal.
    ASSERT_TRUE(config.setRootFolderPath("/a/b/"));
    EXPECT_EQ(config.getRootFolderPath(), "/a/b/");
    ASSERT_TRUE(config.setRootFolderPath("/a/b"));
    EXPECT_EQ(config.getRootFolderPath(), "/a/b/");

    // The two spaces surround the customer version, which is still empty here.
    EXPECT_EQ(config.getUserAgent(), "qel macos client  (29.0.1)");
    EXPECT_EQ(config.getClientType(), "macos");
    EXPECT_EQ(config.getInvalidChars(), "[/]");
    EXPECT_EQ(config.getLocalStorageLimit(), "1024");

    // The type follows from an exact match of the name: the differently cased "OAuth2" and the
    // unknown "ldap" both end in Sapi.
    for (const auto &[name, type] : std::map<std::string, AuthType>{
             {"sapi", AuthType::Sapi}, {"oauth2", AuthType::OAuth2}, {"OAuth2", AuthType::Sapi}, {"ldap", AuthType::Sapi}}) {
        config.setAuthenticationType(name);
        EXPECT_EQ(config.getAuthenticationEnumType(), type) << name;
    }

    config.setKeepLoggedIn(true);
    EXPECT_TRUE(config.isKeptLoggedIn());
    config.setKeepLoggedIn(false);
    EXPECT_FALSE(config.isKeptLoggedIn());

    // The pass phrase is fixed for this user on this machine.
    EXPECT_EQ(config.getAccessConfigToken().size(), 15 + Corvane::DeviceInfoUtils::getUniqueEncryptionKey().size());
    EXPECT_EQ(config.getAccessConfigToken().rfind("CorbinioFaldex", 0), 0u);
    // Pinned whole, separator included: another choice would make every stored secret unreadable.
    EXPECT_EQ(config.getAccessConfigToken(), "CorbinioFaldex#" + Corvane::DeviceInfoUtils::getUniqueEncryptionKey());

    config.setAutostart(true);
    EXPECT_TRUE(config.getAutostart());
    config.setAutostart(false);
    EXPECT_FALSE(config.getAutostart());
}

TEST_F(ClientConfigTest, SettingsWrittenAtOnce)
{
    ClientConfig &config = instance();
    LogCapture log;
    // The quotation marks in the second path must be escaped when the list is stored, or the text
    // would no longer parse on reading.
    ASSERT_TRUE(config.setSelectedFolders({"/srv/a", "/srv/b \"quoted\""}));
    EXPECT_TRUE(log.contains(el::Level::Info, "Setting selected folders: "));
    ASSERT_TRUE(config.setPictureExtensions({"jpg", "png"}));
    ASSERT_TRUE(config.setWatchFolders("[[\"Photos\",\"Pictures\"]]"));
    EXPECT_EQ(nodeKeys(appFolder()).at("pictureExtensions"), "[\"jpg\",\"png\"]");

    // Another process sees them without a save.
    ClientConfig &fresh = reopen();
    EXPECT_EQ(fresh.getSelectedFolders(), (std::vector<std::string>{"/srv/a", "/srv/b \"quoted\""}));
    EXPECT_EQ(fresh.getPictureExtensions(), (std::vector<std::string>{"jpg", "png"}));
    EXPECT_TRUE(fresh.getAudioExtensions().empty());
    EXPECT_EQ(fresh.getWatchFolders(), "[[\"Photos\",\"Pictures\"]]");

    ASSERT_TRUE(fresh.setSelectedFolders({}));
    // An empty list is stored as an empty value and not as "[]".
    EXPECT_EQ(nodeKeys(appFolder()).at("selectedFolders"), "");
    EXPECT_TRUE(fresh.getSelectedFolders().empty());
}

TEST_F(ClientConfigTest, GlobalFlagsReadBackAndAMarkerSealedElsewhereReadsAsNotKept)
{
    ClientConfig &config = instance();
    config.setKeepLoggedIn(true);
    config.setDebugMode(true);
    config.setFirstRun(false);
    ASSERT_TRUE(config.save());
    // The marker is stored sealed, so the plain "1" must not appear in the file.
    EXPECT_NE(nodeKeys(appFolder()).at("loggedInEnd"), "1");
    // Setting debug mode does not by itself change how paths are shown; the flag takes effect once
    // a new instance reads it, as checked after the reopen.
    EXPECT_NE(Obfuscator::filePath("/srv/a"), "/srv/a");

    ClientConfig &fresh = reopen();
    EXPECT_TRUE(fresh.isKeptLoggedIn());
    EXPECT_FALSE(fresh.isFirstRun());
    // Debug mode shows paths in the log as they are.
    EXPECT_TRUE(fresh.isDebugMode());
    EXPECT_EQ(Obfuscator::filePath("/srv/a"), "/srv/a");
    // Stored as off before the file is edited, so the last instance of this test does not start in
    // debug mode.
    fresh.setDebugMode(false);
    ASSERT_TRUE(fresh.save());

    dropInstance();
    std::string text = TestFiles::read(appFolder() + "/config.ini");
    const size_t at = text.find("loggedInEnd = ");
    // The sealed text is the right "1", but under another pass phrase. It cannot be opened with
    // this machine's token, and the failure has to read as "not kept" instead of as logged in.
    text.replace(at, text.find('\n', at) - at,
                 "loggedInEnd = " + Corvane::CodecUtils::encodeForSaving("1", "another machine"));
    TestFiles::write(appFolder() + "/config.ini", text);
    EXPECT_FALSE(instance().isKeptLoggedIn());
}

// The acceptance run: two processes on one HOME, the second reads what the first saved.
TEST(ClientConfigProcessTest, SecondProcessReadsWhatTheFirstSaved)
{
    // Must outlive both steps, since the folder is deleted together with this object.
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const auto runStep = [&](const char *step) {
        QProcess child;
        // Starts from the parent's own environment, so the child keeps settings it may need to
        // run, and adds only the shared home.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(kSharedHomeVariable, home.path());
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        // Runs one helper case in this same executable. The DISABLED_ prefix keeps the helpers out
        // of a normal run, which is why the second argument is needed to run them here.
        child.start(QCoreApplication::applicationFilePath(),
                    {QString("--gtest_filter=ClientConfigProcessStep.DISABLED_%1").arg(step),
                     "--gtest_also_run_disabled_tests"});
        // The limit is in milliseconds, so a hanging child fails the step after 30 seconds instead
        // of blocking the run.
        const bool finished = child.waitForFinished(QDeadlineTimer(30000).remainingTime());
        const QByteArray output = child.readAll();
        EXPECT_TRUE(finished) << step;
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output.toStdString();
        EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
        // An exit code of 0 is not enough: a filter that matches nothing, or a skipped case, also
        // ends with 0. This line shows that one test really ran and passed.
        EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
    };
    runStep("FirstStart");
    const std::string app = home.path().toStdString() + "/.config/" + kSharedContext;
    // The first-start keys as the first process left them.
    EXPECT_EQ(nodeKeys(app).at("firstRun"), "1");
    EXPECT_EQ(nodeKeys(app).at("corvane_swv"), "29.0.1");
    EXPECT_EQ(nodeKeys(app + "/spds/syncml/DevInfo").at("devID").rfind("mox-", 0), 0u);
    EXPECT_EQ(nodeKeys(app).at("isLoggedIn"), "1");
    EXPECT_EQ(nodeKeys(app).at("userId"), "user-1");
    // The child passed the path without a slash at its end; the stored one has it.
    EXPECT_EQ(nodeKeys(app + "/users/user-1").at("rootFolderPath"), home.path().toStdString() + "/Test App/");
    // Credentials are stored sealed under the access-configuration token, opened here independently.
    const std::string token = "CorbinioFaldex#" + Corvane::DeviceInfoUtils::getUniqueEncryptionKey();
    EXPECT_EQ(OpenSslGcm::openStoredSecret(nodeKeys(app + "/users/user-1").at("username"), token), "me@example.com");
    EXPECT_EQ(OpenSslGcm::openStoredSecret(nodeKeys(app + "/users/user-1").at("password"), token), "pass word");
    EXPECT_EQ(OpenSslGcm::openStoredSecret(nodeKeys(app + "/spds/syncml/Auth").at("password"), token), "pass word");
    runStep("SecondStart");
}

// Helper cases of the test above, run only in its child processes.
class ClientConfigProcessStep : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char *shared = std::getenv(kSharedHomeVariable);
        // Skipping in SetUp also keeps the test body from running, so a direct start with disabled
        // tests enabled never touches the real home folder.
        if (!shared)
            GTEST_SKIP() << "run by ClientConfigProcessTest only";
        // Before anything asks for the home folder.
        setenv("HOME", shared, 1);
        m_home = shared;
    }

    std::string m_home;
};

TEST_F(ClientConfigProcessStep, DISABLED_FirstStart)
{
    LogCapture log;
    ClientConfig *config = ClientConfig::getInstance(kSharedContext, "sapi");
    ASSERT_NE(config, nullptr);
    EXPECT_TRUE(log.contains(el::Level::Info, "Config not found, create from scratch"));
    EXPECT_TRUE(config->isFirstRun());

    config->setSyncURL("cloud.example.com");
    config->setUpUserLocal({"me@example.com", "user-1"});
    config->setPassword("pass word");
    config->setLoggedInFlag(true);
    config->setKeepLoggedIn(true);
    config->setLastLoggedInUser("user-1");
    ASSERT_TRUE(config->setRootFolderPath(m_home + "/Test App"));
    config->setQuota(10737418240);
    config->setUserUsedSpace(2147483648ULL);
    config->setGroupUsedSpace(4096);
    config->setLastFsSyncTime(1700000000);
    config->setCustomerSwv("3.2.1");
    ASSERT_TRUE(config->save());
    // The save above has already written everything; the delete only releases the instance, which
    // the caller owns.
    delete config;
}

TEST_F(ClientConfigProcessStep, DISABLED_SecondStart)
{
    LogCapture log;
    // Asks for "oauth2" although "sapi" is stored, to show below that the stored type wins over
    // the argument once a configuration exists.
    ClientConfig *config = ClientConfig::getInstance(kSharedContext, "oauth2");
    ASSERT_NE(config, nullptr);
    EXPECT_FALSE(log.contains(el::Level::Info, "Config not found"));
    EXPECT_TRUE(config->isFirstRun()) << "nobody has finished the first run yet";
    EXPECT_EQ(config->getDevID(),
              nodeKeys(m_home + "/.config/" + kSharedContext + "/spds/syncml/DevInfo").at("devID"));
    EXPECT_TRUE(config->getLoggedInFlag());
    EXPECT_TRUE(config->isKeptLoggedIn());
    EXPECT_EQ(config->getUserId(), "user-1");
    EXPECT_EQ(config->getLastLoggedInUser(), "user-1");
    EXPECT_EQ(config->getUsername(), "me@example.com");
    EXPECT_EQ(config->getPassword(), "pass word");
    EXPECT_EQ(config->getSyncURL(), "https://cloud.example.com");
    EXPECT_EQ(config->getAuthenticationType(), "sapi");
    EXPECT_EQ(config->getRootFolderPath(), m_home + "/Test App/");
    EXPECT_EQ(config->getQuota(), 10737418240);
    EXPECT_EQ(config->getUserUsedSpace(), 2147483648ULL);
    EXPECT_EQ(config->getGroupUsedSpace(), 4096u);
    EXPECT_NE(config->getSyncSourceConfig("media", false), nullptr);
    EXPECT_NE(config->getSyncSourceConfig("folder", false), nullptr);
    EXPECT_EQ(config->getLastFsSyncTime(), 1700000000);
    EXPECT_EQ(config->getCacheFolder(), m_home + "/.config/" + kSharedContext + "/cache/user-1");
    // The brand's version is not stored: each process sets it at start-up.
    config->setCustomerSwv("3.2.1");
    EXPECT_EQ(config->getUserAgent(), "qel macos client 3.2.1 (29.0.1)");
    delete config;
}

// The poll's quiet checks store the advanced last sync time alone; what else the process holds
// reaches the disk with its next whole save.
TEST_F(ClientConfigTest, SavingTheLastSyncTimeWritesItAlone)
{
    ClientConfig &config = instance();
    logIn(config, "alice");
    // Set after the save in logIn, so the quota exists only in memory when the sync time is stored
    // on its own.
    config.setQuota(5000);
    config.setLastSyncTime(1700000000);
    ASSERT_TRUE(config.saveLastSyncTime());
    EXPECT_EQ(config.readLastSyncTime(), 1700000000);

    ClientConfig &again = reopen();
    ASSERT_TRUE(again.setUpUser("alice"));
    EXPECT_EQ(again.getLastSyncTime(), 1700000000);
    // The new instance knows only what is on disk; finding 5000 here would mean that
    // saveLastSyncTime had written the other keys too.
    EXPECT_NE(again.getQuota(), 5000);
}

} // namespace
