#include "app/common/BrandLoader.h"

#include "support/TestFiles.h"
#include "support/WaitFor.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPluginLoader>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <cstdio>
#include <string>

namespace {

const QString stagedPlugin = QStringLiteral(SYNC_BUILD_DIR "/stage/PlugIns/brand/testappbrand.so");

std::string describe(const BrandingInterface *brand)
{
    if (!brand)
        return "none";
    return (brand->getOrganizationName() + "/" + brand->getAppName() + "/" + brand->getAppAsciiName()).toStdString();
}

// The sample brand is found in the staging tree, the folder both programs look in.
TEST(BrandLookupTest, LoadsTheStagedBrandPlugin)
{
    const BrandingInterface *brand = loadBrand(QFileInfo(stagedPlugin).absolutePath());
    ASSERT_NE(brand, nullptr);
    EXPECT_EQ(describe(brand), "Corvane Labs/Test App/TestApp");
}

// Of two brand plug-ins the one listed first wins; a file that is no plug-in is passed over.
TEST(BrandLookupTest, TheFirstListedBrandPluginWins)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    TestFiles::write(TestFiles::path(folder) + "/broken.so", "not a library");
    ASSERT_TRUE(QFile::copy(stagedPlugin, folder.path() + "/one.so"));
    ASSERT_TRUE(QFile::copy(stagedPlugin, folder.path() + "/two.so"));

    QString first;
    for (const QString &name : QDir(folder.path()).entryList(QDir::Files, QDir::Unsorted)) {
        if (name != "broken.so") {
            first = name;
            break;
        }
    }
    // Each copy is a library of its own with its own brand object.
    QPluginLoader firstLoader(folder.path() + "/" + first);
    QObject *firstRoot = firstLoader.instance();
    ASSERT_NE(firstRoot, nullptr);
    QPluginLoader otherLoader(folder.path() + "/" + (first == "one.so" ? "two.so" : "one.so"));
    ASSERT_NE(otherLoader.instance(), firstRoot);

    EXPECT_EQ(loadBrand(folder.path()), qobject_cast<BrandingInterface *>(firstRoot));
}

// A program laid out as installed: <prefix>/bin/<program>, <prefix>/PlugIns/brand/<plug-in>.
// The program is a copy of this test executable running the probe below.
class InstalledLayout
{
public:
    InstalledLayout()
    {
        m_bin = m_prefix.path() + "/bin";
        m_brand = m_prefix.path() + "/PlugIns/brand";
        QDir().mkpath(m_bin);
        QFile::copy(QCoreApplication::applicationFilePath(), m_bin + "/syncclient-sync");
    }
    bool valid() const { return m_prefix.isValid() && QFile::exists(m_bin + "/syncclient-sync"); }
    bool addPlugin(const QString &name) { return QDir().mkpath(m_brand) && QFile::copy(stagedPlugin, m_brand + "/" + name); }
    QString prefix() const { return m_prefix.path(); }

    // What the program found: "none" or the brand's names.
    std::string probe(const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
    {
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(m_bin + "/syncclient-sync",
                      {"--gtest_filter=BrandLookupProbe.DISABLED_PrintsTheBrand", "--gtest_also_run_disabled_tests"});
        if (!waitFor([&] { return process.state() == QProcess::NotRunning; }))
            return "no end";
        const QString output = QString::fromUtf8(process.readAllStandardOutput());
        const int start = output.indexOf("brand=");
        if (start < 0)
            return "no answer: " + output.toStdString();
        return output.mid(start + 6, output.indexOf('\n', start) - start - 6).toStdString();
    }

private:
    QTemporaryDir m_prefix;
    QString m_bin;
    QString m_brand;
};

TEST(BrandLookupTest, TheProgramFindsTheBrandBesideItsFolder)
{
    InstalledLayout layout;
    ASSERT_TRUE(layout.valid());
    EXPECT_EQ(layout.probe(), "none");

    ASSERT_TRUE(layout.addPlugin("testappbrand.so"));
    TestFiles::write(layout.prefix().toStdString() + "/PlugIns/brand/0-readme.so", "");
    EXPECT_EQ(layout.probe(), "Corvane Labs/Test App/TestApp");

    // The brand's overrides reach a program that loads it.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("TESTAPP_BRAND_APP_NAME", "Other App");
    EXPECT_EQ(layout.probe(environment), "Corvane Labs/Other App/TestApp");
}

// A plug-in beside the program or in another plug-in folder is not the brand.
TEST(BrandLookupTest, PluginsOutsideTheBrandFolderAreNotFound)
{
    InstalledLayout layout;
    ASSERT_TRUE(layout.valid());
    ASSERT_TRUE(QFile::copy(stagedPlugin, layout.prefix() + "/bin/testappbrand.so"));
    ASSERT_TRUE(QDir().mkpath(layout.prefix() + "/PlugIns/other"));
    ASSERT_TRUE(QFile::copy(stagedPlugin, layout.prefix() + "/PlugIns/other/testappbrand.so"));
    EXPECT_EQ(layout.probe(), "none");
}

// Run by the tests above inside the copied program.
TEST(BrandLookupProbe, DISABLED_PrintsTheBrand)
{
    std::printf("brand=%s\n", describe(retrieveBrand("brand")).c_str());
    std::fflush(stdout);
}

} // namespace
