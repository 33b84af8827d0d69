/*
 * Loads the staged brand plug-in through QPluginLoader and checks what its BrandingInterface
 * answers, by virtual-table position and by value. The slot test needs no plug-in: it reads slot
 * numbers out of member pointers. The other tests share a fixture that clears the TESTAPP_BRAND_
 * variables and loads the library. Each then sets a JSON file or variables, makes a new brand
 * object and compares its getters. The order matters, because a brand object keeps the values that
 * were in force when it was made.
 */
#include "app/common/BrandingInterface.h"
#include "app/common/StaticBrand.h"

#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <QJsonObject>
#include <QMetaObject>
#include <QPluginLoader>
#include <QTemporaryDir>

#include <cstddef>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// POSIX leaves this declaration to the program. SetUp walks it as an array of name=value strings
// ended by a null pointer.
extern char **environ;

namespace {

// The build folder macro and the literal are joined at compile time. The plug-in must be staged
// there before the tests run, or the assertion in SetUp stops each test of the fixture.
const QString pluginPath = QStringLiteral(SYNC_BUILD_DIR "/stage/PlugIns/brand/testappbrand.so");

// The virtual-table slot a getter is called through. On the Itanium C++ ABI that g++ and clang
// use on Linux, a pointer to a virtual member holds one plus the slot's byte offset.
template <typename Result>
std::ptrdiff_t slotOf(Result (BrandingInterface::*getter)() const)
{
    // Mirrors the two words of a member pointer, so that the first can be read as a number.
    struct Representation
    {
        // Odd for a virtual member. With eight-byte pointers, slot 2 is held as 2 * 8 + 1 = 17.
        std::ptrdiff_t pointer;
        // The shift applied to the object pointer before the call. It has no part in the slot
        // number and is not read.
        std::ptrdiff_t adjustment;
    } representation;
    // Under an ABI with another size of member pointer the build stops here, instead of the copy
    // below reading wrong bytes.
    static_assert(sizeof(getter) == sizeof(representation), "not the Itanium member pointer layout");
    // The language has no cast from a member pointer to an integer, so the bytes are copied.
    std::memcpy(&representation, &getter, sizeof(representation));
    // For 17 this gives (17 - 1) / 8 = 2. A getter that is not virtual has an even first word and
    // yields -1, which matches no expected slot. The size is cast to a signed type to keep the
    // division signed.
    return representation.pointer & 1 ? (representation.pointer - 1) / std::ptrdiff_t(sizeof(void *)) : -1;
}

// A plug-in built elsewhere answers by slot number: the numbered getters must keep theirs.
TEST(BrandingInterfaceTest, NumberedGettersKeepTheirSlots)
{
    // The expected numbers are written out and must not be derived from the interface. A virtual
    // member added ahead of getDownloadUrl, say, would move it from 3 to 4 and shift those after
    // it too, and this table is what shows it.
    const struct
    {
        const char *name;
        std::ptrdiff_t slot;
        std::ptrdiff_t expected;
    } cases[] = {
        {"organisation name", slotOf(&BrandingInterface::getOrganizationName), 2},
        {"download URL", slotOf(&BrandingInterface::getDownloadUrl), 3},
        {"application name", slotOf(&BrandingInterface::getAppName), 6},
        {"ASCII application name", slotOf(&BrandingInterface::getAppAsciiName), 7},
        {"version", slotOf(&BrandingInterface::getVersion), 8},
        {"build label", slotOf(&BrandingInterface::getBuildLabel), 9},
        {"default server URL", slotOf(&BrandingInterface::getDefaultServerUrl), 13},
        {"supported languages", slotOf(&BrandingInterface::getSupportedLanguages), 18},
        {"preferred language", slotOf(&BrandingInterface::getPreferredLanguage), 19},
        {"fallback language", slotOf(&BrandingInterface::getFallbackLanguage), 20},
        {"poll interval", slotOf(&BrandingInterface::getRemoteChangesPollInterval), 26},
        {"authentication type", slotOf(&BrandingInterface::getAuthType), 28},
        {"main colour", slotOf(&BrandingInterface::getMainColor), 29},
        {"refresh error message", slotOf(&BrandingInterface::isGenericErrorShown), 51},
        {"contacts sync", slotOf(&BrandingInterface::isContactsSyncEnabled), 64},
        {"e-mail step", slotOf(&BrandingInterface::isEmailStepEnabled), 65},
        {"second e-mail switch", slotOf(&BrandingInterface::isSecondEmailStepEnabled), 67},
        {"first getter after the numbered ones", slotOf(&BrandingInterface::getCloudServiceName), 68},
    };
    // EXPECT rather than ASSERT, so one run names all the getters that moved.
    for (const auto &c : cases)
        EXPECT_EQ(c.slot, c.expected) << c.name;
}

// Every test starts from the plug-in's own values: overrides from the calling environment are
// cleared, and each brand object is made anew, since the loader keeps one object per library.
class TestAppBrandTest : public ::testing::Test
{
protected:
    // The variables are cleared before instance() is called, because the loader's first object
    // takes its values when it is made.
    void SetUp() override
    {
        // The names are collected first and removed afterwards: unsetenv changes the very array
        // that the loop walks.
        std::vector<std::string> names;
        for (char **entry = environ; *entry; ++entry) {
            const std::string variable = *entry;
            // rfind with position 0 can match at the start only, which makes it a prefix test.
            if (variable.rfind("TESTAPP_BRAND_", 0) == 0)
                names.push_back(variable.substr(0, variable.find('=')));
        }
        for (const std::string &name : names)
            ::unsetenv(name.c_str());

        m_loader.setFileName(pluginPath);
        // Destroying a QPluginLoader does not unload its library, so later tests of the same
        // process get this same root object back. Tests that set overrides therefore need
        // freshObject().
        m_root = m_loader.instance();
        ASSERT_NE(m_root, nullptr) << m_loader.errorString().toStdString();
    }

