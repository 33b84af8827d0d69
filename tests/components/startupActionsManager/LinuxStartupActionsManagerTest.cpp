/*
 * Tests the start-up actions of the client below a temporary folder that takes the place of the
 * file system root, with fake platform tools that record their calls. The fixture lays out an
 * image, an installed bundle, a group file or a downloaded package; perform then runs the actions
 * with a command line, and the tests judge by the files left and the calls recorded. When an image
 * is found and the check is not skipped, the actions end the process, so that case runs in a child
 * process and the parent inspects the result on disk. The remaining tests cover option parsing,
 * release numbers and the steps that complete a first run.
 */
#include "app/common/AppConfig.h"
#include "common/client/ClientConfig.h"
#include "common/utils/Utils.h"
#include "components/startupActionsManager/LinuxStartupActionsManager.h"
#include "components/utils/PlatformToolTable.h"
#include "support/RecordingTools.h"
#include "support/TestBrand.h"
#include "support/TestFiles.h"
#include "support/WaitFor.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <optional>
#include <string>
#include <vector>

namespace {

using TestFiles::writeFile;

// Image and installed bundle get the same text except for the version, so only CFBundleVersion can
// make a difference between them.
QByteArray plist(const char *version)
{
    return QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
                      "  <key>CFBundleName</key>\n  <string>Test</string>\n"
                      "  <key>CFBundleVersion</key>\n  <string>")
           + version + "</string>\n</dict>\n</plist>\n";
}

// Runs the actions on a copy of the arguments, as main() would hand them over.
bool perform(LinuxStartupActionsManager &manager, std::vector<std::string> arguments)
{
    // The program name must go in before the pointers are collected: inserting moves the strings,
    // and pointers taken earlier could be left dangling.
    arguments.insert(arguments.begin(), "syncclient");
    std::vector<char *> argv;
    for (std::string &argument : arguments)
        argv.push_back(argument.data());
    // As in main(), a null pointer closes the array but is not part of the count.
    argv.push_back(nullptr);
    return manager.performStartupActions(int(arguments.size()), argv.data());
}

// A process id that no longer runs.
std::string endedPid()
{
    QProcess process;
    process.start("true", QStringList());
    process.waitForFinished();
    // QProcess reports 0 when no process is running; the number 999999 is then used instead.
    return std::to_string(process.processId() ? process.processId() : 999999);
}

class LinuxStartupActionsManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The "fast" style forks the child from the running test, so both share the folders made
        // so far. The "threadsafe" style would start the test anew in the child, with other
        // temporary folders, and the parent would look for the results in the wrong place.
        GTEST_FLAG_SET(death_test_style, "fast");
        m_brand = testBrand();
        ASSERT_NE(m_brand, nullptr);
        app = m_brand->getAppName();
        root = m_root.path();
        image = root + "/Volumes/" + app + ".localized";
        installed = root + "/Applications/" + app + ".app";
        relaunchRecord = root + "/relaunched.txt";
        // This is the name looked for among the members of the admin group.
        qputenv("USER", "tester");
        // Mount points are made in the temporary folder: this test's own.
        qputenv("TMPDIR", m_temporary.path().toUtf8());
        // This has to follow the setting of TMPDIR, which decides where the folder is made.
        ASSERT_TRUE(PlatformToolTable::makeMountPointParent());
        tools.fake(PlatformToolTable::DiskImageTool);
    }
    void TearDown() override
    {
        // The environment belongs to the whole process, so the values would otherwise reach the
        // tests that run later.
        qunsetenv("USER");
        qunsetenv("TMPDIR");
    }

    // The program in the image is a shell script that writes its arguments to relaunchRecord. That
    // file therefore shows both that the bundle was started and with which options.
    void putImage(const char *version)
    {
        ASSERT_TRUE(writeFile(image + "/" + app + ".app/Contents/Info.plist", plist(version)));
        ASSERT_TRUE(writeFile(image + "/" + app + ".app/Contents/MacOS/" + app,
                              "#!/bin/sh\necho \"$*\" > \"" + relaunchRecord.toUtf8() + "\"\n", true));
    }
    void putInstalled(const char *version)
    {
        ASSERT_TRUE(writeFile(installed + "/Contents/Info.plist", plist(version)));
        // No image contains this file, so finding it after an installation would mean that the new
        // bundle was copied over the old one instead of replacing it.
        ASSERT_TRUE(writeFile(installed + "/Contents/old-copy", "old"));
    }
    void putAdminGroup(const char *members)
    {
        // The user is in staff in every case, so being a member of some group is not enough: the
        // admin line decides.
        ASSERT_TRUE(writeFile(root + "/etc/group", QByteArray("root:x:0:\nadmin:x:80:") + members + "\nstaff:x:20:tester\n"));
    }
    QString detachCall() const { return "hdiutil detach " + image + " -force"; }
    // Returns the whole property list, not the bare version, so callers search it with contains.
    QString installedVersion() const
    {
        QFile file(installed + "/Contents/Info.plist");
        file.open(QIODevice::ReadOnly);
        return QString::fromUtf8(file.readAll());
    }
    // A downloaded package in the update spool, as the upgrade leaves it.
    QString spoolPackage()
    {
        const QString path = QString::fromStdString(AppConfig::getConfigFolder(m_brand))
                             + "/cache/0123abcd/updates_spool/9.9.9/package.zip";
        writeFile(path, "package");
        return path;
    }

    BrandingInterface *m_brand = nullptr;
    QString app;
    QTemporaryDir m_root;
    // Kept apart from m_root, so that emptying the root between cases leaves the mount points'
    // parent in place.
    QTemporaryDir m_temporary;
    QString root;
    QString image;
    QString installed;
    QString relaunchRecord;
    RecordingTools tools;
};

