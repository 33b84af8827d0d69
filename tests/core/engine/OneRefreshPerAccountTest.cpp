#include "common/event/SyncStatusEvent.h"
#include "support/SyncScenario.h"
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

#include <deque>
#include <memory>
#include <string>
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

    // The lock file the first refresh made in the account's cache folder.
    QString refreshLock() const
    {
        QDirIterator it(QString::fromStdString(m_device->home()), {"refresh.lock"}, QDir::Files | QDir::Hidden,
                        QDirIterator::Subdirectories);
        return it.hasNext() ? it.next() : QString();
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

// A link where the lock file goes (left there by mistake or by someone else) is never followed:
// nothing is made where it leads, and the refresh replaces it by a lock file of its own.
TEST_F(OneRefreshPerAccountTest, LinkInThePlaceOfTheLockIsReplacedAndNothingIsMadeWhereItLeads)
{
    const QString lock = refreshLock();
    ASSERT_FALSE(lock.isEmpty());
    const QString outside = QString::fromStdString(m_device->home()) + "/outside";
    ASSERT_TRUE(QDir().mkpath(outside + "/folder"));
    for (const QString &target : {outside + "/made-through-the-link", outside + "/folder"}) {
        SCOPED_TRACE(target.toStdString());
        ASSERT_TRUE(QFile::remove(lock));
        ASSERT_TRUE(QFile::link(target, lock));
        m_device->write("new.txt", target.toStdString());

        EXPECT_EQ(m_scenario.refresh(*m_device), Status::Success) << log();
        EXPECT_FALSE(QFileInfo(lock).isSymLink());
        EXPECT_TRUE(QFileInfo(lock).isFile());
        EXPECT_FALSE(QFileInfo::exists(outside + "/made-through-the-link"));
        EXPECT_TRUE(QDir(outside + "/folder").isEmpty());
        EXPECT_EQ(QDir(QFileInfo(lock).path()).entryList({"refresh.lock.*"}, QDir::AllEntries | QDir::System),
                  QStringList());
        EXPECT_TRUE(m_scenario.converged());
    }
}

// The configuration is read again once the other refresh ended; when that read fails, the refresh
// ends in an error instead of going on with what it read before the wait.
TEST_F(OneRefreshPerAccountTest, ConfigurationThatCannotBeReadAfterTheWaitEndsTheRefresh)
{
    const QString lock = refreshLock();
    ASSERT_FALSE(lock.isEmpty());
    // The test holds the lock as another refresh would.
    const int held = ::open(QFile::encodeName(lock).constData(), O_RDWR | O_CLOEXEC);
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
