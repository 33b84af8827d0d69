/*
 * Checks the node class that keeps a folder's properties in memory and stores them in that
 * folder's config.ini. A node reads its file, collects changes, and writes them when update is
 * called or when it is released, so many cases put the node in an inner block and look at the disk
 * after it. The cases cover the file format, folder creation, failed writes, names that would
 * leave the configuration folder, and child folders. They work on real files below the home folder
 * and use different node names to keep out of each other's way.
 */
#include "common/spdm/DeviceManagementNode.h"

#include "common/utils/PlatformAdapter.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <easylogging++.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <atomic>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using Corvane::DeviceManagementNode;

namespace {

QString configFolder()
{
    return QDir::homePath() + "/.config";
}

QString nodeFile(const QString &fullName)
{
    return configFolder() + "/" + fullName + "/config.ini";
}

void writeRaw(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(content), content.size());
}

QByteArray readRaw(const QString &path)
{
    QFile file(path);
    // The marker keeps a missing file apart from an empty one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

QStringList filesIn(const QString &folder)
{
    // Hidden files are listed too, so a leftover temporary file is noticed even if its name starts
    // with a dot.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

std::string currentFolder()
{
    char buffer[4096];
    return getcwd(buffer, sizeof(buffer)) ? buffer : "";
}

using Properties = std::map<std::string, std::string>;

} // namespace

TEST(DeviceManagementNode, ConfigFolderIsUnderHome)
{
    EXPECT_EQ(DeviceManagementNode::configPath(), configFolder().toStdString());
    EXPECT_EQ(DeviceManagementNode::configFile(), "config.ini");
    EXPECT_EQ(DeviceManagementNode("Org/App", "Auth").nodeFolder(), configFolder().toStdString() + "/Org/App/Auth");
}

// A new configuration context in another home (as each test and each tray start sets up) is
// where the nodes go from then on, not the home of the first node of the process.
TEST(DeviceManagementNode, NodesFollowTheHomeOfANewContext)
{
    const std::string first = DeviceManagementNode::configPath();
    // The home and context belong to the whole process, so both are kept here and put back for the
    // cases that follow.
    const QByteArray savedHome = qgetenv("HOME");
    const std::string savedContext = Corvane::PlatformAdapter::getAppContext();
    QTemporaryDir other;
    ASSERT_TRUE(other.isValid());
    qputenv("HOME", other.path().toUtf8());
    // The context is set up after HOME has changed; the two lines below then record where nodes go
    // while the other home is in force.
    Corvane::PlatformAdapter::init("Org/Other", true);
    const std::string moved = DeviceManagementNode::configPath();
    const std::string folder = DeviceManagementNode("Org/Other", "Auth").nodeFolder();
    // Restored in the same order, HOME before the context, and before the checks, which work on
    // the recorded texts.
    qputenv("HOME", savedHome);
    Corvane::PlatformAdapter::init(savedContext, true);

    EXPECT_EQ(moved, other.path().toStdString() + "/.config");
    EXPECT_EQ(folder, other.path().toStdString() + "/.config/Org/Other/Auth");
    EXPECT_EQ(DeviceManagementNode::configPath(), first);
}

TEST(DeviceManagementNode, ParsesConfigFiles)
{
    struct Row {
        const char *what;
        QByteArray file;
        Properties expected;
    };
    const std::string longValue(10000, 'v');
    // A line is split at its first '='. Trailing blanks stay in a value whose line ends in a line
    // feed, but are cut from a last line without one. The row with the NUL passes its length, 5 +
    // 1 + 5 + 1 + 5 + 1 = 18 bytes, because the text would otherwise end at the NUL.
    const Row rows[] = {
        {"value holding '='", "a = x = y\nb = 2\n", {{"a", "x = y"}, {"b", "2"}}},
        {"blanks around key and value", "  key   =   value  \n", {{"key", "value  "}}},
        {"last line without line feed", "  key   =   value  ", {{"key", "value"}}},
        {"lines without '=' and empty lines", "no equals here\n\nk = v\n\n", {{"k", "v"}}},
        {"repeated key: last wins", "k = 1\nk = 2\n", {{"k", "2"}}},
        {"tabs and carriage returns stay", "k\t = v\r\n", {{"k\t", "v\r"}}},
        {"empty value", "k = \nl =\n", {{"k", ""}, {"l", ""}}},
        {"empty key", " = v\n", {{"", "v"}}},
        {"a NUL ends its line", QByteArray("a = b\0c = d\ne = f\n", 18), {{"a", "b"}, {"e", "f"}}},
        {"empty file", "", {}},
        {"line longer than the read buffer", QByteArray::fromStdString("k = " + longValue + "\nz = 1\n"),
            {{"k", longValue}, {"z", "1"}}},
    };
    int i = 0;
    for (const Row &row : rows) {
        // Each row gets a node of its own, so no row can read what another one wrote.
        const QString name = QString("Org/Parse/n%1").arg(i++);
        writeRaw(nodeFile(name), row.file);
        DeviceManagementNode node(name.toStdString());
        EXPECT_EQ(node.readAllProperties(), row.expected) << row.what;
    }
}

TEST(DeviceManagementNode, WritesSortedLinesAndCreatesPrivateFolders)
{
    const QString folder = configFolder() + "/Fresh/App/spds/syncml/Auth";
    {
        DeviceManagementNode node("Fresh/App/spds/syncml", "Auth");
        EXPECT_FALSE(QDir(configFolder() + "/Fresh").exists()) << "reading creates nothing";
        EXPECT_FALSE(node.exists());
        // "b" is set before "a" on purpose: the file must come out sorted, whatever the order of
        // the calls.
        node.setPropertyValue("b", "2");
        node.setPropertyValue("a", "x = y");
        node.setPropertyValue("empty", "");
        EXPECT_FALSE(QDir(folder).exists()) << "nothing is written before release";
    }
    EXPECT_EQ(readRaw(folder + "/config.ini"), QByteArray("a = x = y\nb = 2\nempty = \n"));
    EXPECT_EQ(filesIn(folder), QStringList{"config.ini"}) << "no temporary file is left behind";
    // The folders above the node are checked as well, since they were all created by the same
    // write.
    for (const QString &sub : {"/Fresh", "/Fresh/App", "/Fresh/App/spds", "/Fresh/App/spds/syncml", "/Fresh/App/spds/syncml/Auth"}) {
        struct stat info = {};
        ASSERT_EQ(stat((configFolder() + sub).toUtf8().constData(), &info), 0);
        // The mask leaves just the permission bits: full access for the owner and none for group
        // or others.
        EXPECT_EQ(info.st_mode & 0777, 0700u) << sub.toStdString();
    }

    DeviceManagementNode again("Fresh/App/spds/syncml/Auth");
    EXPECT_TRUE(again.exists());
    EXPECT_EQ(again.readAllProperties(), (Properties{{"a", "x = y"}, {"b", "2"}, {"empty", ""}}));
    EXPECT_EQ(again.readPropertyValue("missing"), "");
}

TEST(DeviceManagementNode, UnchangedNodeIsNotWritten)
{
    writeRaw(nodeFile("Org/Same"), "k = v\n");
    struct stat before = {};
    ASSERT_EQ(stat(nodeFile("Org/Same").toUtf8().constData(), &before), 0);
    {
        DeviceManagementNode node("Org/Same");
        EXPECT_EQ(node.readPropertyValue("k"), "v");
    }
    struct stat after = {};
    ASSERT_EQ(stat(nodeFile("Org/Same").toUtf8().constData(), &after), 0);
    // Two signs are compared because a write can happen in two ways: replacing the file changes
    // the inode, and writing into it changes the modification time.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
}

// Changing the working folder would break every relative path of every other thread.
TEST(DeviceManagementNode, NeverChangesTheWorkingFolder)
{
    const std::string start = currentFolder();
    std::atomic<bool> done{false};
    std::atomic<int> changes{0};
    // The working folder belongs to the whole process, so this thread can see a change made by the
    // loop below, even one that is undone at once.
    std::thread watcher([&] {
        while (!done)
            if (currentFolder() != start)
                ++changes;
    });
    for (int i = 0; i < 200; ++i) {
        // The remainder gives five names, n0 to n4, so the first five rounds create folders and
        // the later ones meet existing files. Each round ends by releasing the node, which writes
        // it.
        DeviceManagementNode node("Org/Cwd", "n" + std::to_string(i % 5));
        node.setPropertyValue("i", std::to_string(i));
        node.getChildrenNames();
        node.exists();
    }
    // The watcher loops until this is set, so join would never return without it.
    done = true;
    watcher.join();
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(currentFolder(), start);
}

TEST(DeviceManagementNode, FailedWriteKeepsPreviousFile)
{
    const QByteArray previous("key = old\n");
    writeRaw(nodeFile("Org/Full"), previous);

    // A file-size limit makes the write fail the way a full disk does.
    struct rlimit saved = {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Going past the limit raises SIGXFSZ, which ends the process by default. With the signal
    // ignored, the write returns an error instead.
    const auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // Just the soft limit is lowered; the hard limit stays, so the old value can be set again
    // without special rights.
    small.rlim_cur = 64;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);

    LogCapture errors;
    bool written = true;
    {
        DeviceManagementNode node("Org/Full");
        // The line takes 6 + 1000 + 1 = 1007 bytes, far above the limit of 64.
        node.setPropertyValue("key", std::string(1000, 'n'));
        written = node.update(false);
    }
    // The limit applies to every file the process writes, so it is lifted before the checks.
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(written);
    // The old content must survive whole, neither emptied nor cut at 64 bytes, and the next check
    // wants no half-written file beside it.
    EXPECT_EQ(readRaw(nodeFile("Org/Full")), previous);
    EXPECT_EQ(filesIn(configFolder() + "/Org/Full"), QStringList{"config.ini"});
    // Once by update, once more when the still-changed node was released.
    ASSERT_EQ(errors.messages(el::Level::Error).size(), 2u);
    EXPECT_NE(errors.messages(el::Level::Error)[0].find("cannot write node Org/Full"), std::string::npos) << errors.messages(el::Level::Error)[0];
}

TEST(DeviceManagementNode, FolderThatCannotBeMadeWritesNothing)
{
    writeRaw(configFolder() + "/Org/blocker", "a plain file where a folder should be");
    LogCapture errors;
    {
        DeviceManagementNode node("Org/blocker/below", "Node");
        // A folder that cannot exist reads as a node without properties, not as a failure.
        EXPECT_TRUE(node.readAllProperties().empty());
        node.setPropertyValue("k", "v");
    }
    // A single message, because update is not called here and the release makes the one attempt to
    // write.
    EXPECT_EQ(errors.messages(el::Level::Error).size(), 1u);
    EXPECT_EQ(readRaw(configFolder() + "/Org/blocker"), QByteArray("a plain file where a folder should be"));
    // The value must not end up in a folder further up when its own cannot be made.
    EXPECT_FALSE(QFile::exists(configFolder() + "/Org/config.ini"));
    EXPECT_FALSE(QFile::exists(configFolder() + "/config.ini"));
}

TEST(DeviceManagementNode, PathsStayInsideTheConfigFolder)
{
    {
        // No '/' at all: the node would be the configuration folder itself.
        DeviceManagementNode bare("justAName");
        EXPECT_EQ(bare.getName(), "");
        // An empty folder means the node has no place on disk, so the value set next is never
        // written.
        EXPECT_EQ(bare.nodeFolder(), "");
        bare.setPropertyValue("k", "v");

        DeviceManagementNode escaping("Org/../..", "Evil");
        // The name would resolve to "Evil" in the home folder: one ".." leaves "Org", the next
        // leaves .config. It is refused as a whole and not shortened to something valid.
        EXPECT_EQ(escaping.nodeFolder(), "");
        escaping.setPropertyValue("k", "v");

        DeviceManagementNode doubled("Org//App/", "Node");
        // Doubled and trailing slashes are harmless and collapse into one.
        EXPECT_EQ(doubled.nodeFolder(), configFolder().toStdString() + "/Org/App/Node");
    }
    // These checks come after the block because the nodes would write on release, not when the
    // values are set.
    EXPECT_FALSE(QFile::exists(configFolder() + "/config.ini"));
    EXPECT_FALSE(QFile::exists(QDir::homePath() + "/Evil/config.ini"));
    EXPECT_FALSE(QDir(QDir::homePath() + "/../Evil").exists());
}

// The file has no escaping; a line feed in a value would plant further keys on reading.
TEST(DeviceManagementNode, RefusesTextsTheFileCannotHold)
{
    {
        DeviceManagementNode node("Org/Inject");
        node.setPropertyValue("syncUrl", "https://good.example");
        // The refused text leaves the earlier value in place. Had it been written, it would read
        // back as two "syncUrl" lines, and the last one wins.
        node.setPropertyValue("syncUrl", "x\nsyncUrl = https://evil.example");
        // Written out, this would be "a=b = v", which reads back as key "a" with the value "b =
        // v".
        node.setPropertyValue("a=b", "v");
        node.setPropertyValue("", "v");
        node.setPropertyValue("line\nkey", "v");
        EXPECT_EQ(node.readAllProperties(), (Properties{{"syncUrl", "https://good.example"}}));
    }
    EXPECT_EQ(readRaw(nodeFile("Org/Inject")), QByteArray("syncUrl = https://good.example\n"));
}

TEST(DeviceManagementNode, ListsChildFoldersOnly)
{
    const QString folder = configFolder() + "/Org/Parent";
    QDir().mkpath(folder + "/child");
    // Folders with a leading dot count as children, unlike in a default listing.
    QDir().mkpath(folder + "/.hidden");
    writeRaw(folder + "/config.ini", "k = v\n");
    writeRaw(folder + "/plain", "x");

    DeviceManagementNode node("Org", "Parent");
    std::vector<std::string> names = node.getChildrenNames();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{".hidden", "child"}));
    EXPECT_EQ(node.getChildrenMaxCount(), 2);

    ASSERT_TRUE(QFile::link(folder + "/child", folder + "/linked"));
    // The count rises from 2 to 3 on the same node object, so it is taken from the disk on each
    // call and not remembered.
    EXPECT_EQ(node.getChildrenMaxCount(), 3) << "a link to a folder counts as a folder";

    EXPECT_EQ(DeviceManagementNode("Org", "Missing").getChildrenMaxCount(), 0);
    EXPECT_TRUE(DeviceManagementNode("Org", "Missing").getChildrenNames().empty());
}

