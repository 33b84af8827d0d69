/*
 * Checks which folder is chosen for the local sockets, that it ends up private to the user, and
 * how socket paths are built in it. Some tests start from a brand through AppConfig, others call
 * choosePrivateFolder directly, and both then inspect the folder on disk. XDG_RUNTIME_DIR and the
 * folder given to setFolder are shared by the whole process, so the variable is restored after
 * each use, and setFolder must come before socketPath.
 */
#include "app/common/LocalSocketFolderLinux.h"

#include "app/common/AppConfig.h"
#include "app/common/StaticBrand.h"

#include "support/LogCapture.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>

namespace {

struct FolderState
{
    // The defaults describe a path that does not exist.
    bool exists = false;
    bool isFolder = false;
    unsigned mode = 0;
    uid_t owner = 0;
};

// Uses lstat, so a link named without a trailing slash is reported as the link itself and does not
// count as a folder.
FolderState state(const std::string &path)
{
    FolderState result;
    struct stat status;
    if (::lstat(path.c_str(), &status) != 0)
        return result;
    result.exists = true;
    result.isFolder = S_ISDIR(status.st_mode);
    // Drops the file type bits, so that the rest can be compared with a plain mode such as 0700.
    result.mode = status.st_mode & 07777;
    result.owner = status.st_uid;
    return result;
}

// Restores XDG_RUNTIME_DIR as the test process had it.
class RuntimeFolder
{
public:
    RuntimeFolder()
        : m_saved(qgetenv("XDG_RUNTIME_DIR"))
    {
    }
    // Runs also when a failed ASSERT leaves the test early, so a changed variable does not reach
    // the next test.
    ~RuntimeFolder() { qputenv("XDG_RUNTIME_DIR", m_saved); }
    // The value saved at construction, which stays the same while a case changes or removes the
    // variable.
    std::string path() const { return m_saved.toStdString(); }

private:
    QByteArray m_saved;
};

const std::string configFolder()
{
    return std::string(std::getenv("HOME")) + "/.config/Org/App/";
}

} // namespace

TEST(LocalSocketFolderTest, TheRuntimeFolderIsUsedPrivatelyForTheBrand)
{
    RuntimeFolder runtime;
    const StaticBrand brand({"Corvane Labs", "Test App", "TestApp"});
    const std::string folder = AppConfig::getLocalSocketFolder(brand);
    EXPECT_EQ(folder, runtime.path() + "/Corvane Labs-TestApp/");
    const FolderState made = state(folder);
    EXPECT_TRUE(made.isFolder);
    EXPECT_EQ(made.mode, 0700u);
    EXPECT_EQ(made.owner, ::geteuid());
}

TEST(LocalSocketFolderTest, AnOpenFolderOfTheUserIsNarrowed)
{
    RuntimeFolder runtime;
    const std::string folder = runtime.path() + "/Org-App";
    // The umask may cut the mode given to mkdir (0777 becomes 0755 under 022), so chmod then sets
    // the open mode exactly.
    ASSERT_EQ(::mkdir(folder.c_str(), 0777), 0);
    ASSERT_EQ(::chmod(folder.c_str(), 0757), 0);
    EXPECT_EQ(LocalSocketFolderLinux::choosePrivateFolder("Org-App", configFolder()), folder + "/");
    EXPECT_EQ(state(folder).mode, 0700u);
    ::rmdir(folder.c_str());
}

// What cannot be made private in the runtime folder sends the sockets to the configuration
// folder, which is made private the same way.
TEST(LocalSocketFolderTest, WhatCannotBeMadePrivateFallsBackToTheConfigurationFolder)
{
    RuntimeFolder runtime;
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    const std::string place = runtime.path() + "/Org-App";

    const struct
    {
        const char *what;
        bool needsRoot;
        // ASSERT needs a function returning void, and a failure inside leaves just this function,
        // not the test.
        std::function<void()> prepare;
    } cases[] = {
        {"a link to an open folder", false, [&] { ASSERT_EQ(::symlink(TestFiles::path(elsewhere).c_str(), place.c_str()), 0); }},
        {"a file", false, [&] { TestFiles::write(place, "x"); }},
        {"no runtime folder", false, [&] { qunsetenv("XDG_RUNTIME_DIR"); }},
        {"a relative runtime folder", false, [&] { qputenv("XDG_RUNTIME_DIR", "run"); }},
        // Only root can give a folder to another user.
        {"another user's folder", true,
         [&] {
             ASSERT_EQ(::mkdir(place.c_str(), 0700), 0);
             ASSERT_EQ(::chown(place.c_str(), 65534, 65534), 0);
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsRoot && ::geteuid() != 0)
            continue;
        // Whatever an earlier test of the process left there.
        QDir(QString::fromStdString(place)).removeRecursively();
        ::unlink(place.c_str());
        c.prepare();
        const std::string folder = LocalSocketFolderLinux::choosePrivateFolder("Org-App", configFolder());
        // Whatever stood in the way, the result is the same "run" folder below the configuration
        // folder.
        EXPECT_EQ(folder, configFolder() + "run/");
        const FolderState made = state(folder);
        EXPECT_TRUE(made.isFolder);
        EXPECT_EQ(made.mode, 0700u);
        EXPECT_EQ(made.owner, ::geteuid());
        // The linked folder was left as it was.
        EXPECT_EQ(state(TestFiles::path(elsewhere)).mode & 0700u, 0700u);

        // Two cases change the variable, so it is put back before the next one. The recursive
        // removal is meant for a folder, the unlink after it for a link or a file.
        qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(runtime.path()));
        QDir(QString::fromStdString(place)).removeRecursively();
        ::unlink(place.c_str());
        ASSERT_FALSE(TestFiles::exists(place));
    }
}