TEST_F(LinuxStartupActionsManagerTest, ImageBundleIsInstalledUnlessItIsOlderThanTheInstalledOne)
{
    struct Case
    {
        const char *name;
        const char *imageVersion;
        // No value means that no bundle is installed, which leaves the admin membership to decide.
        std::optional<const char *> installedVersion;
        const char *adminMembers;
        bool installs;
    };
    // Versions are compared as numbers: 3.9.0 is older than 3.10.0, although it sorts after it as
    // text. An equal version is installed again. Member names must match exactly, so "Tester" does
    // not admit the user tester.
    const Case cases[] = {
        {"nothing installed", "3.10.0", std::nullopt, "someone,tester", true},
        {"same version installed", "3.10.0", "3.10.0", "tester", true},
        {"newer on the image", "4.0.0", "3.10.0", "tester", true},
        {"older on the image", "3.9.0", "3.10.0", "tester", false},
        {"user not in admin", "4.0.0", "3.10.0", "someone", false},
        {"only a member with another letter case", "4.0.0", std::nullopt, "Tester", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty root and an empty call log; a leftover bundle or detach
        // call would otherwise decide the next case.
        QDir(root).removeRecursively();
        QDir().mkpath(root);
        QFile::remove(tools.logPath());
        putImage(c.imageVersion);
        if (c.installedVersion)
            putInstalled(*c.installedVersion);
        putAdminGroup(c.adminMembers);
        LinuxStartupActionsManager manager(m_brand, root);

        // The process ends with code 0 whether or not the bundle is installed, so the exit code
        // cannot tell the outcomes apart; the files checked below do.
        EXPECT_EXIT(perform(manager, {}), ::testing::ExitedWithCode(0), "");

        if (c.installs) {
            EXPECT_TRUE(installedVersion().contains(c.imageVersion));
            EXPECT_FALSE(QFile::exists(installed + "/Contents/old-copy")) << "the old bundle is replaced";
            // The relaunched program runs on its own and may write its record only after the child
            // has exited.
            EXPECT_TRUE(waitFor([&] { return QFile::exists(relaunchRecord); }));
            QFile record(relaunchRecord);
            record.open(QIODevice::ReadOnly);
            // The new copy is started with -N alone, which makes it skip the image check; echo
            // adds the line break.
            EXPECT_EQ(record.readAll(), "-N\n");
        } else {
            EXPECT_EQ(QFile::exists(installed), c.installedVersion.has_value());
            if (c.installedVersion)
                EXPECT_TRUE(installedVersion().contains(*c.installedVersion));
            EXPECT_FALSE(QFile::exists(relaunchRecord));
        }
        ASSERT_TRUE(waitFor([&] { return !tools.calls().isEmpty(); }));
        EXPECT_EQ(tools.calls().first(), detachCall()) << "the image is detached in every outcome";
    }
}

TEST_F(LinuxStartupActionsManagerTest, NormalStartWithoutImageOrWithTheCheckSkipped)
{
    LinuxStartupActionsManager manager(m_brand, root);
    EXPECT_TRUE(perform(manager, {}));
    putImage("9.0.0");
    // Had the check not been skipped, this image would have ended the process and been detached,
    // even for a user who may not install. Returning true with no tool call shows that it was left
    // alone.
    EXPECT_TRUE(perform(manager, {"-N"}));
    EXPECT_TRUE(perform(manager, {"--no-upgrade-check", "-C", "--unknown-option"}));
    EXPECT_FALSE(QFile::exists(installed));
    EXPECT_TRUE(tools.calls().isEmpty());
}

TEST_F(LinuxStartupActionsManagerTest, WaitsForTheOldProcessThenDetachesAndDeletesTheDownload)
{
    const QString package = spoolPackage();
    const QString mountPoint = PlatformToolTable::mountPointParent() + "/mounted";
    QDir().mkpath(mountPoint);
    // The process is still running when the actions start, so a wait that returned too early would
    // be noticed below.
    QProcess old;
    old.start("sleep", {"0.5"});
    ASSERT_TRUE(old.waitForStarted());
    const std::string pid = std::to_string(old.processId());

    LinuxStartupActionsManager manager(m_brand, root);
    // -N skips the image check only: the wait, the detaching and the deletion of the download
    // still take place.
    EXPECT_TRUE(perform(manager, {"--wait-pid", pid, "-N", "--dmg-mount-point", mountPoint.toStdString(),
                                  "--download-path", package.toStdString()}));
    // The old process had ended when the wait returned (a zombie at most).
    QFile stat(QString("/proc/%1/stat").arg(QString::fromStdString(pid)));
    // The state is the third field, as in "123 (sleep) Z", and the name holds no space that would
    // shift it. If the file cannot be opened, the process is gone altogether and there is nothing
    // to check.
    if (stat.open(QIODevice::ReadOnly))
        EXPECT_EQ(stat.readAll().split(' ').value(2), "Z");
    EXPECT_FALSE(QFile::exists(package));
    ASSERT_TRUE(waitFor([&] { return !tools.calls().isEmpty(); }));
    EXPECT_EQ(tools.calls(), QStringList{"hdiutil detach " + mountPoint + " -force"});
    old.waitForFinished();
}

TEST_F(LinuxStartupActionsManagerTest, CleanupDeletesOnlyDownloadedPackages)
{
    const QString home = QDir::homePath();
    const QString spool = spoolPackage();
    const QString mounted = PlatformToolTable::mountPointParent() + "/mounted/" + app + ".pkg";
    writeFile(mounted, "package");
    const QString outside = home + "/Documents/keep.txt";
    writeFile(outside, "keep");
    const QString spoolFolder = QFileInfo(spool).path();
    // This path starts with the spool folder but leads out of it through ".." parts to keep.txt,
    // so comparing the beginning of the path alone would accept it.
    const QString climbing = spoolFolder + "/" + QDir(spoolFolder).relativeFilePath(outside);
    ASSERT_TRUE(climbing.contains("/../"));
    const QString link = spoolFolder + "/link.zip";
    // The link itself lies in the spool folder while its target does not.
    QFile::link(outside, link);

    struct Case
    {
        QString path;
        bool removable;
    };
    const Case cases[] = {
        {"/", false},
        {home, false},
        {home + "/", false},
        {outside, false},
        {climbing, false},
        {link, false},
        {QString::fromStdString(AppConfig::getConfigFolder(m_brand)), false},
        {"", false},
        {spool, true},
        {mounted, true},
    };
    LinuxStartupActionsManager manager(m_brand, root);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        // Only the judgement is asked here, without running the clean-up, because the table
        // includes the root and home folders.
        EXPECT_EQ(manager.isRemovableDownloadPath(c.path.toStdString()), c.removable);
    }

    // Through the start-up clean-up itself, with paths that may safely be lost if it went wrong.
    for (const QString &path : {outside, climbing, link, spool, mounted}) {
        SCOPED_TRACE(path.toStdString());
        // Asked before the clean-up, which may remove the very file in question.
        const bool removable = manager.isRemovableDownloadPath(path.toStdString());
        EXPECT_TRUE(perform(manager, {"-w", endedPid(), "-N", "-d", path.toStdString()}));
        // exists() follows links and is false for one whose target is gone, so the link itself is
        // looked for too.
        EXPECT_EQ(QFileInfo(path).exists() || QFileInfo(path).isSymLink(), !removable);
    }
    // Three of the paths lead to this one file, directly, through ".." or through the link, and
    // none of them may have deleted it.
    EXPECT_TRUE(QFile::exists(outside));
}

