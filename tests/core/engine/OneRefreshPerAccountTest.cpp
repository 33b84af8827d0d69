#include "common/event/SyncStatusEvent.h"
#include "support/SyncScenario.h"
#include "support/TestFiles.h"
#include "support/WaitFor.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>

#include <sys/file.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// Refreshes of one account started side by side through the real engine process, by hand or by
// a tray that was restarted while its engine ran on: the one that comes second waits for the
// first to end, a cancel ends both, and a first engine that is killed lets the second go on.

namespace {

using Status = Corvane::SyncStatusEvent;

const int deadlineMs = 60000;
const char *const waitingLine = "Another refresh of this account runs: waiting for it to end";
const char *const scanStart = "=============== Start FileSystem sync";
const char *const refreshEnd = "Refresh ended with status ";

// Stands in for the tray: the refresh statuses the engines report on their progress socket.
class TrayStandIn
{
public:
    bool listen(const QString &socketFolder)
    {
        QDir().mkpath(socketFolder);
        QFile::setPermissions(socketFolder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        m_server.setSocketOptions(QLocalServer::UserAccessOption);
        QObject::connect(&m_server, &QLocalServer::newConnection, [this] {
            while (QLocalSocket *socket = m_server.nextPendingConnection()) {
                m_connections.emplace_back(socket);
                m_buffers.emplace_back();
                QByteArray *buffer = &m_buffers.back();
                QObject::connect(socket, &QLocalSocket::readyRead, [buffer, socket] { *buffer += socket->readAll(); });
            }
        });
        return m_server.listen(socketFolder + "/TestAppSync");
    }
    std::vector<int> statuses() const
    {
        std::vector<int> result;
        for (const QByteArray &buffer : m_buffers) {
            for (const QByteArray &frame : buffer.split('\0')) {
                const QJsonObject message = QJsonDocument::fromJson(frame).object();
                if (message.value("x-category").toString() == "SYNC_PROCESS_STATUS")
                    result.push_back(message.value("x-body").toObject().value("status").toInt(-1));
            }
        }
        return result;
    }

private:
    QLocalServer m_server;
    std::vector<std::unique_ptr<QLocalSocket>> m_connections;
    std::deque<QByteArray> m_buffers;
};

class OneRefreshPerAccountTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_device = m_scenario.addDevice("A");
        ASSERT_TRUE(m_device);
        // The first sync is done: what follows are ordinary refreshes.
        ASSERT_TRUE(isSuccess(m_scenario.refresh(*m_device)));
        m_logStart = m_device->log().size();
    }

    void TearDown() override
    {
        // A held answer goes on at once, so nothing waits for it at the end.
        m_scenario.server().faults().interrupt();
    }

    void start(QProcess &engine, const QStringList &args = {"--refresh"})
    {
        engine.setProcessEnvironment(m_scenario.environment(*m_device));
        engine.setProcessChannelMode(QProcess::MergedChannels);
        engine.start(SyncScenario::enginePath(), args);
        ASSERT_TRUE(engine.waitForStarted(deadlineMs)) << engine.errorString().toStdString();
    }

    bool finished(QProcess &engine)
    {
        return waitFor([&] { return engine.state() == QProcess::NotRunning; }, deadlineMs);
    }

    // The next answer to a matching request is held back until the test lets it go.
    void hold(const std::string &path, const std::string &action)
    {
        m_scenario.server().faults().resume();
        m_scenario.server().faults().stallNext({{path, action}, 1, deadlineMs / 1000.0});
    }
    bool held() { return m_scenario.server().faults().stalledRequests() > 0; }
    void letGo() { m_scenario.server().faults().interrupt(); }

