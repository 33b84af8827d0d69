/*
 * Checks that the config folder is built from the home folder and the app context, and that a
 * context stays until a caller forces a new one. The tests share this state, so each begins with a
 * forced init().
 */
#include <gtest/gtest.h>

#include "support/LogCapture.h"
#include "common/utils/PlatformAdapter.h"

#include <QDir>

using Corvane::PlatformAdapter;

TEST(PlatformAdapter, FoldersFollowContextAndHome)
{
    PlatformAdapter::init("Org/App", true);
    const std::string home = QDir::homePath().toStdString();
    EXPECT_EQ(PlatformAdapter::getAppContext(), "Org/App");
    EXPECT_EQ(PlatformAdapter::getHomeFolder(), home);
    EXPECT_EQ(PlatformAdapter::getConfigFolder(), home + "/.config/Org/App");
}

TEST(PlatformAdapter, SecondInitNeedsForce)
{
    PlatformAdapter::init("First/App", true);
    EXPECT_EQ(PlatformAdapter::getConfigFolder(), PlatformAdapter::getHomeFolder() + "/.config/First/App");

    LogCapture log;
    PlatformAdapter::init("Second/App");
    EXPECT_EQ(PlatformAdapter::getAppContext(), "First/App");
    EXPECT_TRUE(log.contains(el::Level::Warning, "PlatformAdapter::init(): already initialized."));

    // Forcing replaces the context, and the cached folder is computed again from it.
    PlatformAdapter::init("Second\\Win/App", true);
    // Backslashes in the context become slashes, so "Second\Win/App" ends up as three nested
    // folders.
    EXPECT_EQ(PlatformAdapter::getConfigFolder(), PlatformAdapter::getHomeFolder() + "/.config/Second/Win/App");
}