TEST(DeviceManagementNode, DeletePropertyNodeRemovesSubFolder)
{
    const QString folder = configFolder() + "/Org/Users";
    writeRaw(folder + "/u1/sources/media/config.ini", "name = media\n");
    writeRaw(folder + "/config.ini", "k = v\n");

    DeviceManagementNode node("Org", "Users");
    // An empty name would mean the node's own folder; the call returns 0 but removes nothing.
    EXPECT_EQ(node.deletePropertyNode(""), 0);
    EXPECT_TRUE(QDir(folder + "/u1").exists());
    EXPECT_EQ(node.deletePropertyNode("nobody"), 1);
    // The parent folder is refused with the same result as an unknown name, and the check below
    // confirms that "Org" is still there.
    EXPECT_EQ(node.deletePropertyNode(".."), 1);
    EXPECT_TRUE(QDir(configFolder() + "/Org").exists());
    // The sub-folder goes with all its contents, here two further levels and a file.
    EXPECT_EQ(node.deletePropertyNode("u1"), 0);
    EXPECT_FALSE(QDir(folder + "/u1").exists());
    EXPECT_EQ(readRaw(folder + "/config.ini"), QByteArray("k = v\n")) << "the node's own file stays";

    EXPECT_EQ(node.deleteProperty("k"), 0);
    EXPECT_EQ(node.readPropertyValue("k"), "v");
}

TEST(DeviceManagementNode, CloneReadsFromDiskAndCarriesChildren)
{
    writeRaw(nodeFile("Org/Cl"), "k = disk\n");
    DeviceManagementNode node("Org", "Cl");
    // This change is still in memory, so the file goes on holding "disk" while the copy is made.
    node.setPropertyValue("k", "memory");
    node.adoptChild(std::make_unique<DeviceManagementNode>("Org/Cl", "kid"));

    std::unique_ptr<Corvane::ConfigurationNode> copy = node.clone();
    // The copy loads its properties from the file and so misses unsaved changes; call update first
    // if they matter.
    EXPECT_EQ(copy->readPropertyValue("k"), "disk");
    EXPECT_EQ(copy->createFullName(), "Org/Cl");
    ASSERT_EQ(copy->getChildrenCount(), 1);
    // The adopted child has no folder on disk, so the copy must have taken it from the node's own
    // list.
    EXPECT_EQ(copy->getChild(0)->createFullName(), "Org/Cl/kid");
    // An index outside the list gives null on either side; with one child, 0 is the only valid
    // one.
    EXPECT_EQ(copy->getChild(1), nullptr);
    EXPECT_EQ(copy->getChild(-1), nullptr);
}
