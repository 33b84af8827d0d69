#include "common/utils/PathUtils.h"
#include "core/upgrade/WatchFoldersHelper.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <ctime>

namespace {

using Folders = std::vector<Sync::WatchFolder>;

TEST(WatchFolderHelper, SerializedFoldersReadBackAndEmptyNamesAreLeftOut)
{
    EXPECT_EQ(WatchFolderHelper::serialize({}), "");
    EXPECT_EQ(WatchFolderHelper::serialize({{"Docs", "Docs 1"}}), "[[\"Docs\",\"Docs 1\"]]");
    LogCapture log;
    EXPECT_EQ(WatchFolderHelper::serialize({{"", "x"}}), "[]");
    EXPECT_TRUE(log.contains(el::Level::Error, "serialize: local name or server name cannot be empty"));

    const Folders odd = {{"say \"hi\"", "back\\slash"}, {"Ünïcode", "tab\there"}};
    EXPECT_EQ(WatchFolderHelper::deserialize(WatchFolderHelper::serialize(odd)), odd);
}

TEST(WatchFolderHelper, MalformedTextOrPairsAreSkippedAndTheOthersKept)
{
    struct Row
    {
        const char *text;
        Folders expected;
        const char *message;
    };
    const std::vector<Row> rows = {
        {"", {}, nullptr},
        {"{\"a\":1}", {}, nullptr},
        {"not json", {}, nullptr},
        {"[[\"one\"],[\"A\",\"B\"]]", {{"A", "B"}}, "json representation of watch folder should contain two names"},
        {"[[\"a\",\"b\",\"c\"],[\"C\",\"D\"]]", {{"C", "D"}}, "json representation of watch folder should contain two names"},
        {"[[\"A\",\"\"],[\"E\",\"F\"]]", {{"E", "F"}}, "local name or server name cannot be empty"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.text);
        LogCapture log;
        EXPECT_EQ(WatchFolderHelper::deserialize(row.text), row.expected);
        if (row.message)
            EXPECT_TRUE(log.contains(el::Level::Error, row.message));
    }
}

TEST(WatchFolderHelper, MovedFolderGetsAConflictNameWhenItsOwnIsTaken)
{
    QTemporaryDir temp;
    const QString root = temp.path() + "/Root";
    ASSERT_TRUE(QDir().mkpath(root + "/Docs"));
    for (const char *source : {"a/Docs", "b/Docs", "c/Docs", "d/Photos"}) {
        ASSERT_TRUE(QDir().mkpath(temp.path() + "/" + source));
        QFile file(temp.path() + "/" + source + "/file.txt");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(source);
    }
    const std::string stamp = PathUtils::generateConflictTimePrefix(std::time(nullptr));
    const auto move = [&](const char *source) {
        return WatchFolderHelper::moveWatchFolder((temp.path() + "/" + source).toStdString(), root.toStdString());
    };
    EXPECT_EQ(move("d/Photos"), (Sync::WatchFolder{"Photos", "Photos"}));
    const Sync::WatchFolder first = move("a/Docs");
    EXPECT_EQ(first.serverName, "Docs");
    // The stamp is taken at the move; allow for a second boundary in between.
    EXPECT_EQ(first.localName.substr(0, 5), "Docs-");
    EXPECT_EQ(first.localName.size(), ("Docs" + stamp).size());
    const Sync::WatchFolder second = move("b/Docs");
    EXPECT_EQ(second.serverName, "Docs");
    if (second.localName.size() == first.localName.size() + 2)
        EXPECT_EQ(second.localName, first.localName + " 1");
    const Sync::WatchFolder third = move("c/Docs");
    EXPECT_NE(third.localName, second.localName);
    for (const Sync::WatchFolder &folder : {first, second, third})
        EXPECT_TRUE(QFile::exists(root + "/" + QString::fromStdString(folder.localName) + "/file.txt"));
    EXPECT_FALSE(QFile::exists(temp.path() + "/a/Docs"));

    LogCapture log;
    EXPECT_EQ(move("missing"), Sync::WatchFolder{});
    EXPECT_TRUE(log.contains(el::Level::Warning, "Watch folder doesn't exist: "));
}

} // namespace
