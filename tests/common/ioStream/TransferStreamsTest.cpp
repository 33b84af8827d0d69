/*
 * Tests the streams that carry file content during transfers, the observers that turn written or
 * sent bytes into progress events, and the small proxy record. For downloads a file stream passes
 * the size of each write to its observer, which adds it to the resume position and posts an event
 * through the sender when the whole percentage changes; the recorder behind the sender lets tests
 * compare what was posted. Uploads call their observer directly. Other tests cover resuming,
 * resetting, checksums, short writes forced by a file-size limit, and streams that never opened.
 */
#include "support/LogCapture.h"
#include "support/NotificationRecorder.h"
#include "support/TestFiles.h"

#include "common/event/EventSender.h"
#include "common/http/DefaultUploadProgressObserver.h"
#include "common/http/DownloadProgressObserver.h"
#include "common/http/Proxy.h"
#include "common/ioStream/FileInputStream.h"
#include "common/ioStream/FileOutputStream.h"
#include "common/ioStream/StringOutputStream.h"
#include "common/ioStream/TransferProgress.h"
#include "common/orvium/store/OVSyncItemInfo.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace Corvane;

namespace {

using Transport = NotificationRecorder::Transport;

// An item, the event sender and the notifications it reaches, as one transfer has them.
struct Transfer
{
    // The guid and name are fixed, so tests can compare complete notifications; only the size,
    // which the percentages depend on, varies.
    explicit Transfer(int64_t size)
    {
        item.setSize(size);
        item.setGuid("guid-7");
        item.setName("report.pdf");
    }
    std::vector<int64_t> sizesPosted() const { return notifications->transportSizes(); }

