/*
 * Checks how the settings of an older client are read, cleared of credentials and moved into the
 * current config folder. The fixture writes an old tree beside the current config, and the tests
 * call the static functions of LegacyConfigUpgrade, which find that tree by themselves. Reading
 * leaves the tree as it is, erasing takes out the secrets, and moving takes the tree away, so
 * after a move there is nothing left to upgrade.
 */
#include "common/utils/CodecUtils.h"
#include "common/utils/PlatformAdapter.h"
#include "core/upgrade/LegacyConfigUpgrade.h"
#include "support/LegacyConfigFixture.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <map>
#include <string>

namespace {

using Values = LegacyConfigFixture::Values;

// The older client's tree beside ours, written at test time in its own format, secrets encoded
// with its DES/Base64 encoding.
class LegacyConfigUpgradeTest : public ::testing::Test
{
protected:
    // The old tree's place is the current config folder's path with "_old" added, so it is a
    // sibling and not a subfolder. PlatformAdapter has to be initialised before its config folder
    // can be asked for.
    void SetUp() override
    {
        Corvane::PlatformAdapter::init("Corvane Test/Legacy", true);
        config = QString::fromStdString(Corvane::PlatformAdapter::getConfigFolder());
        legacy = config + "_old";
    }
    // The node is a path below the old tree, such as "/spds/syncml/Conn"; an empty one is the top
    // node.
    void writeNode(const QString &node, const Values &values)
    {
        ASSERT_TRUE(LegacyConfigFixture::writeNode(legacy, node, values));
    }
    std::string readValue(const QString &node, const std::string &key)
    {
        return LegacyConfigFixture::readValue(legacy, node, key);
    }
    // The watch folder list holds one entry of each form. The plain path is kept, the one starting
    // with "|" is left out, "!/home/alice/Bang!ed" is read as "/home/alice/Banged" with both marks
    // dropped, and the number 7 is skipped as it is no string.
    void writeFixture(const std::string &syncUrl = "https://old.example.com/sync")
    {
        ASSERT_TRUE(LegacyConfigFixture::writeTree(
            legacy, "alice", "s3cret", syncUrl, "/home/alice/Old Cloud",
            R"(["/home/alice/Plain","|/home/alice/Skipped","!/home/alice/Bang!ed",7])"));
    }

