/*
 * Runs the Linux upgrade manager against packages built on the spot and checks what it returns,
 * logs, runs and leaves on disk. The fixture redirects the temporary folder and prepares a signed
 * package, then each test either fakes the platform tools and reads back the recorded command
 * lines, or leaves them unfaked so that the built-in ones unpack a real zip and run its install
 * step. An upgrade and the check at the next start are linked by the state file, which holds the
 * mount point. The install prefix, the unpack limits and TMPDIR outlive a manager object, so a
 * test that sets one has to put it back.
 */
#include "app/common/AppConfig.h"
#include "components/upgradeManager/LinuxUpgradeManager.h"
#include "components/utils/PlatformToolTable.h"
#include "support/LogCapture.h"
#include "support/RecordingTools.h"
#include "support/TestBrand.h"
#include "support/TestFiles.h"
#include "tools/testserver/UpdateOffer.h"

#include <gtest/gtest.h>

#include <JlCompress.h>
#include <quazip.h>
#include <quazipfile.h>

#include <QDataStream>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <limits>
#include <optional>
#include <vector>

namespace {

// Gives the bytes the state file is expected to hold: a 32-bit byte count, then UTF-16, both
// big-endian. "/a" becomes 00 00 00 04 00 2F 00 61. Tests use it both to check a written state
// file and to plant one.
QByteArray dataStreamBytes(const QString &text)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream << text;
    return bytes;
}

using TestFiles::writeFile;

// A file that cannot be opened reads as empty, so comparing with a non-empty text also proves that
// the file exists. An empty result alone does not tell a missing file from an empty one.
QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The signature file the download leaves beside a package, made with the given key (the test
// key the sample brand trusts by default).
bool signBeside(const QString &package, const std::string &key = {})
{
    // The signature covers the package's bytes as they are now, so sign only after the last write
    // to the package; a later change makes the signature stale.
    return writeFile(package + ".sig", QByteArray::fromStdString(testserver::UpdateOffer::sign(
                                           contentOf(package).toStdString(), key)));
}

// The mode an entry carries in the upper half of its external attributes.
constexpr quint32 kFile = 0100644;
// The leading octal 0100000 is the POSIX type for a regular file and the low digits are the
// permissions. Together they are 0x81ED, which makeZip stores as 0x81ED0000.
constexpr quint32 kExecutable = 0100755;
constexpr quint32 kLink = 0120777; // the entry's content is the link's target

// A zip entry as a test archive needs it.
struct ZipEntry
{
    // Written as given, without checks: a trailing slash makes the entry a folder, and names may
    // repeat or lead through an earlier entry.
    QString name;
    QByteArray content;
    // Entries written with only a name and a content get this default. A bare 0755 is also
    // possible and leaves the file type out.
    quint32 mode = kFile;
};

// Writes the entries in exactly the order given, which matters to the cases where a link must come
// before the entry that is written through it. Returns false as soon as an entry cannot be opened
// or is written short.
bool makeZip(const QString &path, const std::vector<ZipEntry> &entries)
{
    QuaZip zip(path);
    if (!zip.open(QuaZip::mdCreate))
        return false;
    for (const ZipEntry &e : entries) {
        QuaZipNewInfo info(e.name);
        info.externalAttr = e.mode << 16;
        QuaZipFile file(&zip);
        if (!file.open(QIODevice::WriteOnly, info) || file.write(e.content) != e.content.size())
            return false;
        // The archive can have only one entry open for writing at a time, so this one must be
        // closed before the next round opens another.
        file.close();
    }
    // Closing writes the central directory, without which the file is no readable zip. The error
    // is read afterwards so that a failure in this last step counts too.
    zip.close();
    return zip.getZipError() == 0;
}

// Every file (not folder) below the folder.
QStringList filesBelow(const QString &folder)
{
    QStringList files;
    // QDir::System brings in what a plain file listing leaves out, such as pipes, sockets and
    // broken links, so a stray special file is found as well. A folder that does not exist gives
    // an empty list.
    QDirIterator it(folder, QDir::Files | QDir::System | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    return files;
}

// The mount point the state file records; empty when it cannot be read.
QString recordedMountPoint(const QString &stateFile)
{
    QFile state(stateFile);
    if (!state.open(QIODevice::ReadOnly))
        return QString();
    QString mountPoint;
    QDataStream stream(&state);
    stream >> mountPoint;
    return mountPoint;
}

// GoogleTest builds a new fixture for each test, so the temporary folders and recorded tool calls
// do not carry over. The state file lies in the brand's config folder instead, and loops that
// depend on it remove it between cases.
class LinuxUpgradeManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // m_temporary and m_folder were created before this runs, so the test's own files lie
        // outside the redirected temporary folder and cannot be mistaken for something the manager
        // put there.
        qputenv("TMPDIR", m_temporary.path().toUtf8());
        m_brand = testBrand();
        // A fatal failure here skips the test body and keeps the next line from using a null
        // brand.
        ASSERT_NE(m_brand, nullptr);
        appName = m_brand->getAppName();
        stateFile = QString::fromStdString(AppConfig::getConfigFolder(m_brand)) + "/cache/upgradeInfo.dat";
        // Only the folder is made. Whether the file itself exists is what many tests check, and
        // some write it themselves into this folder.
        QDir().mkpath(QFileInfo(stateFile).path());
        ASSERT_TRUE(writeFile(m_folder.path() + "/update.zip", "not read by the fake tools"));
        package = m_folder.path() + "/update.zip";
        // Must follow the write above, since the signature is computed from the file's content.
        ASSERT_TRUE(signBeside(package));
    }

    // The fake attach puts an installer package named after the application into the mount point.
    void fakeAttachWithPackage(int exitCode = 0)
    {
        // The tool is called as "attach <package> -mountpoint <mount point> ...", which makes the
        // mount point the script's fourth argument. For an application named App the script is
        // mkdir -p "$4/App.pkg", so the package is a folder.
        tools.fake(PlatformToolTable::DiskImageTool, exitCode, QStringLiteral("mkdir -p \"$4/%1.pkg\"").arg(appName));
    }

    // The variable belongs to the whole process; left set, it would point later tests at a folder
    // that is deleted together with this fixture.
    void TearDown() override { qunsetenv("TMPDIR"); }

    // Splitting "hdiutil attach <package> -mountpoint <mount point> ..." at spaces puts the mount
    // point at index 4. This holds only while the package path has no space in it. A shorter line
    // gives an empty string.
    QString mountPointOf(const QString &attachCall) const { return attachCall.split(' ').value(4); }

    // Obtained from testBrand() and not deleted by the fixture.
    BrandingInterface *m_brand = nullptr;
    QString appName;
    QString stateFile;
    QString package;
    QTemporaryDir m_temporary;
    QTemporaryDir m_folder;
    RecordingTools tools;
};

