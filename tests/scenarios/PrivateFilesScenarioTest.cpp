#include "support/SyncScenario.h"

#include <gtest/gtest.h>

#include <QDirIterator>

#include <sys/stat.h>

#include <map>
#include <string>

namespace {

unsigned modeOf(const std::string &path)
{
    struct stat status;
    return ::lstat(path.c_str(), &status) == 0 ? unsigned(status.st_mode & 07777) : 07777u;
}

// Every folder and plain file below the folder with its mode; sockets and links are left out.
std::map<std::string, unsigned> modesBelow(const std::string &folder)
{
    std::map<std::string, unsigned> modes;
    QDirIterator it(QString::fromStdString(folder), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const std::string path = it.next().toStdString();
        struct stat status;
        if (::lstat(path.c_str(), &status) != 0 || !(S_ISDIR(status.st_mode) || S_ISREG(status.st_mode)))
            continue;
        modes[path.substr(folder.size())] = status.st_mode & 07777;
    }
    return modes;
}

// The mode a new file of this process's user gets (the engine inherits the mask).
unsigned defaultFileMode()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666u & ~unsigned(mask);
}

} // namespace

// What the system keeps about a user (configuration, caches, content in transfer, logs, the
// lock) is the user's alone: folders 0700, files 0600. A configuration folder an older version
// left open is closed at start. Downloaded files reach the root folder with the user's usual mode.
TEST(PrivateFilesScenarioTest, WhatTheEngineKeepsIsPrivateToTheUser)
{
    SyncScenario scenario;
    SyncScenario::Device *a = scenario.addDevice("A");
    ASSERT_TRUE(a);
    const std::string config = a->configFolder();
    ASSERT_EQ(::chmod(config.c_str(), 0755), 0);

    scenario.serverMkdir("Docs");
    scenario.serverWrite("Docs/report.txt", "the report");
    // The download fails, so its content stays in the spool.
    testserver::FaultInjector::FailRule failure;
    failure.match = {"/sapi/download/file", "get"};
    failure.count = 20;
    failure.httpStatus = 500;
    scenario.server().faults().failNext(failure);
    scenario.refresh(*a);
    scenario.server().faults().clear();

    EXPECT_EQ(modeOf(config), 0700u);
    std::map<std::string, unsigned> modes = modesBelow(config);
    bool spooled = false;
    for (const auto &entry : modes)
        spooled = spooled || (entry.first.find("/orvium_spool/") != std::string::npos);
    EXPECT_TRUE(spooled) << "no content in transfer was left in the spool";

    ASSERT_TRUE(scenario.settle());
    EXPECT_TRUE(scenario.converged());
    for (const auto &entry : modesBelow(config))
        modes[entry.first] = entry.second;
    for (const auto &entry : modes) {
        struct stat status;
        const bool folder = ::lstat((config + entry.first).c_str(), &status) == 0 && S_ISDIR(status.st_mode);
        EXPECT_EQ(entry.second, folder ? 0700u : 0600u) << entry.first;
    }
    EXPECT_NE(modes.count("/logs/synclog.txt"), 0u);

    EXPECT_EQ(modeOf(a->path("Docs/report.txt")), defaultFileMode());
}
