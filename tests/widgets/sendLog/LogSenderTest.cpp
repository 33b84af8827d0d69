/*
 * Runs the log sender on a temporary logs folder against the test server and checks what arrives
 * and what is left on disk. A test writes log files, calls sendLog(), then unpacks the archive the
 * server stored and compares names and contents, including the summary made from the
 * configuration. The failure test covers a server error and a folder that does not exist. The logs
 * folder sits one level below the temporary directory, so an archive written beside it can be
 * looked for as well.
 */
#include "widgets/sendLog/LogSender.h"

#include "support/LogCapture.h"
#include "support/TestServerFixture.h"

#include <gtest/gtest.h>

#include <JlCompress.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

class LogSenderTest : public TestServerFixture
{
protected:
    LogSenderTest()
        : TestServerFixture("secret")
    {
    }
    void SetUp() override
    {
        TestServerFixture::SetUp();
        config->setUsername("alice");
        config->setUserId("4242");
        // write() creates files but no directories, so the folder has to exist before a test
        // starts.
        ASSERT_TRUE(QDir().mkpath(logs()));
    }
    QString logs() const { return m_base.path() + "/logs"; }
    void write(const QString &name, const QByteArray &content) const
    {
        // WriteOnly truncates an existing file. The file is closed when the function returns, so
        // the content is on disk before the sender reads it.
        QFile file(logs() + "/" + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    // The files of the archive the server received, with their contents.
    std::map<QString, QByteArray> received()
    {
        std::map<QString, QByteArray> files;
        const auto logsSent = server.state().clientLogs();
        // With no upload the map is empty, and the at() calls of a test would then throw.
        if (logsSent.empty())
            return files;
        const QString zip = m_base.path() + "/received.zip";
        QFile out(zip);
        out.open(QIODevice::WriteOnly);
        out.write(QByteArray::fromStdString(*logsSent.back().data));
        // Closing flushes the archive to disk; extractDir() opens it again by its path.
        out.close();
        QTemporaryDir unpacked;
        // The contents are read into memory here because the unpacked folder is deleted on return.
        // Keys are relative to that folder, so an archive with an extra level would give
        // "logs/applog.txt" instead of "applog.txt".
        for (const QString &path : JlCompress::extractDir(zip, unpacked.path())) {
            QFile file(path);
            file.open(QIODevice::ReadOnly);
            files[QDir(unpacked.path()).relativeFilePath(path)] = file.readAll();
        }
        return files;
    }

    QTemporaryDir m_base;
    LogCapture log;
};

TEST_F(LogSenderTest, SendsTheLogsFolderWithASummaryAndLeavesNoTemporaryFile)
{
    write("applog.txt", "app line\n");
    write("applog_1.txt", "older app line\n");
    write("synclog.txt", "sync line\n");
    // Longer than the new summary: what is left of it must not survive.
    write("summary.txt", QByteArray(4000, 'x'));
    LogSender sender(*config, logs().toStdString());
    ASSERT_TRUE(sender.sendLog());

    const auto logsSent = server.state().clientLogs();
    ASSERT_EQ(logsSent.size(), 1u);
    EXPECT_EQ(logsSent[0].userId, "4242");
    const auto files = received();
    std::vector<QString> names;
    for (const auto &file : files)
        names.push_back(file.first);
    // received() returns a sorted map, so the order of the files inside the archive does not
    // matter.
    EXPECT_EQ(names, (std::vector<QString>{"applog.txt", "applog_1.txt", "summary.txt", "synclog.txt"}));
    const std::string expected = "******************** LOG HEADER ******************\r\n"
                                 "username: alice\r\n"
                                 "userId: 4242\r\n"
                                 "syncURL:\t" + server.baseUrl() + "\r\n"
                                 "userAgent:\t" + config->getUserAgent() + "\r\n"
                                 "devID:\t" + config->getDevID() + "\r\n"
                                 "************** ENDING LOG HEADER *****************\r\n";
    EXPECT_EQ(files.at("summary.txt").toStdString(), expected);
    EXPECT_EQ(files.at("synclog.txt"), "sync line\n");
    // Both temporary files must be gone: the summary inside the logs folder and the archive beside
    // it.
    EXPECT_FALSE(QFile::exists(logs() + "/summary.txt"));
    EXPECT_FALSE(QFile::exists(m_base.path() + "/logs.zip"));
    // The request as the server saw it.
    bool seen = false;
    for (const auto &entry : requests()) {
        if (entry.path != "/client-log")
            continue;
        seen = true;
        EXPECT_EQ(entry.method, "POST");
        EXPECT_EQ(header(entry, "Content-Type"), "application/zip");
        EXPECT_FALSE(header(entry, "X-corvane-file-size").empty());
    }
    // Without this flag the loop would pass without checking anything if no request had reached
    // the path.
    EXPECT_TRUE(seen);
}

TEST_F(LogSenderTest, FailuresReturnFalseAndCleanUp)
{
    write("applog.txt", "app line\n");
    testserver::FaultInjector::FailRule rule;
    rule.match.path = "/client-log";
    rule.httpStatus = 500;
    // The rule is set before the call and answers the upload with status 500; the server then
    // keeps no log, as the count at the end confirms.
    server.faults().failNext(rule);
    LogSender sender(*config, logs().toStdString());
    EXPECT_FALSE(sender.sendLog());
    EXPECT_TRUE(log.contains("Send log failed with code "));
    EXPECT_FALSE(QFile::exists(logs() + "/summary.txt"));
    EXPECT_FALSE(QFile::exists(m_base.path() + "/logs.zip"));

    // A second sender with a folder that was not created fails for another reason, told apart by
    // its own log message.
    LogSender missing(*config, (m_base.path() + "/none").toStdString());
    EXPECT_FALSE(missing.sendLog());
    EXPECT_TRUE(log.contains("No log files found..."));
    EXPECT_EQ(server.state().clientLogs().size(), 0u);
}

} // namespace
