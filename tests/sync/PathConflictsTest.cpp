/*
 * Checks how a local and a server change that meet at one path are settled. The first test sends a
 * table of item types, changes and two flags through resolve and compares the streamed result with
 * the expected text. The second hands findTwinAmongRemotes a list of server changes and a
 * predicate and checks which pointer comes back.
 */
#include "sync/PathConflicts.h"

#include "support/ReconcileHarness.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace Sync;
using ReconcileItems::localChange;
using ReconcileItems::remoteChange;

namespace {

// Goes through the stream operator, so the table can hold plain text and a failing row shows a
// readable name. A changed spelling in that operator fails the rows too.
std::string printed(PathConflictResolution resolution)
{
    std::ostringstream out;
    out << resolution;
    return out.str();
}

} // namespace

TEST(PathConflicts, OneRuleDecidesEachPairOfChanges)
{
    struct Row
    {
        ItemType localType;
        ChangeType localChange;
        ItemType remoteType;
        ChangeType remoteChange;
        // Turns TwinFolders into MovedWatchFolder when both folders are created. A modified local
        // folder, or a file against a folder, gets the same answer with it set.
        bool movedWatchFolder;
        // Separates TwinFiles from ConflictCopy for two created files.
        bool twins;
        const char *expected;
    };
    // The rows also pin the order of the rules: in the last one both sides are deleted, yet the
    // differing types decide.
    const Row rows[] = {
        {Dir, Created, Dir, Created, true, false, "MovedWatchFolder"},
        {Dir, Created, Dir, Created, false, false, "TwinFolders"},
        {Dir, Modified, Dir, Created, true, false, "UnhandledFolders"},
        {Dir, Created, Dir, Deleted, false, false, "UnhandledFolders"},
        {Dir, Deleted, Dir, Deleted, false, false, "UnhandledFolders"},
        // A deletion on the server settles before anything else, even against twins.
        {File, Created, File, Deleted, false, true, "RemoteDeleted"},
        {File, Deleted, File, Deleted, false, false, "RemoteDeleted"},
        {File, Modified, File, Deleted, false, false, "RemoteDeleted"},
        {File, Deleted, File, Created, false, false, "LocalDeleted"},
        {File, Deleted, File, Modified, false, false, "LocalDeleted"},
        // A file to be fetched again is not on disk: there is nothing to move aside.
        {File, ReDownload, File, Created, false, false, "LocalDeleted"},
        {File, Created, File, Created, false, true, "TwinFiles"},
        {File, Created, File, Created, false, false, "ConflictCopy"},
        {File, Modified, File, Modified, false, false, "ConflictCopy"},
        {File, Created, Dir, Created, false, false, "FileAgainstFolder"},
        {Dir, Created, File, Created, true, true, "FileAgainstFolder"},
        {Dir, Deleted, File, Deleted, false, false, "FileAgainstFolder"},
    };
    for (const Row &row : rows) {
        const auto local = localChange(row.localType, row.localChange, "/r/x", 3, "l");
        const auto remote = remoteChange(row.remoteType, row.remoteChange, "g", "/r/x");
        EXPECT_EQ(printed(PathConflicts::resolve(*local, *remote, row.movedWatchFolder, row.twins)), row.expected)
            << "local " << *local << " remote " << *remote << " watch " << row.movedWatchFolder << " twins "
            << row.twins;
    }
}

TEST(PathConflicts, TwinAmongOtherServerFilesIsTheFirstOtherFileThatMatches)
{
    const auto remote = remoteChange(File, Created, "r", "/r/x");
    // A separate object with the guid of the first, so comparing pointers alone would not exclude
    // it.
    const auto sameGuid = remoteChange(File, Created, "r", "/r/x");
    const auto folder = remoteChange(Dir, Created, "d", "/r/x");
    const auto other = remoteChange(File, Created, "o", "/r/x", 5);
    const auto first = remoteChange(File, Created, "t1", "/r/x", 7);
    const auto second = remoteChange(File, Created, "t2", "/r/x", 7);
    const std::vector<ChangeSyncItem *> atPath
        = {remote.get(), sameGuid.get(), folder.get(), other.get(), first.get(), second.get()};
    // Accepts folders on purpose: the folder stands before t1 in the list, so getting t1 shows
    // that the search itself skips folders.
    const auto sizeSeven = [](const ChangeSyncItem &change) { return change.getSize() == 7 || change.isFolder(); };

    EXPECT_EQ(PathConflicts::findTwinAmongRemotes(*remote, atPath, sizeSeven), first.get());
    const auto none = [](const ChangeSyncItem &) { return false; };
    EXPECT_EQ(PathConflicts::findTwinAmongRemotes(*remote, atPath, none), nullptr);
    // The remote change itself (and every change with its guid) is never its own twin.
    const auto any = [](const ChangeSyncItem &) { return true; };
    EXPECT_EQ(PathConflicts::findTwinAmongRemotes(*remote, {remote.get(), sameGuid.get()}, any), nullptr);
}
