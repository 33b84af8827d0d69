#include <gtest/gtest.h>

#include <QDir>
#include <QStandardPaths>

// The suite relies on each test process having a private HOME; a test that wrote into the real
// one could destroy a developer's configuration.
TEST(TestEnvironment, HomeIsPrivateTemporaryFolder)
{
    const QString home = QDir::homePath();
    EXPECT_TRUE(home.startsWith(QDir::tempPath() + "/synctest-home-")) << home.toStdString();
    EXPECT_TRUE(QDir(home).exists());
    EXPECT_EQ(QString::fromUtf8(qgetenv("XDG_CONFIG_HOME")), home + "/.config");
}
