/*
 * Checks how local changes are judged when they touch a folder shared read-only. A first table
 * asks whether a change counts as a modification inside such a share, a second which outcome the
 * rules choose for it. Both tables build their changes with the harness functions and look them up
 * against one constant rule set of a read-only and a writable share, or against no rules at all. A
 * few closing checks pin down which changes need the locally-moved answer.
 */
#include "sync/ReadOnlyFolderRules.h"

#include "support/ReconcileHarness.h"
#include "sync/SharedFolderHelper.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace Sync;
using ReconcileItems::localChange;
using ReconcileItems::remoteChange;

namespace {

// The guid is made from the path, so "/r/ro" gets "s/r/ro" and two shares never carry the same
// guid.
FolderShareInfo share(const std::string &path, Corvane::OVFolderItemInfo::FolderAccess access)
{
    FolderShareInfo info;
    info.path = path;
    info.guid = "s" + path;
    info.shareType = Corvane::OVFolderItemInfo::SHARE;
    info.access = access;
    return info;
}

// The rows below hold pointers to this one object, and a null pointer there stands for having no
// share rules.
const SharedFolderHelper shares({share("/r/ro", Corvane::OVFolderItemInfo::READ_ONLY),
                                 share("/r/rw", Corvane::OVFolderItemInfo::READ_WRITE)});

// Goes through the stream operator, so the second table can name outcomes as words and a mismatch
// prints readable text.
std::string printed(ReadOnlyModification modification)
{
    std::ostringstream out;
    out << modification;
    return out.str();
}

} // namespace

TEST(ReadOnlyFolderRules, LocalChangesInsideOrOutOfAReadOnlyShareCount)
{
    // Each row owns its change, which makes rows movable but not copyable; the loops therefore
    // take them by reference.
    struct Row
    {
        const char *name;
        std::unique_ptr<ChangeSyncItem> change;
        const SharedFolderHelper *rules;
        bool expected;
    };
    // The last path argument is where the cache has the item. Modified from "/r/ro/a" to "/r/x/a"
    // counts because the old place is in the share, while Created with the same two paths does
    // not, as only the new path matters then. "/r/rofl/a" begins with the text "/r/ro" but lies
    // beside that folder, not below it.
    const Row rows[] = {
        {"new file in the share", localChange(File, Created, "/r/ro/a"), &shares, true},
        {"new file deeper in the share", localChange(File, Created, "/r/ro/d/a"), &shares, true},
        {"the share folder itself", localChange(Dir, Modified, "/r/ro", 0, "s"), &shares, false},
        {"no share rules", localChange(File, Created, "/r/ro/a"), nullptr, false},
        {"writable share", localChange(File, Modified, "/r/rw/a", 3, "5"), &shares, false},
        {"moved out of the share", localChange(File, Modified, "/r/x/a", 3, "5", "/r/ro/a"), &shares, true},
        {"moved into the share", localChange(File, Modified, "/r/ro/a", 3, "5", "/r/x/a"), &shares, true},
        {"created where the cache had one in the share", localChange(File, Created, "/r/x/a", 3, "", "/r/ro/a"),
         &shares, false},
        {"deleted in the share", localChange(File, Deleted, "/r/ro/a", 3, "5"), &shares, true},
        {"same prefix, not below", localChange(File, Created, "/r/rofl/a"), &shares, false},
        {"server change in the share", remoteChange(File, Created, "7", "/r/ro/a"), &shares, false},
    };
    for (const Row &row : rows)
        EXPECT_EQ(ReadOnlyFolderRules::isModificationInReadOnlyFolder(*row.change, row.rules), row.expected)
            << row.name;
}

TEST(ReadOnlyFolderRules, WhatBecomesOfTheChange)
{
    struct Row
    {
        std::unique_ptr<ChangeSyncItem> change;
        const SharedFolderHelper *rules;
        // Handed in by the caller rather than worked out by resolve.
        bool locallyMoved;
        const char *expected;
    };
    // With guid "5" a deletion is undone and an edit is backed up first, moved or not. A deletion
    // with neither guid nor cached path ends in RestoreWithoutCache.
    const Row rows[] = {
        // Known to the cache only (no guid): moved out it is an ordinary change, else excluded.
        {localChange(File, Modified, "/r/x/a", 3, "", "/r/ro/a"), &shares, true, "PropagateMovedOut"},
        {localChange(File, Modified, "/r/ro/b", 3, "", "/r/ro/a"), &shares, true, "KeepLocalOnly"},
        {localChange(File, Modified, "/r/ro/a", 3, "", "/r/ro/a"), &shares, false, "KeepLocalOnly"},
        {localChange(File, Modified, "/r/x/a", 3, "", "/r/ro/a"), nullptr, true, "KeepLocalOnly"},
        {localChange(File, Deleted, "/r/ro/a", 3, "", "/r/ro/a"), &shares, false, "KeepLocalOnly"},
        {localChange(File, Deleted, "/r/ro/a", 3, "5"), &shares, false, "Restore"},
        {localChange(Dir, Deleted, "/r/ro/d", 0, "5"), &shares, false, "Restore"},
        {localChange(File, Deleted, "/r/ro/a"), &shares, false, "RestoreWithoutCache"},
        {localChange(File, Created, "/r/ro/a"), &shares, false, "ExcludeNew"},
        {localChange(File, Modified, "/r/ro/a", 3, "5"), &shares, false, "BackupAndRestore"},
        {localChange(Dir, Modified, "/r/ro/e", 0, "5", "/r/ro/d"), &shares, true, "BackupAndRestore"},
        {localChange(File, RetryAdd, "/r/ro/a", 3, "5"), &shares, false, "Unhandled"},
    };
    for (const Row &row : rows) {
        EXPECT_EQ(printed(ReadOnlyFolderRules::resolve(*row.change, row.rules, row.locallyMoved)), row.expected)
            << *row.change << " moved " << row.locallyMoved;
    }
    // Only the edit with an empty guid needs the answer; guid "5" or a creation settles the
    // outcome without it.
    EXPECT_TRUE(ReadOnlyFolderRules::needsLocallyMoved(*localChange(File, Modified, "/r/a", 3, "", "/r/a")));
    EXPECT_FALSE(ReadOnlyFolderRules::needsLocallyMoved(*localChange(File, Modified, "/r/a", 3, "5")));
    EXPECT_FALSE(ReadOnlyFolderRules::needsLocallyMoved(*localChange(File, Created, "/r/a")));
}