// Follows one successful upgrade through both halves: attach, state file and installer in the
// first manager, then unmount and clean-up in a second one that shares only the state file with
// it.
TEST_F(LinuxUpgradeManagerTest, UpgradeAttachesRecordsTheMountPointAndOpensTheInstaller)
{
    fakeAttachWithPackage();
    tools.fake(PlatformToolTable::OpenTool);
    tools.fake(PlatformToolTable::UnmountTool);
    LinuxUpgradeManager manager(m_brand);
    ASSERT_TRUE(manager.performUpgradeActions(package.toStdString()));

    const QStringList calls = tools.calls();
    // Fatal on a wrong count, because the next lines index both calls; the recorded lines are
    // printed to show what ran instead.
    ASSERT_EQ(calls.size(), 2) << calls.join('\n').toStdString();
    // The manager picks the mount point itself, so it is taken from the first call and then used
    // to check the other call, the folder and the state file.
    const QString mountPoint = mountPointOf(calls[0]);
    EXPECT_EQ(calls[0], "hdiutil attach " + package + " -mountpoint " + mountPoint + " -noverify -nobrowse -noautoopen");
    EXPECT_EQ(calls[1], "open " + mountPoint + "/" + appName + ".pkg -F");
    EXPECT_TRUE(QFileInfo(mountPoint).isDir());

    QFile state(stateFile);
    ASSERT_TRUE(state.open(QIODevice::ReadOnly));
    const QByteArray bytes = state.readAll();
    // For a mount point of 30 characters the count is 60, hexadecimal 3c, padded to 0000003c, so
    // the file starts with 00 00 00 3C.
    EXPECT_EQ(bytes, dataStreamBytes(mountPoint));
    // 32-bit big-endian byte count, then UTF-16 big-endian.
    EXPECT_EQ(bytes.left(4), QByteArray::fromHex(QByteArray::number(mountPoint.size() * 2, 16).rightJustified(8, '0')));
    // The first character is a slash, so the recorded path is absolute. The length is passed
    // explicitly because the literal starts with a zero byte and would otherwise count as empty.
    EXPECT_EQ(bytes.mid(4, 2), QByteArray("\0/", 2));

    // The next start detaches the image and forgets it.
    LinuxUpgradeManager nextStart(m_brand);
    EXPECT_TRUE(nextStart.checkForPostUpgradeActions());
    EXPECT_TRUE(QFile::exists(tools.logPath()));
    // The unmount is started without waiting: wait for its line.
    for (int i = 0; i < 500 && tools.calls().size() < 3; ++i)
        QThread::msleep(10);
    // The wait ends after at most 500 rounds of 10 ms, about five seconds, so a missing unmount
    // fails here and does not hang the test.
    ASSERT_EQ(tools.calls().size(), 3);
    EXPECT_EQ(tools.calls()[2], "umount " + mountPoint);
    EXPECT_FALSE(QFile::exists(stateFile));
}

