/*
 * Checks how the client configuration is saved to and read from its tree of nodes, each a folder
 * with a config.ini below the home's .config. A test subclass supplies the pass phrase and the
 * device id; the cases fill it, save it, and compare the files byte for byte after opening the
 * sealed values separately. Reading is checked with fresh objects, once even in a child process,
 * so that values can come from the files alone. Further cases cover secrets sealed under another
 * pass phrase, unusual stored text, sync sources and a node that cannot be written. The cases use
 * the same folders, so each one that writes starts by deleting them.
 */
#include "support/OpenSslGcm.h"

#include "common/spdm/DMTClientConfig.h"
#include "common/spdm/DeviceManagementNode.h"
#include "common/utils/DeviceInfoUtils.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

using namespace Corvane;

namespace {

// Root of the node tree: its own file is .config/Org/App/config.ini, and the other nodes are
// folders below it.
const std::string kApp = "Org/App";

// A configuration with the pass phrase the client configuration uses: a fixed prefix, a
// separator and the key of this user on this machine.
class TestConfig : public DMTClientConfig
{
public:
    // The default prefix has to match the pass phrase the cases put together by hand for opening
    // sealed values; another prefix gives a configuration whose secrets the default one cannot
    // open.
    explicit TestConfig(std::string tokenPrefix = "CorbinioFaldex")
        : DMTClientConfig(std::make_unique<DMTree>(kApp))
        , m_tokenPrefix(std::move(tokenPrefix))
    {
    }

    std::string getAccessConfigToken() const override
    {
        // The key depends on the user and machine, so it is asked for at run time and no sealed
        // text can be written down as an expected value.
        return m_tokenPrefix + "#" + DeviceInfoUtils::getUniqueEncryptionKey();
    }

    std::string getUserId() const override { return "user"; }
    void setUsername(const std::string &username) override { getAccessConfig().setUsername(username); }
    void setPassword(const std::string &password) override { getAccessConfig().setPassword(password); }
    std::string getUserAgent() const override { return "test"; }
    // The device id is held here and not in the access settings; save still stores it, in the
    // "DevInfo" node.
    std::string getDevID() const override { return m_devId; }
    void setDevID(const std::string &devId) override { m_devId = devId; }
    // The quota, space and extension members that follow are fixed answers that satisfy the
    // interface; what the setters receive is dropped.
    void setQuota(int64_t) override {}
    void setUserUsedSpace(uint64_t) override {}
    void setIsUnlimitedQuota(bool) override {}
    int64_t getQuota() const override { return -1; }
    uint64_t getUserUsedSpace() const override { return 0; }
    bool getIsUnlimitedQuota() const override { return false; }
    std::string getLocalStorageLimit() const override { return "1024"; }
    std::string getRootFolderPath() const override { return ""; }
    void setGroupUsedSpace(uint64_t) override {}
    uint64_t getGroupUsedSpace() const override { return 0; }
    std::vector<std::string> getAudioExtensions() const override { return {}; }
    std::vector<std::string> getPictureExtensions() const override { return {}; }
    std::vector<std::string> getVideoExtensions() const override { return {}; }

