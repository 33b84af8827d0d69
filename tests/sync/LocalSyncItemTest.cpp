#include "sync/LocalSyncItem.h"

#include "common/utils/LogCapture.h"
#include "common/utils/Obfuscator.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace Sync;

namespace {

void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(content), content.size());
}

} // namespace

TEST(LocalSyncItem, NewItemsAndCopies)
{
    LocalSyncItem folder(Dir);
    EXPECT_EQ(folder.getSize(), -1);
    EXPECT_EQ(folder.getModificationTime(), 0);
    EXPECT_EQ(folder.getCreationTime(), 0);
    EXPECT_FALSE(folder.isHidden());
    EXPECT_FALSE(folder.isContentUnread());

    LocalSyncItem file(File);
    file.setPath("/nowhere/f");
    file.setFileSystemPath("/nowhere/f");
    file.setLuid("1__2");
    file.setChecksum("abc");
    file.setHidden(true);
    file.setVisited(true);
    file.setContentUnread(true);
    const std::unique_ptr<LocalSyncItem> copy = file.clone();
    EXPECT_EQ(copy->getType(), File);
    EXPECT_TRUE(copy->isVisited());
    EXPECT_TRUE(copy->isHidden());
    EXPECT_TRUE(copy->isContentUnread());
    // Values already computed travel with the copy; nothing is asked of the disk.
    EXPECT_EQ(copy->getLuid(), "1__2");
    EXPECT_EQ(copy->getChecksum(), "abc");
    EXPECT_EQ(copy->getFileSystemPath(), "/nowhere/f");
}

// The name is not held apart when it is the path's last part; whatever the order of the calls,
// it reads back as last set, also after the path moves on and in copies.
TEST(LocalSyncItem, NameReadsBackAsSetWhateverThePath)
{
    struct Step
    {
        const char *path; // null: the path is left alone
        const char *name; // null: the name is left alone
        const char *expected;
    };
    const std::vector<std::vector<Step>> cases = {
        {{"/r/a.txt", nullptr, ""}},
        {{"/r/a.txt", "a.txt", "a.txt"}, {"/s/a.txt", nullptr, "a.txt"}, {"/r/b.txt", nullptr, "a.txt"}},
        {{nullptr, "a.txt", "a.txt"}, {"/r/a.txt", nullptr, "a.txt"}, {"/r/b", nullptr, "a.txt"}},
        {{"/r/Cafe\xcc\x81", "Caf\xc3\xa9", "Caf\xc3\xa9"}, {nullptr, "", ""}},
        {{"a.txt", "a.txt", "a.txt"}, {"/r/a.txt/", nullptr, "a.txt"}},
    };
    for (const auto &steps : cases) {
        LocalSyncItem item(File);
        for (const Step &step : steps) {
            if (step.path)
                item.setPath(step.path);
            if (step.name)
                item.setName(step.name);
            EXPECT_EQ(item.getName(), step.expected) << (step.path ? step.path : "-");
            EXPECT_EQ(item.clone()->getName(), step.expected);
        }
    }
}

TEST(LocalSyncItem, ChecksumIsComputedOnceAndKept)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("f.txt");
    writeFile(path, "hello");
    LocalSyncItem item(File);
    item.setPath(path.toStdString());
    EXPECT_EQ(item.getChecksum(), "5d41402abc4b2a76b9719d911017c592");
    writeFile(path, "changed");
    EXPECT_EQ(item.getChecksum(), "5d41402abc4b2a76b9719d911017c592");
    // An empty value makes the next call compute it again.
    item.setChecksum("");
    EXPECT_EQ(item.getChecksum().size(), 32u);
    EXPECT_NE(item.getChecksum(), "5d41402abc4b2a76b9719d911017c592");
}

TEST(LocalSyncItem, LuidIsAskedAgainUntilItIsFound)
{
    Obfuscator::setAnonimize(false);
    QTemporaryDir dir;
    const QString path = dir.filePath("later");
    LocalSyncItem item(File);
    item.setPath(path.toStdString());
    {
        LogCapture log;
        EXPECT_EQ(item.getLuid(), "");
        EXPECT_TRUE(log.contains(el::Level::Warning, "Cannot get luid for item: " + path.toStdString()));
    }
    writeFile(path, "x");
    const std::string luid = item.getLuid();
    EXPECT_NE(luid, "");
    EXPECT_NE(luid.find("__"), std::string::npos);
    QFile::remove(path);
    EXPECT_EQ(item.getLuid(), luid);
}

TEST(LocalSyncItem, DiskPathServesFileSystemQueries)
{
    // The item's path is the composed form; the disk keeps the decomposed bytes.
    QTemporaryDir dir;
    const QString decomposed = dir.filePath(QString::fromUtf8("cafe\xcc\x81.txt"));
    writeFile(decomposed, "hello");
    LocalSyncItem item(File);
    item.setPath(dir.filePath(QString::fromUtf8("caf\xc3\xa9.txt")).toStdString());
    item.setFileSystemPath(decomposed.toStdString());
    EXPECT_EQ(item.getChecksum(), "5d41402abc4b2a76b9719d911017c592");
    EXPECT_NE(item.getLuid(), "");
}