// Breaks the upgrade at one step after another. A failed attach leaves neither a state file nor an
// unmount; once the attach has succeeded, the mount point is recorded and a later failure also
// unmounts the image.
TEST_F(LinuxUpgradeManagerTest, FailuresOfTheUpgradeStepsEndInFalse)
{
    struct Case
    {
        const char *name;
        int attachExit;
        bool packageOnImage;
        int openExit;
        QStringList tools; // the tool names called, in order
        // True from the moment the attach succeeds, even though the upgrade as a whole then fails.
        bool stateWritten;
    };
    const Case cases[] = {
        {"attach fails", 1, true, 0, {"hdiutil"}, false},
        {"no installer package on the image", 0, false, 0, {"hdiutil", "umount"}, true},
        {"installer does not open", 0, true, 1, {"hdiutil", "open", "umount"}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Calls and state left by the previous case would otherwise be counted for this one.
        QFile::remove(tools.logPath());
        QFile::remove(stateFile);
        if (c.packageOnImage)
            fakeAttachWithPackage(c.attachExit);
        else
            tools.fake(PlatformToolTable::DiskImageTool, c.attachExit);
        tools.fake(PlatformToolTable::OpenTool, c.openExit);
        tools.fake(PlatformToolTable::UnmountTool);
        LogCapture log;
        LinuxUpgradeManager manager(m_brand);
        EXPECT_FALSE(manager.performUpgradeActions(package.toStdString()));
        QStringList called;
        for (int i = 0; i < 500; ++i) {
            // The log is read anew each round because the unmount may still be on its way; without
            // clearing, earlier lines would be counted twice.
            called.clear();
            for (const QString &line : tools.calls())
                called << line.section(' ', 0, 0);
            if (called.size() >= c.tools.size())
                break;
            QThread::msleep(10);
        }
        EXPECT_EQ(called, c.tools);
        EXPECT_EQ(QFile::exists(stateFile), c.stateWritten);
        if (!c.packageOnImage)
            EXPECT_TRUE(log.contains(el::Level::Error, " not found!"));
    }
}

// The fake attach exists only to be noticed: a call would appear in the log, so an empty log shows
// that the manager stopped before reaching any tool.
TEST_F(LinuxUpgradeManagerTest, MissingPackageWithoutTheImageSuffixRunsNothing)
{
    tools.fake(PlatformToolTable::DiskImageTool, 1);
    LinuxUpgradeManager manager(m_brand);
    EXPECT_FALSE(manager.performUpgradeActions((m_folder.path() + "/missing.zip").toStdString()));
    EXPECT_TRUE(tools.calls().isEmpty());
    // Nor does a missing file named like a disk image: there is nothing signed to hand over.
    EXPECT_FALSE(manager.performUpgradeActions((m_folder.path() + "/missing.dmg").toStdString()));
    EXPECT_TRUE(tools.calls().isEmpty());
}

// The installer runs code as the user: only a package the brand signed is unpacked and run; any
// other is deleted and nothing of it runs.
TEST_F(LinuxUpgradeManagerTest, OnlyAPackageTheBrandSignedIsUnpackedAndRun)
{
    // This folder becomes the root of the archive: content/App.pkg/install is stored as
    // App.pkg/install, which places the installer package at the top of the mount point.
    const QString content = m_folder.path() + "/content";
    ASSERT_TRUE(writeFile(content + "/" + appName + ".pkg/install",
                          "#!/bin/sh\necho installed > \"$1/installed.txt\"\n", true));
    const QString good = m_folder.path() + "/good.zip";
    ASSERT_TRUE(JlCompress::compressDir(good, content, true));
    const QByteArray bytes = contentOf(good);
    const std::string signature = testserver::UpdateOffer::sign(bytes.toStdString());
    QByteArray changed = bytes;
    // Flips the lowest bit of the middle byte, for example 0x41 to 0x40. The length stays the
    // same, so only a check over the content can tell the two packages apart.
    changed[changed.size() / 2] = char(changed[changed.size() / 2] ^ 0x01);

    struct Case
    {
        const char *name;
        QByteArray package;
        // An absent signature and an unusable one are separate cases, which is why this is an
        // optional and not an empty string.
        std::optional<std::string> signature; // none: no signature file
        bool installs;
    };
    // The bad signatures fail at different stages: one is well formed but made with a fresh key,
    // one is not Base64 at all, and "AAAA" is valid Base64 that decodes to just three bytes.
    const Case cases[] = {
        {"signed by the brand's key", bytes, signature, true},
        {"one byte changed", changed, signature, false},
        {"signed by another key",
         bytes, testserver::UpdateOffer::sign(bytes.toStdString(), testserver::UpdateOffer::newSigningKey()), false},
        {"no signature", bytes, std::nullopt, false},
        {"signature that is not Base64", bytes, std::string("not a signature!"), false},
        {"signature of another length", bytes, std::string("AAAA"), false},
    };
    const QString prefix = m_folder.path() + "/prefix";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Both folders start out clean, so installed.txt and anything unpacked can only come from
        // the case being run.
        QDir(prefix).removeRecursively();
        QDir(PlatformToolTable::mountPointParent()).removeRecursively();
        QDir().mkpath(prefix);
        const QString archive = m_folder.path() + "/TestApp-9.9.9.zip";
        // Written again for each case, since a refused package is deleted by the manager.
        ASSERT_TRUE(writeFile(archive, c.package));
        // A signature left from the case before would turn "no signature" into a different case.
        QFile::remove(archive + ".sig");
        if (c.signature)
            ASSERT_TRUE(writeFile(archive + ".sig", QByteArray::fromStdString(*c.signature)));
        // No tool is faked in this test, so the built-in ones run and the install step receives
        // this folder as its first argument.
        PlatformToolTable::setInstallPrefix(prefix);
        LogCapture log;
        LinuxUpgradeManager manager(m_brand);
        const bool opened = manager.performUpgradeActions(archive.toStdString());
        PlatformToolTable::setInstallPrefix(QString());

        EXPECT_EQ(opened, c.installs);
        EXPECT_EQ(QFile::exists(prefix + "/installed.txt"), c.installs);
        EXPECT_EQ(QFile::exists(stateFile), c.installs);
        if (!c.installs) {
            EXPECT_TRUE(log.contains(el::Level::Error, "Refusing upgrade package"));
            EXPECT_FALSE(QFileInfo::exists(archive)) << "the refused package is deleted";
            EXPECT_FALSE(QFileInfo::exists(archive + ".sig"));
            EXPECT_TRUE(QDir(PlatformToolTable::mountPointParent())
                            .entryList(QDir::AllEntries | QDir::NoDotAndDotDot)
                            .isEmpty())
                << "nothing was unpacked";
        }
        // The accepted package leaves a state file behind; the refused cases that follow expect
        // none.
        QFile::remove(stateFile);
    }
}