    using DMTClientConfig::getSourcesNode;

private:
    std::string m_tokenPrefix;
    std::string m_devId;
};

// The cases share one application context; each starts from a folder without it, so they also
// pass when run one after the other in one process.
void startWithoutConfiguration()
{
    // A folder that is already absent also counts as removed, so the first case passes here too. A
    // failed ASSERT leaves this helper but not the calling test.
    ASSERT_TRUE(QDir(QDir::homePath() + "/.config/Org").removeRecursively());
}

// "Org/App/spds/syncml/Auth" becomes .config/Org/App/spds/syncml/Auth/config.ini below the home
// folder.
QString nodeFile(const std::string &fullName)
{
    return QDir::homePath() + "/.config/" + QString::fromStdString(fullName) + "/config.ini";
}

std::string readFile(const std::string &fullName)
{
    QFile file(nodeFile(fullName));
    // The marker keeps a file that does not exist apart from one that is empty.
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : "<missing>";
}

void writeFile(const std::string &fullName, const std::string &content)
{
    const QString path = nodeFile(fullName);
    // QFile does not create missing folders, so the node's folder has to exist before the file is
    // opened.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content.data(), qint64(content.size()));
}

// The values of one scenario, set before saving and expected after reading.
struct Values {
    std::string username = "alice@example.com";
    // Holds non-ASCII bytes and " = ", the very text that separates key and value in the file, to
    // show that sealing carries both through.
    std::string password = "p\xc3\xa4ss = w0rd!";
    std::string proxyUser = "proxy-user";
    std::string proxyPassword = "proxy secret";
    std::string syncUrl = "https://sync.example.com/";
    std::string sessionId = "SESSION-1";
    std::string validationKey = "validation-key";
    // Ends in '=' and is stored unsealed, so reading must split the line at the first '=' and
    // leave the last one in the value.
    std::string devId = "mox-abcdefghijklmnopqrstuvw=";
};

// What is not set here, such as the OAuth2 fields and the proxy host, keeps its default and
// appears as an empty or default line in the expected files.
void fill(TestConfig &config, const Values &v)
{
    config.setUsername(v.username);
    config.setPassword(v.password);
    config.getAccessConfig().setProxyUsername(v.proxyUser);
    config.getAccessConfig().setProxyPassword(v.proxyPassword);
    config.setSyncURL(v.syncUrl);
    config.setSessionId(v.sessionId);
    config.setValidationKey(v.validationKey);
    config.setDevID(v.devId);
}

void expectValues(TestConfig &config, const Values &v)
{
    EXPECT_EQ(config.getUsername(), v.username);
    EXPECT_EQ(config.getPassword(), v.password);
    EXPECT_EQ(config.getProxyUsername(), v.proxyUser);
    EXPECT_EQ(config.getProxyPassword(), v.proxyPassword);
    EXPECT_EQ(config.getSyncURL(), v.syncUrl);
    EXPECT_EQ(config.getSessionId(), v.sessionId);
    EXPECT_EQ(config.getValidationKey(), v.validationKey);
    EXPECT_EQ(config.getDevID(), v.devId);
    // Port and proxy switch are not part of Values; they must come back as the defaults that were
    // saved.
    EXPECT_EQ(config.getProxyPort(), 8080);
    EXPECT_FALSE(config.getUseProxy());
}

// Checks that a sealed value opens, independently of the codecs, to the expected plain text,
// and puts a marker in its place so the rest of the file can be compared byte for byte.
std::string replaceSealed(std::string text, const std::string &key, const std::string &expectedPlain,
    const std::string &passPhrase)
{
    const std::string prefix = key + " = ";
    // This finds the first match anywhere in the text, not just at a line start, so a key must not
    // be the ending of an earlier key. The search heeds letter case, which keeps "password" from
    // matching inside "proxyPassword".
    const size_t start = text.find(prefix);
    // Text without the key is returned as it is; no marker appears, and the caller's comparison of
    // the whole file then fails.
    if (start == std::string::npos)
        return text;
    const size_t valueStart = start + prefix.size();
    // Without a closing line feed, end is npos and both substr and replace run to the end of the
    // text.
    const size_t end = text.find('\n', valueStart);
    const std::string sealed = text.substr(valueStart, end - valueStart);
    EXPECT_EQ(OpenSslGcm::openStoredSecret(sealed, passPhrase), expectedPlain) << key;
    text.replace(valueStart, end - valueStart, "<" + key + ">");
    return text;
}

} // namespace