    // A new brand object of the loaded plug-in, reading the overrides set now.
    std::unique_ptr<QObject> freshObject() const { return std::unique_ptr<QObject>(m_root->metaObject()->newInstance()); }

    // Call this before freshObject(). The path is the same on each call, and the variable stays
    // set until a test unsets it or the next SetUp clears it.
    void writeOverrides(const std::string &json)
    {
        const std::string path = TestFiles::path(m_folder) + "/brand.json";
        TestFiles::write(path, json);
        ::setenv("TESTAPP_BRAND_FILE", path.c_str(), 1);
    }

    QPluginLoader m_loader;
    // Belongs to the loader and must not be deleted here.
    QObject *m_root = nullptr;
    // Removed with the fixture. A TESTAPP_BRAND_FILE still set then names a missing file until the
    // next SetUp.
    QTemporaryDir m_folder;
};

TEST_F(TestAppBrandTest, LoadsAsBrandingPluginWithItsOwnValues)
{
    // The IID comes from the metadata embedded in the library, not from the brand object.
    EXPECT_EQ(m_loader.metaData().value("IID").toString(), QStringLiteral("org.corvane.BrandingInterface"));
    // newInstance() needs an invokable constructor and gives null without one, which the assertion
    // below catches.
    const std::unique_ptr<QObject> object = freshObject();
    ASSERT_NE(object, nullptr);
    // For an interface, qobject_cast goes by the declared interface id. The result points into the
    // object, so the unique_ptr must outlive it.
    const BrandingInterface *brand = qobject_cast<BrandingInterface *>(object.get());
    ASSERT_NE(brand, nullptr);

    const struct
    {
        const char *name;
        QString value;
        // Lists are joined with '|' to fit this column: en and de become "en|de".
        QString expected;
    } texts[] = {
        {"organisation", brand->getOrganizationName(), "Corvane Labs"},
        {"download URL", brand->getDownloadUrl(), "https://testapp.example/download"},
        {"application", brand->getAppName(), "Test App"},
        {"ASCII application", brand->getAppAsciiName(), "TestApp"},
        {"version", brand->getVersion(), "1.0.0"},
        {"build label", brand->getBuildLabel(), "dev"},
        {"server URL", brand->getDefaultServerUrl(), "https://cloud.testapp.example"},
        {"languages", brand->getSupportedLanguages().join('|'), "en|de"},
        {"preferred language", brand->getPreferredLanguage(), ""},
        {"fallback language", brand->getFallbackLanguage(), "en"},
        {"authentication type", brand->getAuthType(), "sapi"},
        {"main colour", brand->getMainColor(), "#1e6fd9"},
        {"cloud service", brand->getCloudServiceName(), "Test Cloud"},
        {"web site", brand->getWebSiteUrl(), "https://testapp.example"},
        {"contacts page", brand->getContactsPageUrl(), "{SERVER_URL}/contacts"},
        {"notice", brand->getNoticeText(), "Test App is a sample brand of Corvane Labs."},
        {"terms", brand->getTermsAndConditionsUrl(), ""},
        {"register", brand->getRegisterAccountUrl(), "{SERVER_URL}/register"},
        {"forgot", brand->getForgotCredentialsUrl(), "{SERVER_URL}/forgot"},
        {"authorisation URL", brand->getOAuth2AuthorizationUrl(), "https://login.testapp.example/authorize"},
        {"token URL", brand->getOAuth2TokenUrl(), "https://login.testapp.example/token"},
        {"client id", brand->getOAuth2ClientId(), "testapp-desktop"},
        {"client secret", brand->getOAuth2ClientSecret(), "testapp-secret"},
        {"redirect URI", brand->getOAuth2RedirectUri(), "urn:ietf:wg:oauth:2.0:oob"},
        {"scope", brand->getOAuth2Scope(), "openid"},
        {"extra query", brand->getOAuth2ExtraAuthorizationQuery(), ""},
        {"key ids", brand->getOAuth2KeyIds().join('|'), ""},
        {"public keys", brand->getOAuth2PublicKeys().join('|'), ""},
        {"a reserved slot", brand->reservedSlot04(), ""},
    };
    for (const auto &c : texts)
        EXPECT_EQ(c.value.toStdString(), c.expected.toStdString()) << c.name;

    // The unusable-override test falls back on this same 60, so the two must change together.
    EXPECT_EQ(brand->getRemoteChangesPollInterval(), 60);
    const struct
    {
        const char *name;
        bool value;
        bool expected;
    } switches[] = {
        {"refresh error message", brand->isGenericErrorShown(), true},
        {"contacts sync", brand->isContactsSyncEnabled(), false},
        {"e-mail step", brand->isEmailStepEnabled(), true},
        {"second e-mail switch", brand->isSecondEmailStepEnabled(), false},
        {"full user name", brand->isFullUserNameShown(), true},
        {"missing e-mail", brand->isMissingEmailRequested(), false},
        {"mobile connect", brand->isMobileConnectEnabled(), false},
        {"Basic client authentication", brand->isOAuth2BasicAuthEnabled(), false},
        {"nonce", brand->isOAuth2NonceEnabled(), false},
    };
    for (const auto &c : switches)
        EXPECT_EQ(c.value, c.expected) << c.name;
}

// appName is given in both places, which is what shows the order: the file says "File App", the
// variable "Env App", and the variable wins.
TEST_F(TestAppBrandTest, FileAndEnvironmentOverrideValuesTheEnvironmentLast)
{
    writeOverrides(R"({"serverUrl": "http://127.0.0.1:4711", "pollInterval": 5, "authType": "oauth2",
                       "contactsSync": true, "emailStep": false, "appName": "File App",
                       "oauth2KeyIds": ["k1", "k2"]})");
    ::setenv("TESTAPP_BRAND_APP_NAME", "Env App", 1);
    ::setenv("TESTAPP_BRAND_SECOND_EMAIL_STEP", "yes", 1);
    ::setenv("TESTAPP_BRAND_GENERIC_ERROR_SHOWN", "0", 1);
    ::setenv("TESTAPP_BRAND_OAUTH2_PUBLIC_KEYS", "pem1,pem2", 1);
    ::setenv("TESTAPP_BRAND_OAUTH2_TOKEN_URL", "http://127.0.0.1:4711/token", 1);