TEST(LocalSocketFolderTest, SocketPathsNeedAFolderAndMustFitTheKernelLimit)
{
    LogCapture log;
    LocalSocketFolderLinux::setFolder("");
    EXPECT_EQ(LocalSocketFolderLinux::socketPath("Service"), "");
    EXPECT_TRUE(log.contains(el::Level::Error, "no private socket folder"));

    const std::string folder = "/run/user/1000/Org-App/";
    // Given without a final slash, the folder is read back with one, so a name can be appended
    // directly.
    LocalSocketFolderLinux::setFolder("/run/user/1000/Org-App");
    EXPECT_EQ(LocalSocketFolderLinux::getFolder(), folder);
    EXPECT_EQ(LocalSocketFolderLinux::socketPath("Service"), folder + "Service");

    // The folder has 23 characters, so a name of the limit minus 23 gives a path of exactly the
    // limit, which is still accepted. One character more gives an empty path and an error.
    const std::string longest(LocalSocketFolderLinux::maxSocketPathLength - folder.size(), 'n');
    EXPECT_EQ(LocalSocketFolderLinux::socketPath(longest), folder + longest);
    EXPECT_EQ(LocalSocketFolderLinux::socketPath(longest + "n"), "");
    EXPECT_TRUE(log.contains(el::Level::Error, "socket path too long"));
}

// Where the usual places are too deep for the brand's longest socket name, the sockets go to a
// shorter private folder, so that the guard and the channels still work.
TEST(LocalSocketFolderTest, AFolderTooDeepForTheNamesFallsBackToAShorterPrivateOne)
{
    RuntimeFolder runtime;
    // Adds 72 characters to the runtime path. With "/Corvane Labs-TestApp/" (22) and the longest
    // service name, "Corvane Labs-TestApp-SingleApplication-sync" (43), that makes 137 before the
    // runtime path itself is counted, more than the 108 bytes Linux has for a socket address path.
    const std::string deepRuntime = runtime.path() + "/" + std::string(40, 'r') + "/" + std::string(30, 'u');
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(deepRuntime)));

    const struct
    {
        const char *what;
        // The organization and ASCII names count twice, once in the folder and once in the service
        // name. In the last case that alone is 38 + 59 = 97 characters.
        StaticBrand::Values names;
        std::string runtime;
    } cases[] = {
        {"a deep runtime folder", {"Corvane Labs", "Test App", "TestApp"}, deepRuntime},
        {"no runtime folder, a deep configuration folder",
         {"Corvane Laboratories International", "Test Application Suite", "TestApplicationSuite"},
         ""},
        {"long names in a short runtime folder", {"Corvane Laboratories", "Test Application", "TestApplication"},
         runtime.path()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // An empty entry means the variable is absent, not set to an empty text.
        if (c.runtime.empty())
            qunsetenv("XDG_RUNTIME_DIR");
        else
            qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(c.runtime));
        const StaticBrand brand(c.names);
        const std::string folder = AppConfig::getLocalSocketFolder(brand);
        ASSERT_FALSE(folder.empty());
        const FolderState made = state(folder);
        EXPECT_TRUE(made.isFolder);
        EXPECT_EQ(made.mode, 0700u);
        EXPECT_EQ(made.owner, ::geteuid());

        LocalSocketFolderLinux::setFolder(folder);
        // The folder has to suit the longest of these names, not just the first, so the path of
        // each is built and measured.
        for (const std::string &service :
             {AppConfig::getSingleApplicationServiceName(brand), AppConfig::getSingleApplicationServiceName(brand) + "-sync",
              AppConfig::getSyncNotificationServiceName(brand), AppConfig::getToolsActionServiceName(brand),
              AppConfig::getSyncTagServiceName(brand)}) {
            const std::string path = LocalSocketFolderLinux::socketPath(service);
            EXPECT_EQ(path, folder + service);
            EXPECT_LE(path.size(), LocalSocketFolderLinux::maxSocketPathLength);
        }
        // The same folder for every program of the user.
        EXPECT_EQ(AppConfig::getLocalSocketFolder(brand), folder);
        // rmdir removes an empty folder only, and the prefix test limits it to a fallback below
        // /tmp.
        if (folder.compare(0, 5, "/tmp/") == 0)
            ::rmdir(folder.c_str());
        qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(runtime.path()));
    }
}