    QString config;
    QString legacy;
};

TEST_F(LegacyConfigUpgradeTest, WithoutALegacyTreeEveryReaderIsEmptyAndSilent)
{
    // Starts before the first reader is called, since the last check wants no log line from any of
    // them.
    LogCapture log;
    EXPECT_FALSE(LegacyConfigUpgrade::needsUpgradeFromOldConfig());
    Corvane::UserCredentials credentials;
    std::string url;
    EXPECT_FALSE(LegacyConfigUpgrade::needsLoginFromOldConfig(credentials, url));
    EXPECT_TRUE(LegacyConfigUpgrade::getMagicFolderFromOldConfig().empty());
    EXPECT_TRUE(LegacyConfigUpgrade::getWatchFoldersFromOldConfig().empty());
    EXPECT_EQ(LegacyConfigUpgrade::getProxyCredentialsFromOldConfig(), (std::pair<std::string, std::string>{}));
    EXPECT_TRUE(LegacyConfigUpgrade::getDevIDFromOldConfig().empty());
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(LegacyConfigUpgradeTest, ReadsTheLegacyTreeAndKeepsItsCredentialsUntilTheyAreErased)
{
    writeFixture();
    ASSERT_TRUE(LegacyConfigUpgrade::needsUpgradeFromOldConfig());
    // The second round shows that reading does not use up the credentials: an upgrade that stops
    // halfway can read them again.
    for (int call = 0; call < 2; ++call) {
        SCOPED_TRACE(call);
        Corvane::UserCredentials credentials;
        std::string url;
        EXPECT_TRUE(LegacyConfigUpgrade::needsLoginFromOldConfig(credentials, url));
        EXPECT_EQ(credentials.username, "alice");
        EXPECT_EQ(credentials.password, "s3cret");
        EXPECT_EQ(credentials.accessToken, "access");
        EXPECT_EQ(credentials.refreshToken, "refresh");
        EXPECT_EQ(credentials.expiresIn, "3600");
        EXPECT_EQ(credentials.lastRefreshDate, 1700000000);
        EXPECT_EQ(url, "https://old.example.com");
    }
    EXPECT_EQ(LegacyConfigUpgrade::getProxyCredentialsFromOldConfig(),
              (std::pair<std::string, std::string>{"proxyuser", "proxypass"}));
    EXPECT_EQ(LegacyConfigUpgrade::getMagicFolderFromOldConfig(), "/home/alice/Old Cloud");
    EXPECT_EQ(LegacyConfigUpgrade::getDevIDFromOldConfig(), "legacy-device");
    EXPECT_EQ(LegacyConfigUpgrade::getWatchFoldersFromOldConfig(),
              (std::vector<std::string>{"/home/alice/Plain", "/home/alice/Banged"}));
    std::string folder;
    // The start values are the opposite of what is expected, so a call that leaves its output
    // arguments alone fails the checks.
    bool useSubfolders = false;
    std::int64_t lastSync = 0;
    bool enabled = true;
    EXPECT_TRUE(LegacyConfigUpgrade::getContactSettings(folder, useSubfolders, lastSync, enabled));
    EXPECT_EQ(folder, "Contacts");
    EXPECT_TRUE(useSubfolders);
    EXPECT_EQ(lastSync, 1234);
    EXPECT_FALSE(enabled) << "only \"auto\" enables contacts sync";

    // Erasing takes the secrets and leaves the rest: the logged-in flag still asks for a login,
    // the server URL is still there, and so is the token's lifetime, read below straight from the
    // node.
    LegacyConfigUpgrade::eraseCredentialsFromOldConfig();
    Corvane::UserCredentials credentials;
    std::string url;
    EXPECT_TRUE(LegacyConfigUpgrade::needsLoginFromOldConfig(credentials, url));
    EXPECT_TRUE(credentials.username.empty() && credentials.password.empty() && credentials.accessToken.empty()
                && credentials.refreshToken.empty());
    EXPECT_EQ(url, "https://old.example.com");
    EXPECT_EQ(LegacyConfigUpgrade::getProxyCredentialsFromOldConfig(), (std::pair<std::string, std::string>{}));
    EXPECT_EQ(readValue("/spds/syncml/Auth", "oauth2ExpiresIn"), "3600");
}

TEST_F(LegacyConfigUpgradeTest, LoggedInFlagAndServerUrlFollowTheirExactForms)
{
    // Just the exact text "1" counts as logged in; there is no trimming, no number parsing and no
    // "true".
    const std::vector<std::pair<std::string, bool>> flags = {{"1", true}, {"true", false}, {"01", false}, {"1 ", false}};
    for (const auto &flag : flags) {
        SCOPED_TRACE(flag.first);
        writeFixture();
        writeNode("", {{"isLoggedIn", flag.first}});
        Corvane::UserCredentials credentials;
        std::string url;
        EXPECT_EQ(LegacyConfigUpgrade::needsLoginFromOldConfig(credentials, url), flag.second);
    }
    // A "/sync" at the very end is cut, in lower case and once. With a slash after it the URL
    // stays whole, and of "/sync/x/sync" the last part goes while the first stays.
    const std::vector<std::pair<std::string, std::string>> urls = {
        {"https://a.example/sync", "https://a.example"},
        {"https://a.example/sync/", "https://a.example/sync/"},
        {"https://a.example/Sync", "https://a.example/Sync"},
        {"https://a.example/sync/x/sync", "https://a.example/sync/x"},
    };
    for (const auto &row : urls) {
        SCOPED_TRACE(row.first);
        writeFixture(row.first);
        Corvane::UserCredentials credentials;
        std::string url;
        // The return value is left aside, as this loop is about the URL alone.
        LegacyConfigUpgrade::needsLoginFromOldConfig(credentials, url);
        EXPECT_EQ(url, row.second);
    }
}

TEST_F(LegacyConfigUpgradeTest, ValuesThatDoNotDecryptAreTakenAsStored)
{
    writeFixture();
    // The user name is written unencoded and has to come back unchanged. No password is among the
    // new values, hence the empty second half of the pair.
    writeNode("/spds/syncml/Conn", {{"syncUrl", "https://a.example"}, {"proxyUsername", "plain-user"}});
    EXPECT_EQ(LegacyConfigUpgrade::getProxyCredentialsFromOldConfig(),
              (std::pair<std::string, std::string>{"plain-user", ""}));
    // "Grüße" is five characters but seven bytes in UTF-8, one short of a DES block of eight, so
    // the round trip also has to undo whatever fills the block.
    EXPECT_EQ(LegacyConfigUpgrade::decodeAfterReading(LegacyConfigUpgrade::encodeForSaving("Grüße")), "Grüße");
    EXPECT_EQ(LegacyConfigUpgrade::decodeAfterReading(""), "");
}

TEST_F(LegacyConfigUpgradeTest, MovedTreeGoesUnderTheUserPrunedOfWhatIsNotUsed)
{
    writeFixture();
    for (const char *file : {"/mappings.sql", "/signatures.sql", "/file_items.db", "/logs/old.log",
                             "/orvium_spool_file/x", "/spds/sources/music/config.ini"}) {
        // QFile does not create missing folders, so the parent comes first.
        QDir().mkpath(QFileInfo(legacy + file).path());
        QFile out(legacy + file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("x");
    }
    // The user name is a part of the target path. Without one the call has to leave the old tree
    // where it is.
    LegacyConfigUpgrade::moveOldConfig("");
    EXPECT_TRUE(LegacyConfigUpgrade::needsUpgradeFromOldConfig()) << "no user folder, nothing moved";

    LegacyConfigUpgrade::moveOldConfig("alice");
    EXPECT_FALSE(LegacyConfigUpgrade::needsUpgradeFromOldConfig());
    const QString moved = config + "/users/alice/sources/syncML";
    EXPECT_TRUE(QFile::exists(moved + "/config.ini"));
    EXPECT_TRUE(QFile::exists(moved + "/spds/syncml/Auth/config.ini"));
    EXPECT_TRUE(QFile::exists(moved + "/spds/sources/addressbook/config.ini"));
    // The two .sql files leave the tree and go to the user's cache folder, while the settings
    // nodes stay together under sources/syncML.
    EXPECT_TRUE(QFile::exists(config + "/cache/alice/mappings.sql"));
    EXPECT_TRUE(QFile::exists(config + "/cache/alice/signatures.sql"));
    for (const char *gone : {"/file_items.db", "/logs", "/orvium_spool_file", "/spds/sources/file", "/spds/sources/music"})
        EXPECT_FALSE(QFileInfo::exists(moved + gone)) << gone;
    // No secret goes along.
    for (const char *key : {"username", "password", "oauth2AccessToken", "oauth2RefreshToken"})
        EXPECT_EQ(LegacyConfigFixture::readValue(moved, "/spds/syncml/Auth", key), "") << key;
    // The proxy login sits in a different node than the account's, so it needs its own check.
    for (const char *key : {"proxyUsername", "proxyPassword"})
        EXPECT_EQ(LegacyConfigFixture::readValue(moved, "/spds/syncml/Conn", key), "") << key;

    // The first move took the old tree away, so a second one has nothing to move and has to report
    // it. The capture is made here to see the second call alone.
    LogCapture log;
    LegacyConfigUpgrade::moveOldConfig("alice");
    EXPECT_TRUE(log.contains(el::Level::Error, "moveOldConfig: Could not move old config"));
}

} // namespace