    // Made after the last setenv, or it would miss the overrides.
    const std::unique_ptr<QObject> object = freshObject();
    const BrandingInterface *brand = qobject_cast<BrandingInterface *>(object.get());
    ASSERT_NE(brand, nullptr);
    EXPECT_EQ(brand->getDefaultServerUrl(), "http://127.0.0.1:4711");
    EXPECT_EQ(brand->getRemoteChangesPollInterval(), 5);
    EXPECT_EQ(brand->getAuthType(), "oauth2");
    EXPECT_TRUE(brand->isContactsSyncEnabled());
    EXPECT_FALSE(brand->isEmailStepEnabled());
    EXPECT_EQ(brand->getAppName(), "Env App");
    EXPECT_TRUE(brand->isSecondEmailStepEnabled());
    // The brand's own value is true, so false here proves that "0" was understood.
    EXPECT_FALSE(brand->isGenericErrorShown());
    EXPECT_EQ(brand->getOAuth2KeyIds(), QStringList({"k1", "k2"}));
    // A variable holds a list as comma-separated text, where the file uses a JSON array.
    EXPECT_EQ(brand->getOAuth2PublicKeys(), QStringList({"pem1", "pem2"}));
    EXPECT_EQ(brand->getOAuth2TokenUrl(), "http://127.0.0.1:4711/token");
    // Untouched values stay the brand's.
    EXPECT_EQ(brand->getAppAsciiName(), "TestApp");

