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
