/*
 * Checks two decisions of LocalTreeGuard against tables: whether a path lies strictly below the
 * root, and whether a file on disk still matches its recorded size and time. The second needs no
 * guard object, as the comparison is static and works from a hand-filled entry.
 */
#include "sync/propagation/LocalTreeGuard.h"

#include <gtest/gtest.h>

using Sync::LocalTreeGuard;

TEST(LocalTreeGuard, OnlyPlainPathsStrictlyBelowTheRootAreBelowIt)
{
    struct Row
    {
        const char *root;
        const char *path;
        bool below;
    };
    // Components count, not text: "/r/Cloudy/a" begins with "/r/Cloud" and is refused, while "..a"
    // passes because it is not the component "..". A trailing slash is accepted on the root but
    // not on the path.
    const Row rows[] = {
        {"/r/Cloud", "/r/Cloud/a", true},
        {"/r/Cloud/", "/r/Cloud/a/b.txt", true},
        {"/r/Cloud", "/r/Cloud/..a/.b", true},
        {"/r/Cloud", "/r/Cloud", false},
        {"/r/Cloud", "/r/Cloud/", false},
        {"/r/Cloud", "/r/Cloudy/a", false},
        {"/r/Cloud", "/r/Cloud/../x", false},
        {"/r/Cloud", "/r/Cloud/a/..", false},
        {"/r/Cloud", "/r/Cloud/./a", false},
        {"/r/Cloud", "/r/Cloud/a//b", false},
        {"/r/Cloud", "/r/Cloud/a/", false},
        {"/r/Cloud", "/r", false},
        {"/r/Cloud", "", false},
        {"", "/a", false},
        {"Cloud", "Cloud/a", false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(std::string(row.root) + " " + row.path);
        EXPECT_EQ(LocalTreeGuard(row.root).isBelowRoot(row.path), row.below);
    }
}

TEST(LocalTreeGuard, AFileIsUnchangedOnlyAsAPlainFileOfTheRecordedSizeAndTime)
{
    using Entry = LocalTreeGuard::Entry;
    struct Row
    {
        Entry::Kind kind;
        int64_t size;
        int64_t time;
        int64_t recordedSize;
        int64_t recordedTime;
        bool unchanged;
    };
    // Matching numbers alone are not enough: a link, a folder and an absent entry equal to their
    // record still count as changed.
    const Row rows[] = {
        {Entry::File, 3, 1000, 3, 1000, true},
        {Entry::File, 4, 1000, 3, 1000, false},
        {Entry::File, 3, 1001, 3, 1000, false},
        {Entry::Link, 3, 1000, 3, 1000, false},
        {Entry::Folder, 3, 1000, 3, 1000, false},
        {Entry::Absent, -1, 0, -1, 0, false},
        // A record that knows no size or time vouches for nothing.
        {Entry::File, 0, 1000, -1, 1000, false},
        {Entry::File, 3, 0, 3, 0, false},
    };
    for (const Row &row : rows) {
        Entry entry;
        entry.kind = row.kind;
        entry.size = row.size;
        entry.modificationTime = row.time;
        EXPECT_EQ(LocalTreeGuard::isUnchanged(entry, row.recordedSize, row.recordedTime), row.unchanged)
            << int(row.kind) << " " << row.size << " " << row.time;
    }
}