TEST(DMTClientConfig, SavesByteExactNodesWithSealedSecrets)
{
    startWithoutConfiguration();
    const Values v;
    {
        // The inner block ends the configuration before the files are read, so nothing it holds
        // can still write to them afterwards.
        TestConfig config;
        // With no files on disk, read reports false; this also proves that the folder was really
        // cleared.
        EXPECT_FALSE(config.read()) << "nothing saved yet";
        fill(config, v);
        EXPECT_TRUE(config.save());
    }
    const std::string passPhrase = "CorbinioFaldex#" + DeviceInfoUtils::getUniqueEncryptionKey();

    std::string root = readFile(kApp);
    root = replaceSealed(root, "validationKey", v.validationKey, passPhrase);
    // Keys are written in sorted order. The session id stays readable, while the validation key is
    // sealed.
    EXPECT_EQ(root, "sessionId = SESSION-1\nvalidationKey = <validationKey>\n");

    std::string auth = readFile(kApp + "/spds/syncml/Auth");
    auth = replaceSealed(auth, "password", v.password, passPhrase);
    auth = replaceSealed(auth, "username", v.username, passPhrase);
    // Fields that were not set still get a line: empty for texts, 0 for the refresh date. A field
    // added to this node changes this text.
    EXPECT_EQ(auth,
        "authenticationType = \n"
        "oauth2AccessToken = \n"
        "oauth2AccessTokenLastRefreshDate = 0\n"
        "oauth2ClientType = \n"
        "oauth2ExpiresIn = \n"
        "oauth2RefreshToken = \n"
        "oauth2Token = \n"
        "password = <password>\n"
        "username = <username>\n");

    std::string conn = readFile(kApp + "/spds/syncml/Conn");
    conn = replaceSealed(conn, "proxyPassword", v.proxyPassword, passPhrase);
    conn = replaceSealed(conn, "proxyUsername", v.proxyUser, passPhrase);
    EXPECT_EQ(conn,
        "proxyHost = \n"
        "proxyPassword = <proxyPassword>\n"
        "proxyPort = 8080\n"
        "proxyUsername = <proxyUsername>\n"
        "syncUrl = https://sync.example.com/\n"
        "uploadUrl = \n"
        "useProxy = 0\n");

    EXPECT_EQ(readFile(kApp + "/spds/syncml/DevInfo"), "devID = mox-abcdefghijklmnopqrstuvw=\n");

    // Read back by a process that shares nothing with this one but the files.
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The variable does two jobs: it tells the child where the saved files are, and its presence
    // turns on a test that otherwise skips itself.
    environment.insert("SYNC_READBACK_CONFIG", QDir::homePath() + "/.config");
    child.setProcessEnvironment(environment);
    // Both output channels are merged so that a failure message shows everything the child
    // printed.
    child.setProcessChannelMode(QProcess::MergedChannels);
    // The child is this same executable, limited to the one test that reads the files back.
    child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=DMTClientConfigReadBack.InFreshProcess"});
    ASSERT_TRUE(child.waitForFinished(30000));
    const QByteArray output = child.readAll();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    // The exit code is also 0 when the filter matches nothing or the test skips itself; just this
    // line proves that one test ran and passed.
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}

// The second half of the scenario above, run in a process of its own.
TEST(DMTClientConfigReadBack, InFreshProcess)
{
    const QByteArray saved = qgetenv("SYNC_READBACK_CONFIG");
    if (saved.isEmpty())
        GTEST_SKIP() << "runs only as the child of SavesByteExactNodesWithSealedSecrets";
    // This process's own configuration folder becomes the one the parent wrote.
    ASSERT_TRUE(QFile::link(QString::fromUtf8(saved), QDir::homePath() + "/.config"));

    TestConfig config;
    EXPECT_TRUE(config.read());
    // A default Values object holds the same texts the parent saved, so the folder is all that has
    // to be handed over.
    expectValues(config, Values());
}

TEST(DMTClientConfig, SecretOfAnotherPassPhraseReadsEmpty)
{
    startWithoutConfiguration();
    const Values v;
    {
        TestConfig config;
        fill(config, v);
        ASSERT_TRUE(config.save());
    }
    {
        // Another machine or login sealed the password.
        TestConfig foreign("SomeoneElse");
        // Opening the node loads the saved keys, and the change is written when the node is
        // released at the end of the block. The other keys of "Auth" therefore keep what the
        // client configuration stored.
        DeviceManagementNode auth(kApp + "/spds/syncml/Auth");
        auth.setPropertyValue("password", foreign.encodeForSaving("their password"));
    }
    TestConfig config;
    // A secret that cannot be opened does not make read fail; it empties its own field, and the
    // checks below show the neighbours intact.
    EXPECT_TRUE(config.read());
    EXPECT_EQ(config.getPassword(), "");
    EXPECT_EQ(config.getUsername(), v.username);
    EXPECT_EQ(config.getProxyPassword(), v.proxyPassword);
    EXPECT_EQ(config.getValidationKey(), v.validationKey);
    EXPECT_EQ(config.getSyncURL(), v.syncUrl);
}

