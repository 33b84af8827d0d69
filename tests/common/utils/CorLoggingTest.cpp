/*
 * Checks the log files that come out of real logging calls: line format, roll-out into numbered
 * backups, restart, concurrent writers, time zone field and file permissions. Most tests point the
 * logger at a temporary folder, set a small size cap and a backup count, and write numbered lines.
 * They then read the files back from the oldest backup to the live file, where the sequence
 * numbers reveal lost, repeated or reordered lines. The logger is shared by the whole process, so
 * each test starts with its own init, and the limits have to be set after that call.
 */
#include "common/utils/CorLogging.h"

#include <gtest/gtest.h>
#include <easylogging++.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <thread>
#include <vector>

namespace {

// The sign and any number of digits are accepted for the offset, so the pattern holds in whichever
// time zone the test runs.
const QRegularExpression linePattern(
    QStringLiteral(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d,\d{3} GMT [+-]\d+ \[[A-Z]+\] )"));
const QRegularExpression seqPattern(QStringLiteral(R"(seq (\d+)$)"));

// About 80 bytes a line, so a 2 KiB cap rolls out every 25 lines or so.
void writeLines(int first, int count, const std::string &tag = "main")
{
    // The remainder cycles through four levels, so the roll-out is exercised by each of them and
    // not just by one.
    for (int n = first; n < first + count; ++n) {
        const std::string text = tag + " padding to make the line longer, seq " + std::to_string(n);
        switch (n % 4) {
        case 0: LOG(INFO) << text; break;
        case 1: LOG(WARNING) << text; break;
        case 2: LOG(ERROR) << text; break;
        default: LOG(DEBUG) << text; break;
        }
    }
    // The tests read the files directly, so lines still held in a buffer would look lost.
    el::Loggers::flushAll();
}

QStringList readLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    // The newline after the last log line makes split return an empty last element, which would
    // throw off the line counts.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

QStringList filesIn(const QString &dir)
{
    // Sorted by name, the live file comes before its backups because "." sorts before "_". The
    // expected lists rely on this order.
    return QDir(dir).entryList(QDir::Files, QDir::Name);
}

// Oldest backup first, the live file last: the order in which the lines were written.
QStringList allLinesOldestFirst(const QString &dir, const QString &base, int backups)
{
    QStringList lines;
    for (int i = backups; i >= 1; --i)
        lines += readLines(dir + base + "_" + QString::number(i) + ".txt");
    lines += readLines(dir + base + ".txt");
    return lines;
}

int seqOf(const QString &line)
{
    // A line without a number at its end gives -1, which matches no expected sequence number.
    const QRegularExpressionMatch match = seqPattern.match(line);
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

QString logsFolder(const QTemporaryDir &tmp)
{
    // The tests never create this folder themselves, so it has to come from the logging code. The
    // final slash is needed because file names are appended directly.
    return tmp.path() + "/logs/";
}

} // namespace

TEST(CorLogging, RollOutKeepsNewestLinesInNumberedBackups)
{
    QTemporaryDir tmp;
    const QString dir = logsFolder(tmp);
    CorLogging::init((dir + "synclog.txt").toStdString());
    CorLogging::setMaxLogFileSize(2048);
    CorLogging::setRollOutLogFileNumber(4);

    const int total = 180; // ~14 KiB: six or seven roll-outs
    writeLines(1, total);

    EXPECT_EQ(filesIn(dir), QStringList({"synclog.txt", "synclog_1.txt", "synclog_2.txt", "synclog_3.txt",
                                         "synclog_4.txt"}));
    // A file is rolled out once it has reached the cap, so a backup is never smaller than 2048
    // bytes. It may exceed the cap by the last line written, for which 200 bytes are ample.
    for (int i = 1; i <= 4; ++i) {
        const qint64 size = QFileInfo(dir + "synclog_" + QString::number(i) + ".txt").size();
        EXPECT_GE(size, 2048) << i;
        EXPECT_LT(size, 2048 + 200) << i;
    }

    const QStringList lines = allLinesOldestFirst(dir, "synclog", 4);
    ASSERT_FALSE(lines.isEmpty());
    for (const QString &line : lines)
        EXPECT_TRUE(linePattern.match(line).hasMatch()) << line.toStdString();
    // A contiguous run that ends with the last line written; the oldest roll-outs are gone.
    const int first = seqOf(lines.first());
    EXPECT_GT(first, 1);
    for (int i = 0; i < lines.size(); ++i)
        ASSERT_EQ(seqOf(lines[i]), first + i) << lines[i].toStdString();
    EXPECT_EQ(seqOf(lines.last()), total);
    EXPECT_TRUE(lines.first().contains(QRegularExpression(R"( \[(INFO|WARNING|ERROR|DEBUG)\] )")));
}

TEST(CorLogging, BackupCountDecidesWhichFilesExist)
{
    struct Row {
        const char *name;
        int countBeforeInit; // -1: not called
        int countAfterInit;  // -1: not called
        QStringList expectedFiles;
    };
    const std::vector<Row> rows = {
        {"tray", -1, 1, {"applog.txt", "applog_1.txt"}},
        {"none", -1, 0, {"none.txt"}},
        {"early", 4, -1, {"early.txt", "early_1.txt"}}, // init resets the count to 1
        {"two", -1, 2, {"two.txt", "two_1.txt", "two_2.txt"}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        QTemporaryDir tmp;
        const QString dir = logsFolder(tmp);
        const QString base = QString::fromLatin1(row.name) == "tray" ? "applog" : row.name;
        if (row.countBeforeInit >= 0)
            CorLogging::setRollOutLogFileNumber(row.countBeforeInit);
        CorLogging::init((dir + base + ".txt").toStdString());
        CorLogging::setMaxLogFileSize(2048);
        if (row.countAfterInit >= 0)
            CorLogging::setRollOutLogFileNumber(row.countAfterInit);

        writeLines(1, 180);

        EXPECT_EQ(filesIn(dir), row.expectedFiles);
        // Whatever is kept is still the newest lines, in order.
        const QStringList lines = allLinesOldestFirst(dir, base, row.expectedFiles.size() - 1);
        ASSERT_FALSE(lines.isEmpty());
        // The kept lines must be the tail of the run: if 30 are left, the first is 180 - 30 + 1 =
        // 151 and the last is 180.
        for (int i = 0; i < lines.size(); ++i)
            ASSERT_EQ(seqOf(lines[i]), 180 - lines.size() + 1 + i) << lines[i].toStdString();
    }
}

TEST(CorLogging, RestartReplacesNewestBackupAndKeepsOlderOnes)
{
    QTemporaryDir tmp;
    const QString dir = logsFolder(tmp);
    const std::string path = (dir + "synclog.txt").toStdString();
    CorLogging::init(path);
    CorLogging::setMaxLogFileSize(2048);
    CorLogging::setRollOutLogFileNumber(4);
    writeLines(1, 180);
    // Kept for comparison after the restart. If the first roll-out shifted the backups, "_2" would
    // then hold the former "_1".
    const QStringList second = readLines(dir + "synclog_2.txt");
    const QStringList fourth = readLines(dir + "synclog_4.txt");

    // A new start of the program: its first roll-out shifts nothing.
    CorLogging::init(path);
    CorLogging::setMaxLogFileSize(2048);
    CorLogging::setRollOutLogFileNumber(4);
    writeLines(1000, 30);

    EXPECT_EQ(filesIn(dir).size(), 5);
    const QStringList newest = readLines(dir + "synclog_1.txt");
    ASSERT_FALSE(newest.isEmpty());
    // The newest backup must end just before the live file begins. With 5 lines in the live file,
    // 1025 to 1029, its last line is 1030 - 5 - 1 = 1024.
    EXPECT_EQ(seqOf(newest.last()), 1000 + 30 - readLines(dir + "synclog.txt").size() - 1);
    EXPECT_EQ(readLines(dir + "synclog_2.txt"), second);
    EXPECT_EQ(readLines(dir + "synclog_4.txt"), fourth);
}

TEST(CorLogging, ConcurrentWritersLoseNoLineAcrossRollOuts)
{
    QTemporaryDir tmp;
    const QString dir = logsFolder(tmp);
    CorLogging::init((dir + "synclog.txt").toStdString());
    CorLogging::setMaxLogFileSize(2048);
    CorLogging::setRollOutLogFileNumber(1000); // nothing is dropped, so every line must be found

    const int threads = 4;
    const int perThread = 150;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([t] { writeLines(0, perThread, "t" + std::to_string(t)); });
    for (std::thread &worker : workers)
        worker.join();

    const int backups = filesIn(dir).size() - 1;
    EXPECT_GT(backups, 10);
    // Holds the next expected number for each thread. Lines of different threads may mix freely,
    // but those of one thread must stay in order without gaps.
    std::vector<int> next(threads, 0);
    for (const QString &line : allLinesOldestFirst(dir, "synclog", backups)) {
        ASSERT_TRUE(linePattern.match(line).hasMatch()) << line.toStdString();
        // Split at spaces, a line has the date, time, "GMT", offset and level as fields 0 to 4.
        // Field 5 is the tag, such as "t2", and dropping its first letter leaves the thread index.
        const int t = line.section(QLatin1Char(' '), 5, 5).mid(1).toInt();
        ASSERT_EQ(seqOf(line), next[t]) << line.toStdString();
        ++next[t];
    }
    // The loop cannot notice lines missing at the end of a thread's run, so the final counts must
    // all be 150.
    EXPECT_EQ(next, std::vector<int>(threads, perThread));
}

TEST(CorLogging, TimeZoneFieldUnderKolkata)
{
    // Kolkata is 5 hours 30 minutes ahead of UTC, and the field shows just the whole hours, "+5".
    setenv("TZ", "Asia/Kolkata", 1);
    tzset();
    QTemporaryDir tmp;
    const QString path = logsFolder(tmp) + "synclog.txt";
    CorLogging::init(path.toStdString());
    LOG(INFO) << "hello";
    el::Loggers::flushAll();
    const QStringList lines = readLines(path);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(linePattern.match(lines[0]).hasMatch()) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].endsWith(" GMT +5 [INFO] hello")) << lines[0].toStdString();
}

TEST(CorLogging, TimeZoneFieldTruncatesToWholeHours)
{
    // POSIX zone strings count westwards, so their sign is the reverse of the one logged:
    // "NST+3:30" lies behind UTC. It is cut towards zero to -3, not rounded down to -4. The spaces
    // around each expected text make the whole field match, so "+1" could not pass for "+14".
    struct Row {
        const char *tz;
        const char *expected;
    };
    // POSIX zone strings carry no daylight saving, so the rows hold all year round.
    const std::vector<Row> rows = {
        {"UTC0", " GMT +0 "},
        {"NST+3:30", " GMT -3 "},
        {"XST-14", " GMT +14 "},
        {"YST+12", " GMT -12 "},
        {"ZST-10", " GMT +10 "},
    };
    QTemporaryDir tmp;
    const QString path = logsFolder(tmp) + "synclog.txt";
    CorLogging::init(path.toStdString());
    // The zone changes between lines without a new init, so the offset has to be worked out for
    // each line and not once at the start.
    for (const Row &row : rows) {
        setenv("TZ", row.tz, 1);
        tzset();
        LOG(INFO) << row.tz;
    }
    el::Loggers::flushAll();
    const QStringList lines = readLines(path);
    ASSERT_EQ(lines.size(), int(rows.size()));
    for (size_t i = 0; i < rows.size(); ++i)
        EXPECT_TRUE(lines[i].contains(rows[i].expected)) << lines[i].toStdString();
}

// The log and its backups name the user's files: they are for the user alone, also where an
// older version left the log open to others.
TEST(CorLogging, LogAndBackupsAreTheUsersAlone)
{
    QTemporaryDir tmp;
    const QString dir = logsFolder(tmp);
    const std::string path = (dir + "synclog.txt").toStdString();
    // A failed stat gives 07777, which equals neither expected mode, so a missing file fails the
    // check. The mask removes the file type bits.
    const auto modeOf = [](const QString &file) {
        struct stat status;
        return ::stat(QFile::encodeName(file).constData(), &status) == 0 ? unsigned(status.st_mode & 07777) : 07777u;
    };
    // The order matters: the second pass reuses the log left by the first, opens it to others and
    // then expects init to close it again.
    for (const bool older : {false, true}) {
        SCOPED_TRACE(older ? "an older open log" : "a new log");
        if (older)
            ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
        CorLogging::init(path);
        CorLogging::setMaxLogFileSize(2048);
        CorLogging::setRollOutLogFileNumber(2);
        // Sixty lines of about 80 bytes make some 4800 bytes, more than twice the cap, which is
        // enough to fill both backups.
        writeLines(1, 60);
        EXPECT_EQ(modeOf(dir), 0700u);
        const QStringList files = filesIn(dir);
        EXPECT_EQ(files.size(), 3);
        for (const QString &file : files)
            EXPECT_EQ(modeOf(dir + file), 0600u) << file.toStdString();
    }
}