    // The log both engines of this test wrote (they share the device's log file).
    std::string log() const { return m_device->log().substr(m_logStart); }
    std::vector<size_t> positionsOf(const std::string &text) const
    {
        std::vector<size_t> positions;
        const std::string all = log();
        for (size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1))
            positions.push_back(at);
        return positions;
    }

    // The second engine has come as far as it goes while the first runs: it waits, or (were
    // nothing to stop it) it has refreshed alongside.
    bool secondWaitsOrEnded(QProcess &second)
    {
        return waitFor([&] { return !positionsOf(waitingLine).empty() || second.state() == QProcess::NotRunning; },
                       deadlineMs);
    }

    // Starts the first engine, waits until it is held at the server, then starts the second and
    // waits until it has come as far as it goes while the first runs.
    void startTwoWithTheFirstHeld(QProcess &first, QProcess &second, const std::string &path,
                                  const std::string &action)
    {
        hold(path, action);
        start(first);
        ASSERT_TRUE(waitFor([&] { return held(); }, deadlineMs)) << log();
        start(second);
        ASSERT_TRUE(secondWaitsOrEnded(second)) << log();
    }

    size_t uploadsOfData()
    {
        size_t count = 0;
        for (const auto &entry : m_scenario.server().requestLog().entries())
            if (entry.path.rfind("/sapi/upload/", 0) == 0 && entry.action == "save")
                ++count;
        return count;
    }

    // The account's cache folder, where the stores are.
    QString cacheFolder() const
    {
        QDirIterator it(QString::fromStdString(m_device->configFolder()), {"*.db"}, QDir::Files | QDir::Hidden,
                        QDirIterator::Subdirectories);
        return it.hasNext() ? QFileInfo(it.next()).path() : QString();
    }

    // Whether each refresh in the log ended before the next one scanned.
    bool refreshesOneAfterTheOther() const
    {
        std::string order;
        const std::string all = log();
        for (size_t at = 0;;) {
            const size_t scan = all.find(scanStart, at);
            const size_t end = all.find(refreshEnd, at);
            if (scan == std::string::npos && end == std::string::npos)
                break;
            order += scan < end ? 'S' : 'E';
            at = std::min(scan, end) + 1;
        }
        for (size_t i = 0; i < order.size(); ++i)
            if (order[i] != (i % 2 == 0 ? 'S' : 'E'))
                return false;
        return true;
    }

    SyncScenario m_scenario;
    SyncScenario::Device *m_device = nullptr;
    size_t m_logStart = 0;
};

TEST_F(OneRefreshPerAccountTest, SecondRefreshWaitsForTheFirstAndTheFileGoesUpOnce)
{
    m_device->write("big.bin", std::string(3 * 1024 * 1024, 'x'));
    QProcess first;
    QProcess second;
    ASSERT_NO_FATAL_FAILURE(startTwoWithTheFirstHeld(first, second, "/sapi/upload/*", "save"));
    letGo();
    ASSERT_TRUE(finished(first));
    ASSERT_TRUE(finished(second));

    EXPECT_EQ(first.exitCode(), Status::Success) << first.readAll().toStdString();
    EXPECT_EQ(second.exitCode(), Status::Success) << second.readAll().toStdString();
    EXPECT_EQ(uploadsOfData(), 1u);
    EXPECT_EQ(m_scenario.serverPaths(), std::vector<std::string>{"/big.bin"});
    EXPECT_TRUE(m_scenario.converged());
    // The second scanned only once the first had ended.
    const std::vector<size_t> scans = positionsOf(scanStart);
    const std::vector<size_t> ends = positionsOf(refreshEnd);
    ASSERT_EQ(scans.size(), 2u) << log();
    ASSERT_EQ(ends.size(), 2u) << log();
    EXPECT_LT(ends[0], scans[1]) << log();
}

