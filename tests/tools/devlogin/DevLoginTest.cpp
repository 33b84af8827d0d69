/*
 * Runs the staged devlogin program as a child process against an in-process test server, then
 * reads back the client configuration it left behind. The fixture starts the server, adds one
 * account and builds the command line; runDevLogin executes the program and captures its exit code
 * and output; storedConfig opens the same brand's configuration for the checks. Program and test
 * meet only through that server and the stored configuration, so a run has to be over before
 * storedConfig is called.
 */
#include "app/common/AppConfig.h"
#include "app/common/BrandLoader.h"
#include "common/client/ClientConfig.h"
#include "tools/testserver/TestServer.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <memory>
#include <string>

namespace {

const QString stagedDevLogin = QStringLiteral(SYNC_BUILD_DIR "/stage/bin/devlogin");
const QString stagedBrand = QStringLiteral(SYNC_BUILD_DIR "/stage/PlugIns/brand");

struct ProgramRun
{
    // Stays -1 when the program does not start, times out or crashes. A test that expects failure
    // is satisfied by -1 too, so it has to look at err as well.
    int exitCode = -1;
    std::string out;
    std::string err;
};

// The real program in the staging tree, under this process's temporary HOME.
ProgramRun runDevLogin(const QStringList &arguments)
{
    QProcess process;
    process.start(stagedDevLogin, arguments);
    ProgramRun run;
    // The || skips the 60 second wait when the program never started; both failures end in the
    // same kill and message.
    if (!process.waitForStarted(10000) || !process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished(5000);
        run.err = "devlogin did not finish in time";
        return run;
    }
    // Qt's exitCode() means something only after a normal exit, so a crash is mapped to -1 here.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput().toStdString();
    run.err = process.readAllStandardError().toStdString();
    return run;
}

class DevLoginTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QFileInfo(stagedDevLogin).isExecutable()) << "build the devlogin target";
        brand = loadBrand(stagedBrand);
        ASSERT_NE(brand, nullptr);
        ASSERT_TRUE(server.start());
        ASSERT_NE(server.addAccount("demo", "pass word&1"), 0);
        ASSERT_TRUE(m_dir.isValid());
        root = m_dir.path() + "/Cloud";
    }
    void TearDown() override { delete ClientConfig::getInstance(AppConfig::getAppContext(brand), AppConfig::getAuthType(brand)); }

    // Four pairs of flag and value, eight strings in all. The order matters: the failure test cuts
    // off the last pair to leave out --root.
    QStringList arguments(const std::string &password) const
    {
        return {"--server", QString::fromStdString(server.baseUrl()), "--user", "demo",
                "--password", QString::fromStdString(password), "--root", root};
    }
    // What the engine would read: the brand's configuration in this HOME.
    ClientConfig *storedConfig() const
    {
        return ClientConfig::getInstance(AppConfig::getAppContext(brand), AppConfig::getAuthType(brand));
    }
    size_t loginRequests()
    {
        size_t count = 0;
        // Counts by path alone, so refused logins count as well.
        for (const auto &entry : server.requestLog().entries())
            count += entry.path == "/sapi/login" ? 1 : 0;
        return count;
    }

    BrandingInterface *brand = nullptr;
    testserver::TestServer server;
    QString root;

private:
    QTemporaryDir m_dir;
};

TEST_F(DevLoginTest, LeavesALoggedInUserWithSessionRootFolderAndExtensionListsForTheEngine)
{
    // Twice: the run script logs in again on every run.
    for (int round = 0; round < 2; ++round) {
        const ProgramRun run = runDevLogin(arguments("pass word&1"));
        ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
        EXPECT_NE(run.out.find("Logged in as demo"), std::string::npos) << run.out;
        // The log is not cleared between rounds, so the total must be 1 after the first run and 2
        // after the second.
        EXPECT_EQ(loginRequests(), size_t(round + 1)) << "one real login request per run";
    }
    EXPECT_TRUE(QFileInfo(root).isDir()) << "the root folder is created";

    ClientConfig *config = storedConfig();
    ASSERT_NE(config, nullptr);
    EXPECT_TRUE(config->getLoggedInFlag());
    EXPECT_EQ(config->getUserId(), "demo");
    EXPECT_EQ(config->getSyncURL(), server.baseUrl());
    EXPECT_FALSE(config->getSessionId().empty());
    // Kept with a trailing separator, as the client stores every root folder.
    EXPECT_EQ(config->getRootFolderPath(), QDir(root).absolutePath().toStdString() + "/");
    EXPECT_FALSE(config->getPictureExtensions().empty());
    EXPECT_FALSE(config->getVideoExtensions().empty());
    EXPECT_FALSE(config->getAudioExtensions().empty());
}

TEST_F(DevLoginTest, FailsWithAClearMessageAndLeavesNoLoggedInUser)
{
    struct Case
    {
        const char *name;
        QStringList arguments;
        const char *message;
    };
    // mid(0, 6) keeps the first six of the eight strings, which drops "--root" and its value and
    // leaves the other three pairs whole.
    const Case cases[] = {
        {"wrong password", arguments("wrong"), "login of \"demo\""},
        {"missing root", arguments("pass word&1").mid(0, 6), "missing --root"},
        {"unknown argument", QStringList{"--bogus", "x"}, "unknown argument"},
        {"missing value", QStringList{"--server"}, "missing value"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ProgramRun run = runDevLogin(c.arguments);
        EXPECT_NE(run.exitCode, 0);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
    // Read once after all four runs, so a login or root folder stored by any of them shows up
    // here.
    ClientConfig *config = storedConfig();
    ASSERT_NE(config, nullptr);
    EXPECT_FALSE(config->getLoggedInFlag());
    EXPECT_TRUE(config->getRootFolderPath().empty());
}

} // namespace