// Links in an archive would let a later entry, or the installer, write outside the mount point;
// special files have no place in a package.
TEST_F(LinuxUpgradeManagerTest, ArchiveWithLinksOrSpecialFilesIsRefusedAndWritesNothingOutside)
{
    const QString victim = m_folder.path() + "/victim";
    ASSERT_TRUE(writeFile(victim + "/keep.txt", "mine"));
    const QString outsideFile = m_folder.path() + "/outside.txt";
    ASSERT_TRUE(writeFile(outsideFile, "mine"));
    const QString install = "#!/bin/sh\necho installed > \"$1/installed.txt\"\n";
    // A valid install step goes into every archive, so the refusal must come from the entries
    // beside it, and installed.txt would give away an archive that was run after all.
    const ZipEntry installer{appName + ".pkg/install", install.toUtf8(), kExecutable};

    struct Case
    {
        const char *name;
        std::vector<ZipEntry> entries;
    };
    // Order within a case matters: the link comes first and the entry that would be written
    // through it second. In the relative case, surplus ".." steps stop at the root directory, so
    // the target still resolves to the victim folder from a shallower mount point.
    const Case cases[] = {
        {"a later entry through a folder link",
         {installer, {"link", (victim).toUtf8(), kLink}, {"link/evil.txt", "evil"}}},
        {"a relative folder link climbing out",
         {installer, {"link", "../../../../../../../../../../.." + victim.toUtf8(), kLink}, {"link/evil.txt", "evil"}}},
        {"an entry of the link's own name", {installer, {"link", outsideFile.toUtf8(), kLink}, {"link", "evil"}}},
        {"a link to a file inside, then written through", {installer, {"inside", "x"}, {"alias", "inside", kLink}, {"alias", "evil"}}},
        {"a link alone", {installer, {appName + ".pkg/lib", "/etc", kLink}}},
        {"a named pipe", {installer, {appName + ".pkg/pipe", {}, 0010644}}},
        {"a character device", {installer, {appName + ".pkg/device", {}, 0020644}}},
        {"a socket", {installer, {appName + ".pkg/socket", {}, 0140644}}},
        {"one name twice", {installer, {"twice.txt", "first"}, {"twice.txt", "second"}}},
    };
    const QString prefix = m_folder.path() + "/prefix";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(PlatformToolTable::mountPointParent()).removeRecursively();
        QDir().mkpath(prefix);
        const QString archive = m_folder.path() + "/links.zip";
        QFile::remove(archive);
        ASSERT_TRUE(makeZip(archive, c.entries));
        // With a valid signature the archive gets past the signature check, so it is the look at
        // its entries that has to refuse it. The message checked below confirms which of the two
        // spoke.
        ASSERT_TRUE(signBeside(archive));
        PlatformToolTable::setInstallPrefix(prefix);
        LogCapture log;
        LinuxUpgradeManager manager(m_brand);
        EXPECT_FALSE(manager.performUpgradeActions(archive.toStdString()));
        PlatformToolTable::setInstallPrefix(QString());

        EXPECT_TRUE(log.contains(el::Level::Error, "attach: refusing archive"));
        // Comparing the whole listing catches an added file under whatever name, and the content
        // checks that follow catch an overwrite of a file that was already there.
        EXPECT_EQ(QDir(victim).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"keep.txt"});
        EXPECT_EQ(contentOf(victim + "/keep.txt"), "mine");
        EXPECT_EQ(contentOf(outsideFile), "mine");
        EXPECT_FALSE(QFile::exists(prefix + "/installed.txt")) << "nothing was run";
        // The mount point is left empty.
        QDirIterator it(PlatformToolTable::mountPointParent(), QDir::Files | QDir::System | QDir::Hidden,
                        QDirIterator::Subdirectories);
        // The message is evaluated only when the check fails, that is when there is a next file,
        // so it.next() is not called on an exhausted iterator.
        EXPECT_FALSE(it.hasNext()) << it.next().toStdString();
    }
}