// Every key of "Auth" and "Conn" holds its own value: distinct texts catch a value saved under
// another key, a secret written in plain, or a plain value sealed.
TEST(DMTClientConfig, TokensAndConnectionSettingsRoundTripUnderTheirKeys)
{
    startWithoutConfiguration();
    {
        TestConfig config;
        config.setAuthenticationType("oauth2");
        config.setOAuth2AccessToken("access-token");
        config.setOAuth2RefreshToken("refresh-token");
        config.setOAuth2Token("id-token");
        config.setOAuth2ExpiresIn("3600");
        config.setOAuth2ClientType("macos");
        // Negative and beyond 32 bits, so a lost sign or a narrowing on the way to the file or
        // back would show.
        config.setOAuth2AccessTokenLastRefreshDate(-1700000000123);
        config.setUploadURL("http://upload.example.com/data/");
        config.getAccessConfig().setUseProxy(true);
        config.getAccessConfig().setProxyHost("proxy.example.com");
        config.getAccessConfig().setProxyPort(3128);
        ASSERT_TRUE(config.save());
    }
    const std::string passPhrase = "CorbinioFaldex#" + DeviceInfoUtils::getUniqueEncryptionKey();
    std::string auth = readFile(kApp + "/spds/syncml/Auth");
    auth = replaceSealed(auth, "oauth2AccessToken", "access-token", passPhrase);
    auth = replaceSealed(auth, "oauth2RefreshToken", "refresh-token", passPhrase);
    auth = replaceSealed(auth, "oauth2Token", "id-token", passPhrase);
    // The password and user name were never set: an empty secret is written as an empty value, not
    // as sealed empty text.
    EXPECT_EQ(auth,
        "authenticationType = oauth2\n"
        "oauth2AccessToken = <oauth2AccessToken>\n"
        "oauth2AccessTokenLastRefreshDate = -1700000000123\n"
        "oauth2ClientType = macos\n"
        "oauth2ExpiresIn = 3600\n"
        "oauth2RefreshToken = <oauth2RefreshToken>\n"
        "oauth2Token = <oauth2Token>\n"
        "password = \n"
        "username = \n");
    EXPECT_EQ(readFile(kApp + "/spds/syncml/Conn"),
        "proxyHost = proxy.example.com\n"
        "proxyPassword = \n"
        "proxyPort = 3128\n"
        "proxyUsername = \n"
        "syncUrl = \n"
        "uploadUrl = http://upload.example.com/data/\n"
        "useProxy = 1\n");

    // A fresh object, so none of the values can be left over from the setters above.
    TestConfig config;
    ASSERT_TRUE(config.read());
    EXPECT_EQ(config.getAuthenticationType(), "oauth2");
    EXPECT_EQ(config.getOAuth2AccessToken(), "access-token");
    EXPECT_EQ(config.getOAuth2RefreshToken(), "refresh-token");
    EXPECT_EQ(config.getOAuth2Token(), "id-token");
    EXPECT_EQ(config.getOAuth2ExpiresIn(), "3600");
    EXPECT_EQ(config.getOAuth2ClientType(), "macos");
    EXPECT_EQ(config.getOAuth2AccessTokenLastRefreshDate(), -1700000000123);
    EXPECT_EQ(config.getUploadURL(), "http://upload.example.com/data/");
    EXPECT_TRUE(config.getUseProxy());
    EXPECT_EQ(config.getProxyHost(), "proxy.example.com");
    EXPECT_EQ(config.getProxyPort(), 3128);
}

TEST(DMTClientConfig, ReadsPlainKeysAsStored)
{
    startWithoutConfiguration();
    // The root file exists but holds an empty session id, which read must treat differently from a
    // stored one.
    writeFile(kApp, "sessionId = \n");
    writeFile(kApp + "/spds/syncml/Conn", "syncUrl = Example.com/x\nuseProxy = true\nproxyHost = proxy\n");
    writeFile(kApp + "/spds/syncml/Auth",
        "authenticationType = oauth2\noauth2AccessTokenLastRefreshDate = \noauth2ExpiresIn = 3600\n");
    {
        TestConfig config;
        // Set before reading, so that the check can tell whether the empty stored value overwrote
        // it.
        config.setSessionId("kept");
        EXPECT_TRUE(config.read());
        EXPECT_EQ(config.getSessionId(), "kept") << "an empty stored session id does not replace it";
        // The file holds "Example.com/x"; the address gets its scheme while being read, and its
        // letter case is kept.
        EXPECT_EQ(config.getSyncURL(), "https://Example.com/x");
        EXPECT_TRUE(config.getUseProxy());
        EXPECT_EQ(config.getProxyHost(), "proxy");
        // This differs from a new object, whose port is 8080: reading a "Conn" file without the
        // key replaces the default.
        EXPECT_EQ(config.getProxyPort(), 0) << "an absent port reads as 0";
        EXPECT_EQ(config.getAuthenticationType(), "oauth2");
        EXPECT_EQ(config.getOAuth2ExpiresIn(), "3600");
        EXPECT_EQ(config.getOAuth2AccessTokenLastRefreshDate(), 0);
    }
    const struct {
        const char *useProxy;
        bool expected;
    } flags[] = {{"1", true}, {"true", true}, {"TRUE", false}, {"yes", false}, {"0", false}};
    // Just "1" and lower-case "true" switch the proxy on. This is stricter than the flag getter of
    // CustomConfig, which takes "no" as true.
    for (const auto &row : flags) {
        // The port is too large for 32 bits and must stop at INT32_MAX, as checked below.
        writeFile(kApp + "/spds/syncml/Conn", std::string("useProxy = ") + row.useProxy + "\nproxyPort = 99999999999\n");
        // Text without digits reads as 0, the same as the empty date above.
        writeFile(kApp + "/spds/syncml/Auth", "oauth2AccessTokenLastRefreshDate = soon\n");
        TestConfig config;
        config.read();
        EXPECT_EQ(config.getUseProxy(), row.expected) << row.useProxy;
        EXPECT_EQ(config.getProxyPort(), INT32_MAX);
        EXPECT_EQ(config.getOAuth2AccessTokenLastRefreshDate(), 0);
    }
}