    // The object the loader made at first stays as it was.
    EXPECT_EQ(qobject_cast<BrandingInterface *>(m_root)->getAppName(), "Test App");
}

// An override that cannot be used leaves the brand's value; it never yields a zero poll
// interval, which would make the remote-change poll spin.
TEST_F(TestAppBrandTest, UnusableOverridesKeepTheBrandValue)
{
    // Empty json means no file, and a null variable means none is set. The numeric rows cover
    // zero, a negative, a fraction, a word, a quoted number and values beyond a 32-bit int, such
    // as 99999999999 against 2147483647.
    const struct
    {
        const char *json;
        const char *variable;
        const char *value;
    } cases[] = {
        {"", "TESTAPP_BRAND_POLL_INTERVAL", "0"},
        {"", "TESTAPP_BRAND_POLL_INTERVAL", "-5"},
        {"", "TESTAPP_BRAND_POLL_INTERVAL", "soon"},
        {"", "TESTAPP_BRAND_CONTACTS_SYNC", "maybe"},
        {R"({"pollInterval": 0})", nullptr, nullptr},
        {R"({"pollInterval": 1.5})", nullptr, nullptr},
        {R"({"pollInterval": 1e20})", nullptr, nullptr},
        {"", "TESTAPP_BRAND_POLL_INTERVAL", "99999999999"},
        {R"({"pollInterval": "30"})", nullptr, nullptr},
        {R"({"contactsSync": "true"})", nullptr, nullptr},
        {R"({"oauth2KeyIds": ["k1", 2]})", nullptr, nullptr},
        {R"({"serverUrl": "http://127.0.0.1:1"})", "TESTAPP_BRAND_FILE", "/nonexistent/brand.json"},
        {R"({"serverUrl": "http://127.0.0.1:1", )", nullptr, nullptr},
        {R"(["serverUrl"])", nullptr, nullptr},
    };
    for (const auto &c : cases) {
        // Null pointers are replaced by empty text, since appending a null char pointer to a
        // std::string is undefined.
        const std::string label = std::string(c.json) + " " + (c.variable ? c.variable : "") + "=" + (c.value ? c.value : "");
        ::unsetenv("TESTAPP_BRAND_FILE");
        if (*c.json)
            writeOverrides(c.json);
        // Must follow writeOverrides: the row with /nonexistent/brand.json replaces the path just
        // set, so the good file is not read.
        if (c.variable)
            ::setenv(c.variable, c.value, 1);

        const std::unique_ptr<QObject> object = freshObject();
        const BrandingInterface *brand = qobject_cast<BrandingInterface *>(object.get());
        ASSERT_NE(brand, nullptr) << label;
        // All four values are checked for each row, so a bad override that disturbs a neighbouring
        // value shows as well.
        EXPECT_EQ(brand->getRemoteChangesPollInterval(), 60) << label;
        EXPECT_FALSE(brand->isContactsSyncEnabled()) << label;
        // One entry of the wrong type rejects the whole list: ["k1", 2] does not leave k1 behind.
        EXPECT_TRUE(brand->getOAuth2KeyIds().isEmpty()) << label;
        // In the row whose JSON breaks off after serverUrl, the readable key is not used either.
        EXPECT_EQ(brand->getDefaultServerUrl(), "https://cloud.testapp.example") << label;

        // SetUp runs once per test, not per row, so a variable left set would reach the next row.
        if (c.variable)
            ::unsetenv(c.variable);
    }
}

// A key the plug-in does not know is passed over; the file's other keys still count.
TEST_F(TestAppBrandTest, UnknownKeysDoNotSpoilTheFile)
{
    // serverURL differs from the known serverUrl in letter case alone, and that is enough to make
    // it unknown.
    writeOverrides(R"({"serverURL": "http://wrong", "pollInterval": 7, "authType": "OAuth2"})");
    const std::unique_ptr<QObject> object = freshObject();
    const BrandingInterface *brand = qobject_cast<BrandingInterface *>(object.get());
    ASSERT_NE(brand, nullptr);
    EXPECT_EQ(brand->getDefaultServerUrl(), "https://cloud.testapp.example");
    EXPECT_EQ(brand->getRemoteChangesPollInterval(), 7);
    // Passed on as it stands: deciding what a wrong name means is the application's business.
    EXPECT_EQ(brand->getAuthType(), "OAuth2");
}

} // namespace