// A package made only of plain folders and files, an executable install step among them, is
// unpacked as it is, whether its entries carry a file type or, as many zip tools write them
// (Python's zipfile among them), permission bits alone or no attributes at all.
TEST_F(LinuxUpgradeManagerTest, PlainArchiveIsUnpackedWithItsFoldersAndModes)
{
    const QByteArray install = "#!/bin/sh\necho installed > \"$1/installed.txt\"\n";
    struct Case
    {
        const char *name;
        // Modes for the three entries built below. A value of 0 leaves the external attributes
        // empty, so only the trailing slash of its name marks the folder entry as one.
        quint32 folder, executable, file;
    };
    const Case cases[] = {
        {"file types and permissions", 040755, kExecutable, kFile},
        {"permissions alone", 0755, 0755, 0600},
        {"no attributes but the install step's permissions", 0, 0755, 0},
    };
    const QString prefix = m_folder.path() + "/prefix";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(prefix).removeRecursively();
        QDir().mkpath(prefix);
        // The mount point is read back from this file further down and must be the one of this
        // case.
        QFile::remove(stateFile);
        const QString archive = m_folder.path() + "/plain.zip";
        QFile::remove(archive);
        // The payload folder has no entry of its own; it has to be created on the way to
        // readme.txt.
        ASSERT_TRUE(makeZip(archive, {{appName + ".pkg/", {}, c.folder},
                                      {appName + ".pkg/install", install, c.executable},
                                      {appName + ".pkg/payload/readme.txt", "text", c.file}}));
        ASSERT_TRUE(signBeside(archive));
        PlatformToolTable::setInstallPrefix(prefix);
        LogCapture log;
        LinuxUpgradeManager manager(m_brand);
        EXPECT_TRUE(manager.performUpgradeActions(archive.toStdString()));
        PlatformToolTable::setInstallPrefix(QString());
        // An empty list of errors is stricter than success alone: a complaint about a missing file
        // type or missing attributes would fail the case.
        EXPECT_EQ(log.messages(el::Level::Error), std::vector<std::string>{});
        EXPECT_TRUE(QFile::exists(prefix + "/installed.txt"));

        const QString mountPoint = recordedMountPoint(stateFile);
        ASSERT_FALSE(mountPoint.isEmpty());
        EXPECT_EQ(contentOf(mountPoint + "/" + appName + ".pkg/payload/readme.txt"), "text");
    }
}