TEST_F(LinuxStartupActionsManagerTest, OptionsAndReleaseNumbersAreReadAsOnTheCommandLine)
{
    struct OptionCase
    {
        std::vector<std::string> arguments;
        bool noCheck;
        std::string mountPoint;
        std::string downloadPath;
        std::string pid;
    };
    // A repeated option takes its last value, so -m /a -m /b gives /b. Values may be separate,
    // joined by "=" or attached as in -w7, and unknown options are passed over without losing
    // those behind them.
    const OptionCase options[] = {
        {{}, false, "", "", ""},
        {{"-N"}, true, "", "", ""},
        {{"--no-upgrade-check", "--dmg-mount-point", "/m", "--download-path=/d", "--wait-pid", "42"}, true, "/m", "/d", "42"},
        {{"-m", "/a", "-m", "/b", "-C", "--bogus", "-x", "-w7"}, false, "/b", "", "7"},
    };
    for (const OptionCase &c : options) {
        std::vector<std::string> arguments = c.arguments;
        arguments.insert(arguments.begin(), "syncclient");
        std::vector<char *> argv;
        for (std::string &argument : arguments)
            argv.push_back(argument.data());
        // Copied before parsing, because a parser may rearrange the array it is given. The
        // comparison below is of pointers, not of text.
        const std::vector<char *> before = argv;
        argv.push_back(nullptr);
        const auto parsed = LinuxStartupActionsManager::parseOptions(int(arguments.size()), argv.data());
        EXPECT_EQ(parsed.noUpgradeCheck, c.noCheck);
        EXPECT_EQ(parsed.mountPoint, c.mountPoint);
        EXPECT_EQ(parsed.downloadPath, c.downloadPath);
        EXPECT_EQ(parsed.waitPid, c.pid);
        EXPECT_TRUE(std::equal(before.begin(), before.end(), argv.begin())) << "the arguments keep their order";
    }

    // The major part counts 10000 and the minor part 100, so 3.10.0 gives 30000 + 1000 = 31000. A
    // minor part of 100 spills over: 3.100.0 equals 4.0.0. Parts left out count as 0, as does text
    // without a number.
    const std::pair<const char *, long long> releases[] = {
        {"3.9.0", 30900}, {"3.10.0", 31000}, {"3.100.0", 40000}, {"4.0.0", 40000}, {"3.4", 30400}, {"", 0}, {"x", 0}};
    for (const auto &release : releases)
        EXPECT_EQ(LinuxStartupActionsManager::getReleaseNumber(release.first), release.second) << release.first;
}

