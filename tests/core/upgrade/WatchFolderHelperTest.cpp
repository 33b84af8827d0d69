/*
 * Checks how watch folder pairs are turned into text and back, and how a folder is moved into the
 * root under a name that is still free. A pair holds the local name and the server name: after a
 * conflict the local one gets a time stamp, and a number if that is taken too, while the server
 * name stays as it was. The move tests work on real folders, because the result depends on what
 * exists at the destination and on the file system's limits for names and paths.
 */
#include "common/utils/FileSystemOS.h"
#include "common/utils/PathUtils.h"
#include "common/utils/StringsUtils.h"
#include "core/upgrade/WatchFoldersHelper.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <ctime>
#include <regex>

namespace {

using Folders = std::vector<Sync::WatchFolder>;

TEST(WatchFolderHelper, SerializedFoldersReadBackAndEmptyNamesAreLeftOut)
{
    // No folders give an empty text, not "[]". The brackets alone appear when there were pairs but
    // all of them were left out.
    EXPECT_EQ(WatchFolderHelper::serialize({}), "");
    EXPECT_EQ(WatchFolderHelper::serialize({{"Docs", "Docs 1"}}), "[[\"Docs\",\"Docs 1\"]]");
    LogCapture log;
    EXPECT_EQ(WatchFolderHelper::serialize({{"", "x"}}), "[]");
    EXPECT_TRUE(log.contains(el::Level::Error, "serialize: local name or server name cannot be empty"));

    // Quote, backslash and tab need escaping in JSON and the umlauts are more than one byte each,
    // so a fault in either direction shows in the comparison.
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
    // A text that is not an array gives an empty list, and no message is checked for it. In an
    // array, a bad pair is logged and dropped while the good one after it is kept.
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
    // The three Docs folders compete for one name, which root/Docs already has; Photos is free.
    // The file in each shows later that the content moved along.
    for (const char *source : {"a/Docs", "b/Docs", "c/Docs", "d/Photos"}) {
        ASSERT_TRUE(QDir().mkpath(temp.path() + "/" + source));
        QFile file(temp.path() + "/" + source + "/file.txt");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(source);
    }
    // Used for its length alone, since the move takes its own time and the digits may differ.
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
    // Within the same second the stamps are equal and " 1" makes the name two characters longer.
    // If the clock moved on, the new stamp is enough and the lengths are the same, so there is no
    // number to check.
    if (second.localName.size() == first.localName.size() + 2)
        EXPECT_EQ(second.localName, first.localName + " 1");
    const Sync::WatchFolder third = move("c/Docs");
    EXPECT_NE(third.localName, second.localName);
    for (const Sync::WatchFolder &folder : {first, second, third})
        EXPECT_TRUE(QFile::exists(root + "/" + QString::fromStdString(folder.localName) + "/file.txt"));
    EXPECT_FALSE(QFile::exists(temp.path() + "/a/Docs"));

    LogCapture log;
    // A missing source gives an empty pair and a warning, so a caller can tell a failed move by
    // its empty names.
    EXPECT_EQ(move("missing"), Sync::WatchFolder{});
    EXPECT_TRUE(log.contains(el::Level::Warning, "Watch folder doesn't exist: "));
}

// A folder whose name is at the file system's limit, or whose path is near the system's, still
// moves in beside the one of its name: the stamp (and number) follow its name, shortened at a
// character boundary; where not even a character and the stamp fit, nothing moves.
TEST(WatchFolderHelper, ConflictNameOfAMovedFolderFitsTheFileSystem)
{
    QTemporaryDir temp;
    const std::string base = temp.path().toStdString();
    // The sizes in the rows below are worked out for names of up to 255 bytes, so the test stops
    // here on a file system with another limit.
    ASSERT_EQ(Corvane::FileSystemOS::longestName(base), 255u);
    // One character of three bytes, 85 times: 255 bytes, the full length of a name.
    std::string threeByte;
    for (int i = 0; i < 85; ++i)
        threeByte += "\xe6\x97\xa5";
    const std::size_t longestPath = Corvane::FileSystemOS::longestPath();
    // A destination whose path leaves 40 bytes for a name, and one that leaves 20.
    const auto deepFolder = [&](const std::string &under, std::size_t room) {
        std::string path = under;
        // Adds parts of 251 bytes, slash included, while another one and the last part still fit.
        // The loop ends once path.size() + 252 + room reaches longestPath, so the last part is at
        // most 250 bytes and stays a valid name.
        while (path.size() + 1 + 250 + 1 + room < longestPath)
            path += "/" + std::string(250, 'd');
        path += "/" + std::string(longestPath - room - 1 - path.size() - 1, 'e');
        // EXPECT and not ASSERT, because the lambda returns a value and ASSERT needs a void
        // function.
        EXPECT_EQ(path.size() + 1 + room, longestPath);
        return path;
    };
    // The stamp takes 24 bytes, so 255 - 24 = 231 bytes of the name stay, and 229 with " 1". For
    // three-byte characters 229 is cut to 76 * 3 = 228. With 40 bytes there is room for 16, so
    // "Documents" stays whole; with 20 not even the stamp fits.
    const struct
    {
        const char *what;
        std::string name;
        std::string destination;
        // The name's start that stays, with the stamp, then " 1" after it; empty: nothing moves.
        std::size_t kept;
        std::size_t keptNumbered;
    } rows[] = {
        {"ASCII at 255", std::string(255, 'a'), base + "/rootA", 231, 229},
        {"3-byte script at 255", threeByte, base + "/rootB", 231, 228},
        {"with a dot", std::string(250, 'b') + ".docs", base + "/rootC", 231, 229},
        {"deep, 40 bytes left", "Documents", deepFolder(base + "/rootD", 40), 9, 9},
        {"deep, 20 bytes left", "Documents", deepFolder(base + "/rootE", 20), 0, 0},
    };
    const std::regex stamp("-[A-Z][a-z]{2}-[0-9]{2}-[0-9]{2}-[0-9]{4}-[0-9]{2}-[0-9]{2}-[0-9]{2}");
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        // Takes the name at the destination first, so that even the first copy runs into a
        // conflict.
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(row.destination + "/" + row.name)));
        // The name's own limit or what the path leaves, whichever is less: for the 40-byte row
        // longestPath - destination - 1 is 40.
        const std::size_t maxBytes = std::min<std::size_t>(255, longestPath - row.destination.size() - 1);
        std::string firstStamp;
        for (int copy = 0; copy < 2; ++copy) {
            const std::string source = base + "/source" + std::to_string(copy) + "/" + row.name;
            ASSERT_TRUE(QDir().mkpath(QString::fromStdString(source)));
            const Sync::WatchFolder moved = WatchFolderHelper::moveWatchFolder(source, row.destination);
            // Where no name fits, the result is empty and the source has to stay in place. A
            // second copy would show the same, so the loop ends.
            if (row.kept == 0) {
                EXPECT_EQ(moved, Sync::WatchFolder{});
                EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(source)));
                break;
            }
            EXPECT_EQ(moved.serverName, row.name);
            // Kept in a variable because the match below holds iterators into this string.
            const std::string local = moved.localName;
            EXPECT_LE(local.size(), maxBytes);
            EXPECT_TRUE(Corvane::StringsUtils::isValidUtf8(local)) << local;
            std::smatch found;
            ASSERT_TRUE(std::regex_search(local, found, stamp)) << local;
            // The second copy is numbered only where its stamp is the first one's: the clock's
            // second may turn between the two moves.
            const bool numbered = copy == 1 && found.str() == firstStamp;
            if (copy == 0)
                firstStamp = found.str();
            const std::size_t kept = numbered ? row.keptNumbered : row.kept;
            EXPECT_EQ(local.substr(0, kept), row.name.substr(0, kept));
            // The stamp has to start right after the kept bytes: a later start means too little
            // was cut, an earlier one too much.
            EXPECT_EQ(std::size_t(found.position(0)), kept) << local;
            EXPECT_EQ(found.suffix().str(), numbered ? " 1" : "");
            EXPECT_TRUE(QFileInfo(QString::fromStdString(row.destination + "/" + local)).isDir());
            EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(source)));
        }
    }
}

} // namespace