// An archive that unpacks far beyond its own size, or beyond the room on the disk, is refused
// while it is written, and nothing of it stays.
TEST_F(LinuxUpgradeManagerTest, ArchiveThatUnpacksBeyondItsLimitIsRefusedAndRemoved)
{
    const ZipEntry installer{appName + ".pkg/install", "#!/bin/sh\necho installed > \"$1/installed.txt\"\n",
                             kExecutable};
    // 128 parts of 16 KiB add up to 2 MiB, while runs of one letter compress to almost nothing, so
    // no single entry stands out and only the sum is too large.
    std::vector<ZipEntry> manySmall{installer};
    // Beyond what any archive may unpack to (UnpackLimits::minBytes).
    for (int i = 0; i < 128; ++i)
        manySmall.push_back({QString("%1.pkg/payload/part%2").arg(appName).arg(i), QByteArray(16 << 10, 'z')});
    // Folders hold no bytes, yet each takes a block on the disk: a small archive of long names
    // makes thousands of them.
    std::vector<ZipEntry> nestedFolders{installer};
    // 30 entries of 400 nested folders each make 12,000 folders from an archive that still stays
    // below 64 KiB.
    for (int i = 0; i < 30; ++i)
        nestedFolders.push_back({QString("%1.pkg/payload/n%2/").arg(appName).arg(i) + QString("a/").repeated(400), {}});
    std::vector<ZipEntry> manyEmpty{installer};
    for (int i = 0; i < 300; ++i)
        manyEmpty.push_back({QString("%1.pkg/payload/e%2").arg(appName).arg(i), {}});
    // Entries that make nothing cost all the same: one folder named again and again.
    std::vector<ZipEntry> sameFolder{installer};
    for (int i = 0; i < 300; ++i)
        sameFolder.push_back({appName + ".pkg/payload/same/", {}, 040755});
    // Few entries, each a walk deep down: files in a folder a hundred folders deep.
    const QString deep = appName + ".pkg/payload/" + QString("d/").repeated(100);
    std::vector<ZipEntry> deepFiles{installer};
    // Making the folders costs about 1 + 2 + ... + 100 = 5,050 steps, and 60 files at about 100
    // steps each add 6,000. The sum of roughly 11,000 passes the limit of 10,000, which neither
    // part does alone.
    for (int i = 0; i < 60; ++i)
        deepFiles.push_back({deep + QString("f%1").arg(i), "x"});
    using Limits = PlatformToolTable::UnpackLimits;
    Limits noRoom;
    // About 4.6 * 10^18 bytes must stay free, more than a disk offers, so even a tiny archive
    // finds no room.
    noRoom.keepFreeBytes = std::numeric_limits<qint64>::max() / 2;
    // Only the number of entries stands in the way.
    Limits fewEntries;
    // Allows about a million times the archive's size, which takes the size limit out of play so
    // that the refusal can only come from the entry count.
    fewEntries.maxRatio = qint64(1) << 20;
    fewEntries.keepFreeBytes = 0;
    fewEntries.maxEntries = 100;
    // Only the walking of paths stands in the way: the deep folder costs about 5 000 steps, each
    // file in it another hundred.
    Limits fewSteps = fewEntries;
    // Starts from fewEntries for its generous size limits, then returns the entry count to its
    // default so that it cannot be the reason for the refusal.
    fewSteps.maxEntries = Limits().maxEntries;
    fewSteps.maxPathSteps = 10000;
    // The message goes on with a figure that depends on the case, so only its fixed beginning is
    // compared. Lack of disk space is reported with the same words.
    const std::string beyondSize = "attach: refusing archive: it unpacks to more than";

    struct Case
    {
        const char *name;
        std::vector<ZipEntry> entries;
        Limits limits;
        std::string refusal;
    };
    const Case cases[] = {
        {"one entry far beyond the archive's size",
         {installer, {appName + ".pkg/payload/zeros", QByteArray(4 << 20, '\0')}}, Limits(), beyondSize},
        {"small entries that add up beyond it", manySmall, Limits(), beyondSize},
        {"no room left on the disk", {installer, {appName + ".pkg/payload/readme.txt", "text"}}, noRoom, beyondSize},
        {"folders that add up beyond it", nestedFolders, Limits(), beyondSize},
        {"more entries than allowed", manyEmpty, fewEntries, "attach: refusing archive: more than 100 entries"},
        {"one folder named more often than entries are allowed", sameFolder, fewEntries,
         "attach: refusing archive: more than 100 entries"},
        {"paths that take more steps to walk than allowed", deepFiles, fewSteps,
         "attach: refusing archive: its paths take more than 10000 steps to walk"},
    };
    const QString prefix = m_folder.path() + "/prefix";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(PlatformToolTable::mountPointParent()).removeRecursively();
        QDir().mkpath(prefix);
        QFile::remove(stateFile);
        const QString archive = m_folder.path() + "/large.zip";
        QFile::remove(archive);
        ASSERT_TRUE(makeZip(archive, c.entries));
        // Keeps the cases honest: the archives must be small themselves, so that the limits are
        // passed by what they unpack to and not by their own size.
        ASSERT_LT(QFileInfo(archive).size(), 64 << 10);
        ASSERT_TRUE(signBeside(archive));
        PlatformToolTable::setInstallPrefix(prefix);
        // The limits stay in force until they are set again, so the defaults are restored right
        // after the upgrade, before the checks.
        PlatformToolTable::setUnpackLimits(c.limits);
        LogCapture log;
        LinuxUpgradeManager manager(m_brand);
        EXPECT_FALSE(manager.performUpgradeActions(archive.toStdString()));
        PlatformToolTable::setUnpackLimits(Limits());
        PlatformToolTable::setInstallPrefix(QString());

        EXPECT_TRUE(log.contains(el::Level::Error, c.refusal));
        EXPECT_FALSE(QFile::exists(prefix + "/installed.txt")) << "nothing was run";
        EXPECT_FALSE(QFile::exists(stateFile));
        const QStringList left = filesBelow(PlatformToolTable::mountPointParent());
        EXPECT_TRUE(left.isEmpty()) << "what was written stays: " << left.join(' ').toStdString();
        // filesBelow does not report folders, so leftover empty ones need a look of their own. The
        // mount point folder itself may remain, but nothing may be in it.
        const QStringList folders =
            QDir(PlatformToolTable::mountPointParent()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QString &mountPoint : folders)
            EXPECT_TRUE(QDir(PlatformToolTable::mountPointParent() + "/" + mountPoint).isEmpty())
                << "what was made stays in " << mountPoint.toStdString();
    }
}