TEST_F(LinuxStartupActionsManagerTest, FirstRunAddsAutostartBeforeTheExtensionIsInstalledAndLoaded)
{
    const QString autostartFolder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/autostart";
    // The fake tool succeeds and, if the autostart folder holds anything at that moment, adds a
    // line to the same log. Calls and autostart state thus end up in one list that shows their
    // order.
    tools.fake(PlatformToolTable::PluginKitTool, 0,
               QStringLiteral("[ -n \"$(ls '%1' 2>/dev/null)\" ] && echo \"autostart written\" >> \"%2\"")
                   .arg(autostartFolder, tools.logPath()));
    const std::string context = AppConfig::getAppContext(m_brand);
    ClientConfig *config = ClientConfig::getInstance(context, "sapi");
    ASSERT_NE(config, nullptr);
    const QString extension = "com." + m_brand->getOrganizationName() + "." + m_brand->getAppAsciiName() + ".FinderSync";
    // The bundle is expected in /Applications itself, not below the root folder given to the
    // manager.
    const QString install = "pluginkit -a /Applications/" + app + ".app/Contents/PlugIns/FinderSync.appex";
    const QString load = "pluginkit -e use -i " + extension;

    LinuxStartupActionsManager manager(m_brand, root);
    // Outside a first run the extension is still installed and loaded, but autostart stays off and
    // the log has no extra lines.
    config->setFirstRun(false);
    EXPECT_TRUE(manager.completeStartupAction(*config));
    EXPECT_FALSE(Utils::getAutostart(context));
    EXPECT_EQ(tools.calls(), (QStringList{install, load}));

    QFile::remove(tools.logPath());
    config->setFirstRun(true);
    EXPECT_TRUE(manager.completeStartupAction(*config));
    EXPECT_TRUE(Utils::getAutostart(context));
    // The extra line already follows the first call, so the autostart entry was written before the
    // extension was installed.
    EXPECT_EQ(tools.calls(), (QStringList{install, "autostart written", load, "autostart written"}));

    // A failed installation loads nothing; without the registry tool (as on Linux) both fail.
    QFile::remove(tools.logPath());
    // This replaces the earlier fake, so no autostart lines appear although the entry now exists.
    // Exit code 1 at the installation keeps the load call from being made.
    tools.fake(PlatformToolTable::PluginKitTool, 1);
    EXPECT_FALSE(manager.completeStartupAction(*config));
    EXPECT_EQ(tools.calls(), QStringList{install});
    PlatformToolTable::setProgram(PlatformToolTable::PluginKitTool, QString());
    EXPECT_FALSE(manager.completeStartupAction(*config));
    delete config;
}

} // namespace