TEST_F(OneRefreshPerAccountTest, CancelEndsTheRunningRefreshAndTheOneWaiting)
{
    TrayStandIn tray;
    ASSERT_TRUE(tray.listen(QString::fromStdString(m_device->home()) + "/run/Corvane Labs-TestApp"));
    m_device->write("big.bin", std::string(3 * 1024 * 1024, 'x'));
    QProcess first;
    QProcess second;
    ASSERT_NO_FATAL_FAILURE(startTwoWithTheFirstHeld(first, second, "/sapi/upload/*", "save"));

    QProcess cancel;
    start(cancel, {"--cancel"});
    ASSERT_TRUE(finished(cancel));
    EXPECT_EQ(cancel.exitCode(), Status::Success);
    // The waiting one has nothing to wind down; the tray that started it hears its end as that
    // of a cancelled refresh (the first, still held, has reported no end yet).
    ASSERT_TRUE(finished(second)) << log();
    EXPECT_TRUE(waitFor([&] { return !tray.statuses().empty() && tray.statuses().back() == Status::Cancelled; }))
        << log();
    letGo();
    ASSERT_TRUE(finished(first));

    EXPECT_EQ(first.exitCode(), Status::Cancelled) << first.readAll().toStdString();
    EXPECT_EQ(second.exitCode(), Status::Cancelled) << second.readAll().toStdString();
    EXPECT_EQ(positionsOf(scanStart).size(), 1u) << log();

    // Nothing was lost or sent twice: the next refresh finishes the upload.
    EXPECT_TRUE(isSuccess(m_scenario.refresh(*m_device)));
    EXPECT_EQ(m_scenario.serverPaths(), std::vector<std::string>{"/big.bin"});
    EXPECT_TRUE(m_scenario.converged());
}

TEST_F(OneRefreshPerAccountTest, KilledFirstEngineLetsTheWaitingOneRefresh)
{
    m_device->write("new.txt", "written while the first was stuck");
    // The first stops at its first request, before it has done anything.
    QProcess first;
    QProcess second;
    ASSERT_NO_FATAL_FAILURE(startTwoWithTheFirstHeld(first, second, "/sapi/*", ""));
    ASSERT_EQ(positionsOf(waitingLine).size(), 1u) << log();

    first.kill();
    ASSERT_TRUE(finished(first));
    ASSERT_TRUE(finished(second));
    EXPECT_EQ(second.exitCode(), Status::Success) << second.readAll().toStdString();
    EXPECT_EQ(m_scenario.serverPaths(), std::vector<std::string>{"/new.txt"});
    EXPECT_TRUE(m_scenario.converged());
}

// Whatever is done in the account's cache folder while a refresh runs, a second refresh started
// then waits for it: neither a lock file of the former kind removed or swapped for a link or
// another file, nor the folder itself removed or swapped. Nothing is made where a link leads.
TEST_F(OneRefreshPerAccountTest, NothingDoneToTheLockWhileHeldLetsASecondRefreshRunBeside)
{
    const QString cache = cacheFolder();
    ASSERT_FALSE(cache.isEmpty());
    const QString outside = QString::fromStdString(m_device->home()) + "/outside";
    const QString missing = outside + "/made-through-the-link";
    ASSERT_TRUE(QDir().mkpath(outside + "/folder"));
    const QByteArray formerLock = QFile::encodeName(cache + "/refresh.lock");
    const auto replaceBy = [&](const QString &target) {
        ::unlink(formerLock.constData());
        return ::symlink(QFile::encodeName(target).constData(), formerLock.constData()) == 0;
    };
    struct Case
    {
        const char *name;
        std::function<bool()> act;
    };
    const Case cases[] = {
        {"the lock file of the former kind removed", [&] { return ::unlink(formerLock.constData()) == 0; }},
        {"it replaced by a link to nothing", [&] { return replaceBy(missing); }},
        {"it replaced by a link to a folder", [&] { return replaceBy(outside + "/folder"); }},
        {"it moved aside and another file made in its place",
         [&] {
             return QFile::rename(cache + "/refresh.lock", cache + "/refresh.lock.aside")
                    && TestFiles::writeFile(cache + "/refresh.lock", "");
         }},
        {"the cache folder removed", [&] { return ::rmdir(QFile::encodeName(cache).constData()) != 0; }},
        {"a link or an empty folder moved in its place",
         [&] {
             const QByteArray link = QFile::encodeName(outside + "/link");
             const QByteArray empty = QFile::encodeName(outside + "/empty");
             const bool refused = ::symlink(QFile::encodeName(outside + "/folder").constData(), link.constData()) == 0
                                  && ::rename(link.constData(), QFile::encodeName(cache).constData()) != 0
                                  && ::mkdir(empty.constData(), 0700) == 0
                                  && ::rename(empty.constData(), QFile::encodeName(cache).constData()) != 0;
             ::unlink(link.constData());
             ::rmdir(empty.constData());
             return refused;
         }},
    };
    int round = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        m_logStart = m_device->log().size();
        // Made by an earlier version, held by none now.
        ::unlink(formerLock.constData());
        ::unlink(QFile::encodeName(cache + "/refresh.lock.aside").constData());
        ASSERT_TRUE(TestFiles::writeFile(cache + "/refresh.lock", ""));
        const std::string name = "new-" + std::to_string(++round) + ".txt";
        m_device->write(name, c.name);
        const size_t uploadsBefore = uploadsOfData();

        QProcess first;
        QProcess second;
        hold("/sapi/upload/*", "save");
        ASSERT_NO_FATAL_FAILURE(start(first));
        ASSERT_TRUE(waitFor([&] { return held(); }, deadlineMs)) << log();
        ASSERT_TRUE(c.act());
        ASSERT_NO_FATAL_FAILURE(start(second));
        ASSERT_TRUE(secondWaitsOrEnded(second)) << log();
        EXPECT_EQ(positionsOf(scanStart).size(), 1u) << log();
        letGo();
        ASSERT_TRUE(finished(first));
        ASSERT_TRUE(finished(second));

        EXPECT_EQ(first.exitCode(), Status::Success) << log();
        EXPECT_EQ(second.exitCode(), Status::Success) << log();
        EXPECT_EQ(positionsOf(waitingLine).size(), 1u) << log();
        EXPECT_TRUE(refreshesOneAfterTheOther()) << log();
        EXPECT_EQ(uploadsOfData() - uploadsBefore, 1u);
        EXPECT_FALSE(QFileInfo::exists(missing));
        EXPECT_TRUE(QDir(outside + "/folder").isEmpty());
        EXPECT_TRUE(m_scenario.converged());
    }
}