// A folder is walked to once, however many entries name it or lead through it: a deep folder
// named again and again costs no more than one walk down to it.
TEST_F(LinuxUpgradeManagerTest, AFolderNamedAgainIsNotWalkedToAgain)
{
    const ZipEntry installer{appName + ".pkg/install", "#!/bin/sh\necho installed > \"$1/installed.txt\"\n",
                             kExecutable};
    const QString deep = appName + ".pkg/payload/" + QString("d/").repeated(100);
    std::vector<ZipEntry> entries{installer};
    // The first of these entries makes the hundred levels; the other 299 name a folder that is
    // already there and should add next to nothing.
    for (int i = 0; i < 300; ++i)
        entries.push_back({deep, {}, 040755});
    entries.push_back({deep + "readme.txt", "text"});
    const QString archive = m_folder.path() + "/deep.zip";
    ASSERT_TRUE(makeZip(archive, entries));
    ASSERT_TRUE(signBeside(archive));
    const QString prefix = m_folder.path() + "/prefix";
    QDir().mkpath(prefix);
    // The folder costs about 5 000 steps to make; walked to for each entry, 300 times as many.
    PlatformToolTable::UnpackLimits limits;
    // One descent of about 5,050 steps fits into this limit, but walking the hundred levels again
    // for each of the 300 entries would add some 30,000 and be refused.
    limits.maxPathSteps = 10000;
    PlatformToolTable::setUnpackLimits(limits);
    PlatformToolTable::setInstallPrefix(prefix);
    LogCapture log;
    LinuxUpgradeManager manager(m_brand);
    EXPECT_TRUE(manager.performUpgradeActions(archive.toStdString()));
    PlatformToolTable::setInstallPrefix(QString());
    PlatformToolTable::setUnpackLimits(PlatformToolTable::UnpackLimits());
    EXPECT_EQ(log.messages(el::Level::Error), std::vector<std::string>{});
    EXPECT_TRUE(QFile::exists(prefix + "/installed.txt"));
    const QString mountPoint = recordedMountPoint(stateFile);
    ASSERT_FALSE(mountPoint.isEmpty());
    // Reading the file at the bottom shows that skipping the repeated walk still puts later
    // entries into the right folder.
    EXPECT_EQ(contentOf(mountPoint + "/" + deep + "readme.txt"), "text");
}