TEST(DMTClientConfig, SourcesReadAndSaveTheirNodes)
{
    startWithoutConfiguration();
    const std::string sources = kApp + "/users/u1/sources";
    writeFile(kApp, "sessionId = s\n");
    writeFile(sources + "/folder", "lastSyncServerTime = 1700000000\nname = folder\nwatch = on\n");
    {
        TestConfig config;
        // This has to come before read: it names the folder whose child nodes become the sync
        // sources, here the single child "folder".
        ASSERT_TRUE(config.initializeSyncSources("/users/u1/sources"));
        EXPECT_TRUE(config.read());
        ASSERT_EQ(config.getSourceCount(), 1u);
        SyncSourceConfig *folder = config.getSyncSourceConfig("folder", false);
        ASSERT_NE(folder, nullptr);
        EXPECT_EQ(folder->getLastSyncServerTime(), 1700000000);
        EXPECT_EQ(folder->getProperty("watch"), "on");
        // The time can be reached through its own getter and also as a property under its key.
        EXPECT_EQ(folder->getProperty("lastSyncServerTime"), "1700000000");
        // The name is in the file but is not offered as a property; it serves to look the source
        // up.
        EXPECT_EQ(folder->getProperty("name"), "");
        // The unsigned literal selects the lookup by index. With one source, 0 is the last valid
        // index, and 1 gives null instead of reading past the end.
        EXPECT_EQ(config.getSyncSourceConfig(1u, true), nullptr) << "index equal to the count";

        folder->setLastSyncServerTime(1800000000);
        auto media = std::make_unique<SyncSourceConfig>();
        media->setName("media");
        media->setProperty("kind", "photos");
        // Ownership moves to the configuration, so media must not be used after this line.
        EXPECT_TRUE(config.setSyncSourceConfig(std::move(media)));
        EXPECT_EQ(config.getSourceCount(), 2u);

        // An unknown name counts as success and writes nothing, which is why the new "media"
        // source still has no file on the next line.
        EXPECT_TRUE(config.saveSyncSourceConfig("nothing by that name"));
        EXPECT_FALSE(QFile::exists(nodeFile(sources + "/media")));
        EXPECT_TRUE(config.save());
    }
    // The new time replaces the old one, while "watch", a key without a getter of its own,
    // survives the round trip.
    EXPECT_EQ(readFile(sources + "/folder"), "lastSyncServerTime = 1800000000\nname = folder\nwatch = on\n");
    // A source that was never synced is written with time 0, and its name is stored along with its
    // properties.
    EXPECT_EQ(readFile(sources + "/media"), "kind = photos\nlastSyncServerTime = 0\nname = media\n");
}

TEST(DMTClientConfig, FailedNodeWriteFailsSaveAndKeepsOtherNodes)
{
    startWithoutConfiguration();
    // A plain file where the "Conn" folder belongs.
    writeFile(kApp + "/spds/syncml/Auth", "");
    // With a file of this name in place, the folder "Conn" cannot be created, so that one node
    // fails to write while its siblings can.
    QFile blocker(QDir::homePath() + "/.config/" + QString::fromStdString(kApp) + "/spds/syncml/Conn");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    TestConfig config;
    fill(config, Values());
    EXPECT_FALSE(config.save());
    // "Auth" was empty before, so finding the key proves it was written. The value is sealed and
    // therefore not compared here.
    EXPECT_NE(readFile(kApp + "/spds/syncml/Auth").find("username = "), std::string::npos);
    // Save reports the failure but goes on with the remaining nodes instead of stopping at the
    // first one that fails.
    EXPECT_EQ(readFile(kApp + "/spds/syncml/DevInfo"), "devID = mox-abcdefghijklmnopqrstuvw=\n");
}