// Many refreshes of one account started at once, in two waves, while the cache folder is
// tampered with all along: they run one after the other, and a new file goes up once.
TEST_F(OneRefreshPerAccountTest, ManyRefreshesStartedTogetherRunOneAfterTheOtherWhateverIsSwappedIn)
{
    const QString cache = cacheFolder();
    ASSERT_FALSE(cache.isEmpty());
    const QString outside = QString::fromStdString(m_device->home()) + "/outside";
    ASSERT_TRUE(QDir().mkpath(outside + "/folder"));
    const QByteArray formerLock = QFile::encodeName(cache + "/refresh.lock");
    const QByteArray aside = QFile::encodeName(cache + "/refresh.lock.aside");
    const QByteArray cachePath = QFile::encodeName(cache);
    const QByteArray link = QFile::encodeName(outside + "/link");
    const QByteArray missing = QFile::encodeName(outside + "/made-through-the-link");
    const QByteArray folder = QFile::encodeName(outside + "/folder");
    const int rounds = 4;
    const int perWave = 3;

    for (int round = 1; round <= rounds; ++round) {
        SCOPED_TRACE(round);
        m_logStart = m_device->log().size();
        const std::string name = "round-" + std::to_string(round) + ".txt";
        m_device->write(name, name);
        const size_t uploadsBefore = uploadsOfData();
        ::unlink(formerLock.constData());
        ASSERT_TRUE(TestFiles::writeFile(cache + "/refresh.lock", ""));

        std::atomic<bool> stop{false};
        std::thread swapper([&] {
            while (!stop) {
                ::rename(formerLock.constData(), aside.constData());
                ::unlink(aside.constData());
                ::symlink(missing.constData(), formerLock.constData());
                ::unlink(formerLock.constData());
                ::symlink(folder.constData(), formerLock.constData());
                ::unlink(formerLock.constData());
                ::close(::open(formerLock.constData(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
                ::rmdir(cachePath.constData());
                ::symlink(folder.constData(), link.constData());
                ::rename(link.constData(), cachePath.constData());
                ::unlink(link.constData());
                std::this_thread::yield();
            }
        });
        std::vector<std::unique_ptr<QProcess>> engines;
        for (int i = 0; i < perWave; ++i) {
            engines.push_back(std::make_unique<QProcess>());
            start(*engines.back());
        }
        // The second wave comes once one of the first refreshes runs.
        EXPECT_TRUE(waitFor([&] { return !positionsOf(scanStart).empty(); }, deadlineMs)) << log();
        for (int i = 0; i < perWave; ++i) {
            engines.push_back(std::make_unique<QProcess>());
            start(*engines.back());
        }
        for (const auto &engine : engines)
            EXPECT_TRUE(finished(*engine));
        stop = true;
        swapper.join();

        for (const auto &engine : engines)
            EXPECT_EQ(engine->exitCode(), Status::Success) << log();
        EXPECT_TRUE(refreshesOneAfterTheOther()) << log();
        EXPECT_EQ(uploadsOfData() - uploadsBefore, 1u) << log();
        EXPECT_FALSE(QFileInfo::exists(QFile::decodeName(missing)));
        EXPECT_TRUE(QDir(outside + "/folder").isEmpty());
        ASSERT_TRUE(m_scenario.converged());
        if (HasFailure())
            break;
    }
}

// The lock is never taken through a link in the cache folder's place: such a refresh ends in an
// error, and makes nothing where the link leads; once the folder is back, refreshes go on.
TEST_F(OneRefreshPerAccountTest, CacheFolderThatIsALinkIsNeverLockedThroughIt)
{
    const QString cache = cacheFolder();
    ASSERT_FALSE(cache.isEmpty());
    const QString outside = QString::fromStdString(m_device->home()) + "/outside";
    ASSERT_TRUE(QDir().mkpath(outside + "/empty"));
    const QString moved = outside + "/moved-cache";
    for (const QString &target : {outside + "/empty", outside + "/nothing"}) {
        SCOPED_TRACE(target.toStdString());
        ASSERT_TRUE(QFile::rename(cache, moved));
        ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(cache).constData()), 0);
        m_device->write("new.txt", target.toStdString());

        EXPECT_EQ(m_scenario.refresh(*m_device), Status::GenericError) << log();
        EXPECT_TRUE(QFileInfo(cache).isSymLink());
        EXPECT_TRUE(QDir(outside + "/empty").isEmpty());
        EXPECT_FALSE(QFileInfo::exists(outside + "/nothing"));

        ASSERT_TRUE(QFile::remove(cache));
        ASSERT_TRUE(QFile::rename(moved, cache));
        EXPECT_TRUE(isSuccess(m_scenario.refresh(*m_device))) << log();
        EXPECT_TRUE(m_scenario.converged());
    }
}

// The configuration is read again once the other refresh ended; when that read fails, the refresh
// ends in an error instead of going on with what it read before the wait.
TEST_F(OneRefreshPerAccountTest, ConfigurationThatCannotBeReadAfterTheWaitEndsTheRefresh)
{
    const QString cache = cacheFolder();
    ASSERT_FALSE(cache.isEmpty());
    // The test holds the lock as another refresh would.
    const int held = ::open(QFile::encodeName(cache).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    m_device->write("new.txt", "not sent");
    QProcess engine;
    ASSERT_NO_FATAL_FAILURE(start(engine));
    ASSERT_TRUE(waitFor([&] { return !positionsOf(waitingLine).empty(); }, deadlineMs)) << log();

    // Gone, as a reset of the application leaves it.
    int removed = 0;
    QDirIterator settings(QString::fromStdString(m_device->configFolder()), {"config.ini"}, QDir::Files,
                          QDirIterator::Subdirectories);
    while (settings.hasNext())
        removed += QFile::remove(settings.next()) ? 1 : 0;
    ASSERT_GT(removed, 0);
    ::close(held);
    ASSERT_TRUE(finished(engine));
    EXPECT_EQ(engine.exitCode(), Status::GenericError) << log();
    EXPECT_TRUE(positionsOf(scanStart).empty()) << log();
    EXPECT_EQ(m_scenario.serverPaths(), std::vector<std::string>{});
}

} // namespace
