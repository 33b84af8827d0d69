/*
 * Checks the service names, folders and authentication type that AppConfig derives from a brand,
 * and what loadBrand returns for folders that hold no brand plug-in. Most brands come from the
 * helper below as plain values, so no plug-in is needed for the AppConfig tests. The folder tests
 * really create folders below HOME and leave them there, which is why they use different
 * organization names and need a home without earlier results.
 */
#include "app/common/AppConfig.h"

#include "app/common/BrandLoader.h"
#include "app/common/StaticBrand.h"

#include "support/LogCapture.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <cstdlib>

namespace {

StaticBrand brand(const QString &asciiName = "TestApp", const QString &authType = "sapi")
{
    return StaticBrand({"Corvane Labs", "Test App", asciiName, authType});
}

// HOME has to be set, since a std::string cannot be built from the null pointer getenv would
// return.
std::string home()
{
    return std::getenv("HOME");
}

} // namespace

TEST(AppConfigNamesTest, ServiceNamesAreBuiltFromTheBrandNames)
{
    struct Case
    {
        const char *asciiName;
        // A plain function pointer lets one table cover all these functions, which share a
        // signature.
        std::string (*name)(const BrandingInterface &);
        std::string expected;
    };
    const Case cases[] = {
        {"TestApp", &AppConfig::getSingleApplicationServiceName, "Corvane Labs-TestApp-SingleApplication"},
        {"TestApp", &AppConfig::getSyncNotificationServiceName, "TestAppSync"},
        {"TestApp", &AppConfig::getSyncTagServiceName, "Q2X7KM4T9R.TestApp.FinderSync.SyncTag"},
        {"TestApp", &AppConfig::getToolsActionServiceName, "Q2X7KM4T9R.TestApp.FinderSync.ToolsService"},
        {"TestApp", &AppConfig::getContactNotificationServiceName, ""},
        // The token inside the inserted name is not replaced again.
        {"A{APPASCIINAME}", &AppConfig::getSyncTagServiceName, "Q2X7KM4T9R.A{APPASCIINAME}.FinderSync.SyncTag"},
        {"Ünï", &AppConfig::getSyncNotificationServiceName, "ÜnïSync"},
    };
    for (const Case &c : cases) {
        const StaticBrand testBrand = brand(QString::fromUtf8(c.asciiName));
        EXPECT_EQ(c.name(testBrand), c.expected) << c.asciiName;
    }
}

TEST(AppConfigFoldersTest, FoldersLieInTheHomeConfigurationAndAreCreatedOnce)
{
    const StaticBrand testBrand = brand();
    const std::string expected = home() + "/.config/Corvane Labs/Test App/";
    // This must hold before the first call, or the later check would not show that getConfigFolder
    // made the folder. A second run over the same home fails here.
    EXPECT_FALSE(TestFiles::exists(expected));

    EXPECT_EQ(AppConfig::getConfigFolder(&testBrand), expected);
    EXPECT_TRUE(QDir(QString::fromStdString(expected)).exists());
    // The marker file shows that a second call keeps the folder's content instead of making the
    // folder anew.
    TestFiles::write(expected + "kept", "x");
    EXPECT_EQ(AppConfig::getConfigFolder(&testBrand), expected);
    EXPECT_EQ(TestFiles::read(expected + "kept"), "x");

    EXPECT_EQ(AppConfig::getLogsFolder(&testBrand), expected + "logs/");
    EXPECT_TRUE(QDir(QString::fromStdString(expected + "logs/")).exists());

    EXPECT_EQ(AppConfig::getAppContext(&testBrand), "Corvane Labs/Test App");
    EXPECT_EQ(AppConfig::getDefaultRootFolderPath(testBrand), home() + "/Test App");

    EXPECT_EQ(AppConfig::getConfigFolder(nullptr), "");
    EXPECT_EQ(AppConfig::getLogsFolder(nullptr), "");
}

TEST(AppConfigAuthTypeTest, OnlyKnownNamesPassAndOthersFallBackToTheDefaultWithAnError)
{
    // The comparison is case-sensitive: "OAuth2" is not "oauth2", so it is logged and replaced by
    // "sapi".
    const struct
    {
        const char *given;
        const char *expected;
        bool logged;
    } cases[] = {
        {"sapi", "sapi", false},
        {"oauth2", "oauth2", false},
        {"OAuth2", "sapi", true},
        {"", "sapi", true},
    };
    for (const auto &c : cases) {
        // A new capture for each case, so that a message from the case before cannot satisfy the
        // check.
        LogCapture log;
        const StaticBrand testBrand = brand("TestApp", c.given);
        EXPECT_EQ(AppConfig::getAuthType(&testBrand), c.expected) << c.given;
        // The message joins the name without a blank, as in "Invalid auth typeOAuth2; default is
        // used".
        EXPECT_EQ(log.contains(el::Level::Error, std::string("Invalid auth type") + c.given + "; default is used"),
                  c.logged)
            << c.given;
    }
}

TEST(BrandLoaderTest, AFolderWithoutBrandPluginGivesNone)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    EXPECT_EQ(loadBrand(folder.path()), nullptr);

    // Files that are no plug-in, and a folder, are passed over.
    TestFiles::write(TestFiles::path(folder) + "/notes.txt", "not a library");
    // The literal is split because E is a hexadecimal digit and would otherwise be read as part of
    // the \x7f escape. The file begins like a real library but ends after a few bytes.
    TestFiles::write(TestFiles::path(folder) + "/libfake.so", "\x7f" "ELF but nothing more");
    ASSERT_TRUE(QDir(folder.path()).mkdir("sub.so"));
    EXPECT_EQ(loadBrand(folder.path()), nullptr);

    EXPECT_EQ(loadBrand(folder.path() + "/missing"), nullptr);
}

namespace {

// A failed stat gives 07777, which equals none of the modes expected below, so a missing path
// fails the check.
unsigned modeOf(const std::string &path)
{
    struct stat status;
    return ::stat(path.c_str(), &status) == 0 ? unsigned(status.st_mode & 07777) : 07777u;
}

} // namespace

// The folders made for the user are the user's alone; a configuration folder an older version
// left open is closed, and what lies below it is not gone through.
TEST(AppConfigFoldersTest, TheUsersFoldersAreClosedToOthers)
{
    // An organization name no other test here uses, so its folder is made by this very call and
    // its mode can be checked too.
    const StaticBrand privateBrand({"Corvane Private", "Private App", "PrivateApp"});
    const std::string organization = home() + "/.config/Corvane Private/";
    const std::string config = AppConfig::getConfigFolder(&privateBrand);
    ASSERT_EQ(config, organization + "Private App/");
    EXPECT_EQ(modeOf(organization), 0700u);
    EXPECT_EQ(modeOf(config), 0700u);
    EXPECT_EQ(modeOf(AppConfig::getLogsFolder(&privateBrand)), 0700u);

    // chmod sets the exact mode whatever the umask is. The next call must bring the folder from
    // 0755 back to 0700 and leave the file at 0644.
    ASSERT_EQ(::chmod(config.c_str(), 0755), 0);
    TestFiles::write(config + "older.txt", "x");
    ASSERT_EQ(::chmod((config + "older.txt").c_str(), 0644), 0);
    EXPECT_EQ(AppConfig::getConfigFolder(&privateBrand), config);
    EXPECT_EQ(modeOf(config), 0700u);
    EXPECT_EQ(modeOf(config + "older.txt"), 0644u);
}