// Covers the four states the next start can meet. Having no state file counts as success, an empty
// record is a success that leaves the file in place, and a recorded mount point that is gone gives
// false but still removes the file.
TEST_F(LinuxUpgradeManagerTest, PostUpgradeCheckActsOnTheStateFile)
{
    struct Case
    {
        const char *name;
        std::optional<QString> recorded; // none: no state file
        bool mountPointExists;
        bool result;
        bool unmounted;
        bool stateFileLeft;
    };
    const QString existing = m_folder.path() + "/mounted";
    QDir().mkpath(existing);
    // The empty text is a QString that is not null, so it is stored as a byte count of 0; a null
    // string would be stored as FF FF FF FF.
    const Case cases[] = {
        {"no state file", std::nullopt, false, true, false, false},
        {"empty text", QString(""), false, true, false, true},
        {"mount point exists", existing, true, true, true, false},
        {"mount point gone", m_folder.path() + "/gone", false, false, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(tools.logPath());
        QFile::remove(stateFile);
        tools.fake(PlatformToolTable::UnmountTool);
        if (c.recorded)
            ASSERT_TRUE(writeFile(stateFile, dataStreamBytes(*c.recorded)));
        LinuxUpgradeManager manager(m_brand);
        EXPECT_EQ(manager.checkForPostUpgradeActions(), c.result);
        if (c.unmounted) {
            for (int i = 0; i < 500 && tools.calls().isEmpty(); ++i)
                QThread::msleep(10);
            // Comparing whole lists also proves that the unmount ran just once and with the
            // recorded path.
            EXPECT_EQ(tools.calls(), QStringList{"umount " + existing});
        } else {
            EXPECT_TRUE(tools.calls().isEmpty());
        }
        EXPECT_EQ(QFile::exists(stateFile), c.stateFileLeft);
    }
}

// The real Linux layer: the package is a zip archive with the installer package at its top, and
// opening it runs its install step into the install prefix.
TEST_F(LinuxUpgradeManagerTest, BuiltInToolsExtractTheArchiveRunItsInstallStepAndRemoveItAfterwards)
{
    const QString content = m_folder.path() + "/content";
    ASSERT_TRUE(writeFile(content + "/" + appName + ".pkg/install",
                          "#!/bin/sh\necho installed > \"$1/installed.txt\"\n", true));
    const QString archive = m_folder.path() + "/" + appName + "-9.9.9.zip";
    ASSERT_TRUE(JlCompress::compressDir(archive, content, true));
    ASSERT_TRUE(signBeside(archive));
    const QString prefix = m_folder.path() + "/prefix";
    QDir().mkpath(prefix);
    PlatformToolTable::setInstallPrefix(prefix);

    LinuxUpgradeManager manager(m_brand);
    EXPECT_TRUE(manager.performUpgradeActions(archive.toStdString()));
    PlatformToolTable::setInstallPrefix(QString());
    EXPECT_TRUE(QFile::exists(prefix + "/installed.txt"));

    const QString mountPoint = recordedMountPoint(stateFile);
    ASSERT_FALSE(mountPoint.isEmpty());
    // The unpacked package stays in place after the install step has run; removing it is left to
    // the next start.
    EXPECT_TRUE(QFile::exists(mountPoint + "/" + appName + ".pkg/install"));

    LinuxUpgradeManager nextStart(m_brand);
    EXPECT_TRUE(nextStart.checkForPostUpgradeActions());
    // Checked without waiting, unlike the faked unmount: the built-in one has removed the folder
    // by the time the call returns.
    EXPECT_FALSE(QFileInfo::exists(mountPoint));
    EXPECT_FALSE(QFile::exists(stateFile));
}

TEST_F(LinuxUpgradeManagerTest, ArchiveEntryOutsideTheMountPointIsRefused)
{
    const QString archive = m_folder.path() + "/evil.zip";
    {
        QuaZip zip(archive);
        ASSERT_TRUE(zip.open(QuaZip::mdCreate));
        QuaZipFile entry(&zip);
        ASSERT_TRUE(entry.open(QIODevice::WriteOnly, QuaZipNewInfo("../escaped.txt")));
        entry.write("outside");
        entry.close();
        // The archive has to be complete on disk before it is signed below, because the signature
        // covers the finished file.
        zip.close();
    }
    ASSERT_TRUE(signBeside(archive));
    LinuxUpgradeManager manager(m_brand);
    EXPECT_FALSE(manager.performUpgradeActions(archive.toStdString()));
    // One level up from a mount point is the folder that holds them, so this is where
    // "../escaped.txt" would land. The redirected temporary folder is checked as well.
    EXPECT_FALSE(QFile::exists(PlatformToolTable::mountPointParent() + "/escaped.txt"));
    EXPECT_FALSE(QFile::exists(m_temporary.path() + "/escaped.txt"));
}

TEST_F(LinuxUpgradeManagerTest, MountPointFolderThatAnotherUserCouldReachIsNotUsed)
{
    // Records a call if one is made. The package was signed in SetUp, so the state of the folder
    // is what remains to stop the upgrade.
    tools.fake(PlatformToolTable::DiskImageTool);
    ASSERT_TRUE(QDir().mkpath(PlatformToolTable::mountPointParent()));
    // Sets mode 0707: full access for the owner and for others, none for the group. The folder
    // already exists when the manager starts, which must then turn it down and not simply use it.
    QFile::setPermissions(PlatformToolTable::mountPointParent(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadOther
                              | QFileDevice::WriteOther | QFileDevice::ExeOther);
    LinuxUpgradeManager manager(m_brand);
    EXPECT_FALSE(manager.performUpgradeActions(package.toStdString()));
    EXPECT_TRUE(tools.calls().isEmpty());
}

} // namespace
