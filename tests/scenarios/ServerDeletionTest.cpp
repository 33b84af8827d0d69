#include "support/SyncScenario.h"

#include <gtest/gtest.h>

// Another device deletes a folder on the server while this computer holds something in it that
// the server never had: that is kept, and the folder comes back on the server with it.

TEST(ServerDeletionTest, FileThatNeverReachedTheServerKeepsItsFolder)
{
    // The upload fails before the server holds the file at all, or after it made room for it.
    for (const char *failingStep : {"save-metadata", "save"}) {
        SCOPED_TRACE(failingStep);
        SyncScenario s;
        SyncScenario::Device *a = s.addDevice("A");
        SyncScenario::Device *b = s.addDevice("B");
        ASSERT_TRUE(a && b);
        ASSERT_TRUE(s.settle());

        b->mkdir("d");
        b->write("d/f.txt", "the only copy");
        s.server().faults().failNext({{"/sapi/upload/*", failingStep}, 1, 500});
        s.refresh(*b);
        ASSERT_NE(s.serverId("d"), 0);
        ASSERT_EQ(s.serverRead("d/f.txt"), "");

        s.serverTrash("d");
        s.refresh(*b);
        EXPECT_EQ(b->read("d/f.txt"), "the only copy");

        ASSERT_TRUE(s.settle());
        EXPECT_EQ(s.serverRead("d/f.txt"), "the only copy");
        EXPECT_EQ(a->read("d/f.txt"), "the only copy");
        EXPECT_EQ(b->tree().size(), 2u) << SyncScenario::describe(b->tree());
    }
}

TEST(ServerDeletionTest, FolderDeletedOnTheServerKeepsAFileMovedIntoIt)
{
    // Into the deleted folder itself, or into a folder below it.
    for (const std::string target : {"W/f.txt", "W/sub/f.txt"}) {
        SCOPED_TRACE(target);
        SyncScenario s;
        SyncScenario::Device *a = s.addDevice("A");
        SyncScenario::Device *b = s.addDevice("B");
        ASSERT_TRUE(a && b);
        a->write("f.txt", "moved here");
        s.serverMkdir("W");
        s.serverWrite("W/g.txt", "deleted with W");
        s.serverMkdir("W/sub");
        s.serverWrite("W/sub/h.txt", "deleted with W too");
        ASSERT_TRUE(s.settle());

        a->rename("f.txt", target);
        s.serverTrash("W");
        EXPECT_EQ(s.refresh(*a), 1);

        // One refresh: the folders are back on the server with the moved file, which the server
        // moved rather than received again; what the other device deleted stays deleted.
        EXPECT_EQ(a->read(target), "moved here");
        EXPECT_FALSE(a->exists("W/g.txt"));
        EXPECT_FALSE(a->exists("W/sub/h.txt"));
        EXPECT_EQ(s.serverRead(target), "moved here");
        EXPECT_EQ(s.serverId("f.txt"), 0);
        EXPECT_EQ(a->tree(), s.serverTree()) << SyncScenario::describe(a->tree());

        ASSERT_TRUE(s.settle());
        EXPECT_EQ(b->read(target), "moved here");
        EXPECT_FALSE(b->exists("f.txt"));
        EXPECT_FALSE(b->exists("W/g.txt"));
    }
}

TEST(ServerDeletionTest, FolderReplacedOnTheServerByOneOfItsNameIsTheSameFolderHere)
{
    // With a file new here inside it too: that goes up into the new folder in the same refresh.
    for (const bool newHere : {false, true}) {
        SCOPED_TRACE(newHere ? "a new file here" : "nothing new here");
        SyncScenario s;
        SyncScenario::Device *a = s.addDevice("A");
        ASSERT_TRUE(a);
        s.serverMkdir("W");
        s.serverWrite("W/old.txt", "old");
        ASSERT_TRUE(s.settle());

        if (newHere)
            a->write("W/here.txt", "written here");
        s.serverTrash("W");
        s.serverMkdir("W");
        s.serverWrite("W/new.txt", "new");
        EXPECT_EQ(s.refresh(*a), 1);

        EXPECT_EQ(a->tree(), s.serverTree()) << SyncScenario::describe(a->tree());
        EXPECT_EQ(a->read("W/new.txt"), "new");
        if (newHere)
            EXPECT_EQ(s.serverRead("W/here.txt"), "written here");
    }
}

TEST(ServerDeletionTest, FolderDeletedOnTheServerKeepsAFolderMadeInsideIt)
{
    SyncScenario s;
    SyncScenario::Device *a = s.addDevice("A");
    ASSERT_TRUE(a);
    s.serverMkdir("W");
    s.serverWrite("W/g.txt", "deleted with W");
    ASSERT_TRUE(s.settle());

    a->mkdir("W/new");
    a->write("W/new/f.txt", "made here");
    s.serverTrash("W");
    // One refresh: W is made again on the server, then the folder made inside it.
    EXPECT_EQ(s.refresh(*a), 1);
    EXPECT_EQ(s.serverRead("W/new/f.txt"), "made here");
    EXPECT_FALSE(a->exists("W/g.txt"));
    EXPECT_EQ(a->tree(), s.serverTree()) << SyncScenario::describe(a->tree());
}
