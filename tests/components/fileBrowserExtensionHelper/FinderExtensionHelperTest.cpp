/*
 * Checks which commands the helper sends to the registry tool and how it turns exit codes into
 * results and error logs. A shell script takes the tool's place through PlatformToolTable: it
 * appends its arguments to a log file, which runs() reads back, and exits with a code taken from
 * the environment. The table of rows drives each operation with chosen exit codes, and a last test
 * takes the tool away altogether.
 */
#include "components/fileBrowserExtensionHelper/FinderExtensionHelper.h"
#include "components/utils/PlatformToolTable.h"
#include "support/LogCapture.h"
#include "support/TestBrand.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <functional>

namespace {

// A recording stand-in for the registry tool: one line per run, each argument in brackets; the
// election to "ignore" exits with IGNORE_EXIT, everything else with TOOL_EXIT.
class FinderExtensionHelperTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_tool = m_dir.path() + "/pluginkit";
        QFile script(m_tool);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // The log lies next to the script, at its own path plus ".log", where runs() looks for it.
        // The second argument is the election, so "-e ignore -i <id>" exits with IGNORE_EXIT,
        // while "-e use -i <id>" and "-a <path>" fall through to TOOL_EXIT. Unset variables count
        // as 0.
        script.write("#!/bin/sh\n"
                     "for a in \"$@\"; do printf '[%s]' \"$a\"; done >> \"$0.log\"\n"
                     "echo >> \"$0.log\"\n"
                     "[ \"$2\" = ignore ] && exit \"${IGNORE_EXIT:-0}\"\n"
                     "exit \"${TOOL_EXIT:-0}\"\n");
        script.close();
        // Without the execute bit the script could not be started as a program.
        QFile::setPermissions(m_tool, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        PlatformToolTable::setProgram(PlatformToolTable::PluginKitTool, m_tool);
    }
    // The tool table and the environment belong to the whole process, so both are put back for the
    // tests that follow.
    void TearDown() override
    {
        PlatformToolTable::setProgram(PlatformToolTable::PluginKitTool, QString());
        qunsetenv("TOOL_EXIT");
        qunsetenv("IGNORE_EXIT");
    }
    // One entry per run, oldest first. No log file gives an empty list, which is what a row
    // expects when the tool must not run at all.
    QStringList runs() const
    {
        QFile log(m_tool + ".log");
        return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()).split('\n', Qt::SkipEmptyParts)
                                             : QStringList();
    }

    QTemporaryDir m_dir;
    QString m_tool;
};

TEST_F(FinderExtensionHelperTest, EachOperationRunsTheToolWithItsArgumentsAndReportsItsExit)
{
    FinderExtensionHelper helper(testBrand());
    EXPECT_EQ(helper.extensionId(), "com.Corvane Labs.TestApp.FinderSync");
    const QString id = "[com.Corvane Labs.TestApp.FinderSync]";
    // One operation with the exit codes the script is to give, and the result, command lines and
    // error messages expected from it.
    struct Row
    {
        const char *name;
        std::function<bool()> call;
        const char *toolExit;
        const char *ignoreExit;
        bool expected;
        QStringList runs;
        std::vector<std::string> errors;
    };
    // In the reload row the script exits with 3 for "ignore" and 0 for "use": two runs are
    // recorded and two errors logged for the first, yet the result is true because the second
    // succeeded.
    const Row rows[] = {
        {"load", [&] { return helper.loadPlugin(); }, "0", "0", true, {"[-e][use][-i]" + id}, {}},
        {"load failing", [&] { return helper.loadPlugin(); }, "1", "0", false, {"[-e][use][-i]" + id},
         {"QProcess with args -e, use, -i, com.Corvane Labs.TestApp.FinderSync ended with code 1",
          "set to 'use' election state for Finder Sync plugin com.Corvane Labs.TestApp.FinderSync failed"}},
        {"unload", [&] { return helper.unloadPlugin(); }, "0", "0", true, {"[-e][ignore][-i]" + id}, {}},
        {"install: the bundle path is one argument", [&] { return helper.installPlugin(); }, "0", "0", true,
         {"[-a][/Applications/Test App.app/Contents/PlugIns/FinderSync.appex]"}, {}},
        {"reload gives the election to use even when ignore failed", [&] { return helper.reloadPlugin(); }, "0", "3",
         true, {"[-e][ignore][-i]" + id, "[-e][use][-i]" + id},
         {"QProcess with args -e, ignore, -i, com.Corvane Labs.TestApp.FinderSync ended with code 3",
          "set to 'ignore' election state for Finder Sync plugin com.Corvane Labs.TestApp.FinderSync failed"}},
        {"remove runs nothing", [&] { return helper.removePlugin(); }, "0", "0", false, {}, {}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // The script only appends, so runs of the previous row would otherwise be counted here.
        QFile::remove(m_tool + ".log");
        // Set before the call, because the child process gets its environment when it is started.
        qputenv("TOOL_EXIT", row.toolExit);
        qputenv("IGNORE_EXIT", row.ignoreExit);
        // Made anew for each row, so that the error list holds this row's messages alone.
        LogCapture log;
        EXPECT_EQ(row.call(), row.expected);
        EXPECT_EQ(runs(), row.runs);
        EXPECT_EQ(log.messages(el::Level::Error), row.errors);
    }
}

// On Linux the registry does not exist: every operation is false, and a start says so once, at
// info level, not as a failure.
TEST_F(FinderExtensionHelperTest, AMissingRegistryIsSaidOnceAndIsNoError)
{
    // Takes out the script that SetUp() put in, leaving no program for the tool.
    PlatformToolTable::setProgram(PlatformToolTable::PluginKitTool, QString());
    LogCapture log;
    FinderExtensionHelper helper(testBrand());
    EXPECT_FALSE(helper.installPlugin());
    EXPECT_FALSE(helper.loadPlugin());
    EXPECT_FALSE(helper.reloadPlugin());
    // A second helper object, so the single message expected below also shows that the notice is
    // not repeated per object.
    EXPECT_FALSE(FinderExtensionHelper(testBrand()).unloadPlugin());
    EXPECT_EQ(log.messages(el::Level::Error), std::vector<std::string>{});
    EXPECT_EQ(log.messages(el::Level::Info),
              std::vector<std::string>{
                  "No file-manager extension registry on this platform: the Finder Sync plugin is not registered"});
}

} // namespace