    OVSyncItemInfo item;
    // Must stay above sender, whose initialiser uses it; in the other order the sender would be
    // given a pointer not yet constructed.
    std::shared_ptr<NotificationRecorder> notifications = std::make_shared<NotificationRecorder>();
    EventSender sender{"FileSystem", notifications};
};

TEST(ProgressObserverTest, UploadReportsEveryWholePercentFromTheResumeOffset)
{
    struct Case
    {
        const char *name;
        int64_t itemSize;
        int64_t startProgress;
        std::vector<int64_t> reports;
        std::vector<int64_t> posted;
    };
    // With size 200, 1 byte is 0.5 percent and sends nothing, while 2 bytes reach 1 percent and
    // are posted. The resumed row adds 10 to the offset 500 and posts 510, which is 51 percent. Of
    // the reports 10, 15 and 19 out of 1000 all are 1 percent, so only the first goes out. The
    // posted number is the byte count, not the percentage.
    const std::vector<Case> cases = {
        {"first whole percent, then done", 200, 0, {1, 2, 200}, {2, 200}},
        {"a report of nothing changes nothing", 200, 150, {0}, {}},
        {"resumed upload counts from the offset", 1000, 500, {10}, {510}},
        {"same percentage twice is sent once", 1000, 0, {10, 15, 19}, {10}},
        {"a drop after a new start is reported too", 100, 0, {50, 10}, {50, 10}},
        {"an item of size 0 sends nothing", 0, 0, {5, 10}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Transfer transfer(c.itemSize);
        DefaultUploadProgressObserver observer(&transfer.item, transfer.sender);
        // Has to come before the first report, because the reported bytes are counted from this
        // offset.
        observer.setStartProgress(c.startProgress);
        for (int64_t bytes : c.reports)
            observer.uploadProgress(bytes);
        EXPECT_EQ(transfer.sizesPosted(), c.posted);
    }

    Transfer transfer(200);
    DefaultUploadProgressObserver observer(&transfer.item, transfer.sender);
    observer.uploadProgress(200);
    ASSERT_EQ(transfer.notifications->transports().size(), 1u);
    EXPECT_EQ(transfer.notifications->transports()[0], (Transport{200, 22, "guid-7", "report.pdf"}));
}

TEST(ProgressObserverTest, PercentageStaysWithinZeroToHundred)
{
    // The percentage is rounded down: 199 of 200 is 99.5 and gives 99, so 100 appears only when
    // the total is reached. A total of zero or less gives 0 instead of dividing, and more bytes
    // than the total stop at 100.
    const struct {
        int64_t bytes;
        int64_t total;
        int32_t percent;
    } rows[] = {
        {0, 0, 0},          {5, 0, 0},   {5, -1, 0},   {0, 200, 0},
        {199, 200, 99},     {200, 200, 100},
        // More than the recorded size, up to far beyond what a 32-bit percentage holds.
        {201, 200, 100},    {int64_t(1) << 40, 1, 100},
    };
    for (const auto &row : rows)
        EXPECT_EQ(Corvane::transferPercentage(row.bytes, row.total), row.percent) << row.bytes << "/" << row.total;
}

TEST(ProgressObserverTest, EventSenderWithoutManagerDropsEvents)
{
    EventSender sender("FileSystem", nullptr);
    EXPECT_FALSE(sender.fireTransportEvent(1, 20, "id", "name"));
}

class FileStreamTest : public ::testing::Test
{
protected:
    std::string file(const std::string &name) const { return TestFiles::path(dir) + "/" + name; }
    // The folder and what is in it are removed when the fixture is destroyed, so tests need not
    // delete their files.
    QTemporaryDir dir;
};

TEST_F(FileStreamTest, DownloadContinuesAPartialFileAndReportsProgressThroughTheStream)
{
    const std::string path = file("partial.bin");
    TestFiles::write(path, std::string(300, 'a'));
    Transfer transfer(1000);
    // Declared outside the block so that it outlives the stream, which is given only its address.
    DownloadProgressObserver observer(&transfer.item, transfer.sender);
    {
        FileOutputStream stream(path);
        stream.setObserver(&observer);
        EXPECT_EQ(stream.size(), 300) << "the download resumes where the file ends";
        EXPECT_EQ(stream.getTotalSize(), 1000);

        // The observer counts what this stream writes, after the resume point the caller set.
        observer.movedToPosition(stream.size());
        // The resume point 300 plus these 300 bytes makes 600 of 1000, so one event with 600 is
        // posted. The empty write after it leaves the percentage at 60 and posts nothing.
        EXPECT_EQ(stream.write(std::string(300, 'b').data(), 300), 300);
        EXPECT_EQ(stream.write("", 0), 0) << "a zero write tells the observer 0 bytes";
        EXPECT_EQ(stream.size(), 600);

        // A retry starts over: nothing is reported for the move itself, the next write reports
        // the percentage reached from 0 again, and the old bytes are overwritten, not truncated.
        stream.reset();
        EXPECT_EQ(stream.size(), 0);
        EXPECT_EQ(stream.write(std::string(100, 'c').data(), 100), 100);
    }
    // The stream is closed by now. 100 bytes after the reset are 10 percent, a drop from 60 that
    // is posted all the same. In the file they replace the first 100 of the 300 old bytes, which
    // leaves 200 of those before the 300 written later.
    EXPECT_EQ(transfer.sizesPosted(), (std::vector<int64_t>{600, 100}));
    EXPECT_EQ(transfer.notifications->transports()[0], (Transport{600, 20, "guid-7", "report.pdf"}));
    EXPECT_EQ(TestFiles::read(path), std::string(100, 'c') + std::string(200, 'a') + std::string(300, 'b'));

    const std::string created = file("new.bin");
    FileOutputStream fresh(created);
    EXPECT_EQ(fresh.size(), 0);
    EXPECT_TRUE(TestFiles::exists(created));
    EXPECT_TRUE(fresh.isBlob());
    EXPECT_EQ(fresh.close(), 0);
    EXPECT_EQ(fresh.close(), 1) << "closing twice is harmless";
}

// Content in transfer is the user's alone; a file that is continued keeps its mode.
TEST_F(FileStreamTest, ANewOutputFileIsTheUsersAlone)
{
    // Masks off the file type bits to leave the permissions. If stat fails it returns 07777, which
    // matches neither expected mode, so a missing file fails the test.
    const auto modeOf = [](const std::string &path) {
        struct stat status;
        return ::stat(path.c_str(), &status) == 0 ? unsigned(status.st_mode & 07777) : 07777u;
    };
    const std::string created = file("spooled.bin");
    {
        FileOutputStream stream(created);
        EXPECT_EQ(stream.write("abc", 3), 3);
    }
    EXPECT_EQ(modeOf(created), 0600u);

    const std::string partial = file("partial.bin");
    TestFiles::write(partial, "abc");
    // Differs from the 0600 given to new files, so a stream that set the mode on opening an
    // existing file would be noticed.
    ASSERT_EQ(::chmod(partial.c_str(), 0640), 0);
    {
        FileOutputStream stream(partial);
        EXPECT_EQ(stream.size(), 3);
    }
    EXPECT_EQ(modeOf(partial), 0640u);
}

TEST_F(FileStreamTest, DownloadObserverOfAnEmptyItemNeverSendsAnEvent)
{
    // With size 0 there is no percentage to reach, so the write succeeds but no event follows,
    // even for the 3 bytes that do arrive.
    Transfer transfer(0);
    DownloadProgressObserver observer(&transfer.item, transfer.sender);
    FileOutputStream stream(file("empty-item.bin"));
    stream.setObserver(&observer);
    EXPECT_EQ(stream.write("abc", 3), 3);
    EXPECT_TRUE(transfer.notifications->transports().empty());
}

// The checksum of a download comes from the bytes as they are written: over a continued file
// it covers the head already there, after a reset only what was written since, and after a
// failed write it is unknown rather than wrong. The content is long enough to be hashed beside
// the writes (and to fill what may wait for the hash), and no two chunks are alike, so bytes
// hashed out of order would show.
TEST_F(FileStreamTest, ChecksumCoversTheWholeContentAsWritten)
{
    const auto md5 = [](const std::string &bytes) {
        return QCryptographicHash::hash(QByteArray::fromStdString(bytes), QCryptographicHash::Md5).toHex().toStdString();
    };
    std::string content(21 * 1024 * 1024, '\0');
    // The pattern repeats after 251 bytes and the chunks below are 65521 long, which leaves a
    // remainder of 10. Each chunk therefore starts 10 values further on than the one before, and
    // swapping two neighbours would change the checksum.
    for (size_t i = 0; i < content.size(); ++i)
        content[i] = char(i % 251);
    struct Case
    {
        const char *name;
        std::string before;   // in the file when the stream opens
        bool resetFirst;      // written again from the start
        std::string expected; // the file's content afterwards
    };
    // The second row leaves the first 5000001 bytes in the file and writes only what follows. The
    // third starts with a file of the same length, so the rewrite covers every old byte; a shorter
    // one would leave a tail of x.
    const std::vector<Case> cases = {
        {"new file", "", false, content},
        {"continued file", content.substr(0, 5000001), false, content},
        {"written again from the start", std::string(content.size(), 'x'), true, content},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = file(std::string(c.name) + ".bin");
        if (!c.before.empty())
            TestFiles::write(path, c.before);
        FileOutputStream stream(path);
        if (c.resetFirst)
            stream.reset();
        // size() is also the write position here: 0 for a new or reset stream, 5000001 for the
        // continued one. A full run takes 336 chunks of 65521 bytes and a last one of 5040.
        const std::string rest = content.substr(size_t(stream.size()));
        // In the uneven chunks a socket gives.
        for (size_t at = 0; at < rest.size(); at += 65521)
            ASSERT_GT(stream.write(rest.data() + at, int64_t(std::min<size_t>(65521, rest.size() - at))), 0);
        // Closed before the file is read back, so the comparison sees all the content; the
        // checksum can still be asked for afterwards.
        stream.close();
        ASSERT_TRUE(TestFiles::read(path) == c.expected);
        EXPECT_EQ(stream.checksum(), md5(c.expected));
    }

    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default this signal ends the process when a write passes the limit. Ignored, it lets the
    // write return an error that the stream can report.
    auto previousHandler = signal(SIGXFSZ, SIG_IGN);
    {
        FileOutputStream stream(file("failed.bin"));
        struct rlimit limit = saved;
        // Only the soft limit is lowered. The hard limit stays, so the process may raise the soft
        // one again without special rights.
        limit.rlim_cur = 4096;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
        LogCapture log;
        EXPECT_EQ(stream.write(content.data(), 10000), -1);
        // The limit applies to the whole process, so it is lifted before anything else has to
        // write a file.
        setrlimit(RLIMIT_FSIZE, &saved);
        EXPECT_EQ(stream.checksum(), std::string());
    }
    signal(SIGXFSZ, previousHandler);
}

TEST_F(FileStreamTest, AShortWriteFailsAndCountsOnlyTheBytesOnDisk)
{
    // A file-size limit makes the kernel take only part of a write, as a full disk does.
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    auto previousHandler = signal(SIGXFSZ, SIG_IGN);
    const std::string path = file("limited.bin");
    // Large enough that the failed write would be visible: 4096 of 100000 is 4 percent and would
    // be posted if the stream reported partial writes.
    Transfer transfer(100000);
    DownloadProgressObserver observer(&transfer.item, transfer.sender);
    // Results are kept in variables and compared once the limit is lifted, since output of a
    // failed check may itself go to a file.
    int64_t firstResult = 0;
    int64_t secondResult = 0;
    int64_t sizeAfter = 0;
    {
        FileOutputStream stream(path);
        stream.setObserver(&observer);
        LogCapture log;
        struct rlimit limit = saved;
        limit.rlim_cur = 4096;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
        const std::string chunk(10000, 'x');
        // Only 4096 of these 10000 bytes fit under the limit. The call returns -1 and not the part
        // that was taken, and the next write of 10 bytes fails as well, with no room left.
        firstResult = stream.write(chunk.data(), int64_t(chunk.size()));
        secondResult = stream.write(chunk.data(), 10);
        sizeAfter = stream.size();
        setrlimit(RLIMIT_FSIZE, &saved);
        EXPECT_TRUE(log.contains(el::Level::Error, "writeBuffer: error writing to stream ["));
    }
    signal(SIGXFSZ, previousHandler);
    EXPECT_EQ(firstResult, -1);
    EXPECT_EQ(secondResult, -1);
    EXPECT_EQ(sizeAfter, int64_t(TestFiles::read(path).size())) << "the size is what reached the file";
    EXPECT_LE(sizeAfter, 4096);
    EXPECT_TRUE(transfer.notifications->transports().empty()) << "failed writes report no progress";
}

TEST_F(FileStreamTest, OutputStreamsThatCannotOpenRefuseWrites)
{
    struct Case
    {
        const char *name;
        std::string path;
        const char *line;
    };
    // Both streams are constructed without an exception and only log an error. They then act as
    // closed: size 0, writes return -1 and close returns 1.
    const std::vector<Case> cases = {
        {"empty path", "", "FileOutputStream error: empty file path"},
        {"missing folder", file("no/such/folder/f.bin"), "FileOutputStream: Cannot open file for output stream "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        FileOutputStream stream(c.path);
        EXPECT_TRUE(log.contains(el::Level::Error, c.line));
        EXPECT_EQ(stream.size(), 0);
        EXPECT_EQ(stream.write("abc", 3), -1);
        EXPECT_TRUE(log.contains(el::Level::Error, "FileOutputStream::write error: file is not opened"));
        EXPECT_EQ(stream.close(), 1);
    }
}

TEST_F(FileStreamTest, InputStreamReadsAndRepositionsWithinTheFile)
{
    const std::string path = file("upload.bin");
    TestFiles::write(path, "0123456789");
    FileInputStream stream(path);
    ASSERT_NE(stream.getStreamHandle(), nullptr);
    EXPECT_EQ(stream.getTotalSize(), 10);
    EXPECT_EQ(stream.getPosition(), 0);

    char buffer[16] = {};
    EXPECT_EQ(stream.setPosition(4), 0);
    // From position 4 only 6 of the 10 bytes are left, so asking for 16 returns 6 and sets the
    // end-of-file mark but not the error mark.
    EXPECT_EQ(stream.read(buffer, 16), 6) << "end of file is not an error";
    EXPECT_EQ(std::string(buffer, 6), "456789");
    EXPECT_NE(stream.eof(), 0);
    EXPECT_EQ(stream.error(), 0);

    EXPECT_EQ(stream.setPosition(10), 0) << "the end itself is a valid position";
    EXPECT_EQ(stream.setPosition(11), -1);
    EXPECT_EQ(stream.getPosition(), 10) << "a refused move leaves the position";
    stream.reset();
    EXPECT_EQ(stream.getPosition(), 0);
    // An input stream answers 0 to both calls, unlike the output stream, whose second close
    // returns 1.
    EXPECT_EQ(stream.close(), 0);
    EXPECT_EQ(stream.close(), 0) << "nothing open any more";

    for (const std::string &bad : {std::string(), file("missing.bin")}) {
        SCOPED_TRACE(bad);
        LogCapture log;
        FileInputStream closed(bad);
        // Compares two booleans: the line about an empty path must appear for the empty path and
        // must be absent for the missing file.
        EXPECT_EQ(log.contains(el::Level::Error, "FileInputStream error: empty file path"), bad.empty());
        EXPECT_EQ(closed.getStreamHandle(), nullptr);
        EXPECT_EQ(closed.getTotalSize(), 0);
        // A read on a stream that never opened returns 0, the same as at end of file, so only the
        // log line tells the two apart.
        EXPECT_EQ(closed.read(buffer, 4), 0);
        EXPECT_TRUE(log.contains(el::Level::Error, "FileInputStream::read error: file is not opened"));
        EXPECT_EQ(closed.getPosition(), 0);
        EXPECT_EQ(closed.setPosition(0), -1);
    }
}

TEST(StringOutputStreamTest, CollectsTextAndForgetsItOnReset)
{
    StringOutputStream stream;
    EXPECT_EQ(stream.write("{\"a\":", 5), 5);
    // Writes are appended, so 5 and 2 characters give one text of 7. The lengths are passed
    // explicitly and do not include the terminating zero.
    EXPECT_EQ(stream.write("1}", 2), 2);
    EXPECT_EQ(stream.getString(), "{\"a\":1}");
    EXPECT_EQ(stream.size(), 7);
    EXPECT_FALSE(stream.isBlob());
    stream.reset();
    EXPECT_EQ(stream.size(), 0);
}

TEST(ProxyTest, TextsAreCutToTheirArraysAndNullTextsZeroThem)
{
    const std::string longHost(60, 'h');
    Proxy proxy(longHost.c_str(), 3128, "user", "secret");
    // The host is cut to 49 characters and still ends with a zero, otherwise building a string
    // from it would read past the text.
    EXPECT_EQ(std::string(proxy.host), std::string(49, 'h'));
    EXPECT_EQ(std::string(proxy.user), "user");
    EXPECT_EQ(proxy.port, 3128);

    proxy.setProxy("p.example", 8080, nullptr, "pw");
    EXPECT_EQ(std::string(proxy.host), "p.example");
    EXPECT_EQ(std::string(proxy.password), "pw");
    const char zeros[100] = {};
    // Compares the whole array, not just its first character, so remains of the earlier \"user\"
    // would fail. The zeros buffer must be at least as long as that array.
    EXPECT_EQ(memcmp(proxy.user, zeros, sizeof proxy.user), 0);

    Proxy copy;
    // Takes over the values from another proxy; host and port are compared as samples.
    copy.setProxy(proxy);
    EXPECT_EQ(std::string(copy.host), "p.example");
    EXPECT_EQ(copy.port, 8080);
}

} // namespace
