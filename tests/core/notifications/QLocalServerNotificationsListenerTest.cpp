#include "core/notifications/QLocalServerNotificationsListener.h"

#include "core/notifications/DataHandlerThread.h"

#include "app/common/LocalSocketFolderLinux.h"

#include "support/LogCapture.h"
#include "support/TestFiles.h"
#include "support/WaitFor.h"

#include <gtest/gtest.h>

#include <QFile>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace std::string_literals;

namespace {

// What the listener handed over, in order, from whichever reading thread.
struct Received
{
    std::mutex mutex;
    std::vector<std::string> messages;
    std::atomic<int> inside{0};
    std::atomic<int> mostInside{0};
    std::string replyPrefix;

    std::vector<std::string> all()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return messages;
    }
    size_t count()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return messages.size();
    }
};

class RecordingHandler : public MessageHandler
{
public:
    explicit RecordingHandler(Received &received)
        : m_received(received)
    {
    }

    std::string processData(const char *data) override
    {
        const int now = ++m_received.inside;
        int most = m_received.mostInside;
        while (now > most && !m_received.mostInside.compare_exchange_weak(most, now)) {
        }
        {
            std::lock_guard<std::mutex> lock(m_received.mutex);
            m_received.messages.emplace_back(data);
        }
        // Gives a second reading thread the chance to enter at the same time.
        std::this_thread::yield();
        --m_received.inside;
        return m_received.replyPrefix.empty() ? std::string() : m_received.replyPrefix + data;
    }

private:
    Received &m_received;
};

// A plain client socket, so the test decides exactly which bytes go out in which write.
class RawClient
{
public:
    explicit RawClient(const std::string &path)
    {
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
        m_connected = ::connect(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0;
    }
    ~RawClient() { close(); }

    bool connected() const { return m_connected; }

    bool write(const std::string &bytes)
    {
        size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t result = ::write(m_fd, bytes.data() + done, bytes.size() - done);
            if (result <= 0)
                return false;
            done += size_t(result);
        }
        return true;
    }

    // Everything that arrives until the peer closes or the wanted size is there.
    std::string read(size_t wanted, int timeoutMs = 10000)
    {
        std::string bytes;
        pollfd descriptor{m_fd, POLLIN, 0};
        while (bytes.size() < wanted && ::poll(&descriptor, 1, timeoutMs) > 0) {
            char buffer[4096];
            const ssize_t result = ::read(m_fd, buffer, sizeof(buffer));
            if (result <= 0)
                break;
            bytes.append(buffer, size_t(result));
        }
        return bytes;
    }

    // True when the peer closed the connection within the time.
    bool closedByPeer(int timeoutMs = 10000)
    {
        pollfd descriptor{m_fd, POLLIN, 0};
        char byte;
        return ::poll(&descriptor, 1, timeoutMs) > 0 && ::read(m_fd, &byte, 1) == 0;
    }

    void close()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd = -1;
    bool m_connected = false;
};

class ListenerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        LocalSocketFolderLinux::setFolder(LocalSocketFolderLinux::choosePrivateFolder(
            "Org-App", std::string(std::getenv("HOME")) + "/.config/Org/App/"));
        m_listener = std::make_unique<QLocalServerNotificationsListener>(
            "TestAppSync", std::make_unique<RecordingHandler>(m_received));
        m_path = m_listener->getSocketPath();
        ASSERT_FALSE(m_path.empty());
    }

    bool waitForMessages(size_t count) { return waitFor([&] { return m_received.count() >= count; }); }

    Received m_received;
    std::unique_ptr<QLocalServerNotificationsListener> m_listener;
    std::string m_path;
};

std::string frames(const std::vector<std::string> &messages)
{
    std::string bytes;
    for (const std::string &message : messages)
        bytes += message + '\0';
    return bytes;
}

} // namespace

TEST_F(ListenerTest, MessagesAreCutAtNulBytesWhateverTheReadsAre)
{
    ASSERT_TRUE(m_listener->start());
    RawClient client(m_path);
    ASSERT_TRUE(client.connected());

    // Two messages and an empty one in one write, then a message split over two writes: the
    // first part is known to be read once the message before it has arrived.
    ASSERT_TRUE(client.write("first\0\0second\0thi"s));
    ASSERT_TRUE(waitForMessages(2));
    EXPECT_EQ(m_received.all(), (std::vector<std::string>{"first", "second"}));
    ASSERT_TRUE(client.write("rd\0"s));
    ASSERT_TRUE(waitForMessages(3));

    // A last message without its NUL is not a message.
    ASSERT_TRUE(client.write("unfinished"));
    client.close();
    RawClient next(m_path);
    ASSERT_TRUE(next.write(frames({"after"})));
    ASSERT_TRUE(waitForMessages(4));
    next.close();
    EXPECT_EQ(m_received.all(), (std::vector<std::string>{"first", "second", "third", "after"}));
}

TEST_F(ListenerTest, ManyMessagesInFewReadsArriveWholeAndInOrder)
{
    ASSERT_TRUE(m_listener->start());
    std::vector<std::string> sent;
    for (int i = 0; i < 20000; ++i)
        sent.push_back("{\"n\":" + std::to_string(i) + "}");
    std::thread writer([&] {
        RawClient client(m_path);
        EXPECT_TRUE(client.write(frames(sent)));
    });
    EXPECT_TRUE(waitForMessages(sent.size()));
    writer.join();
    EXPECT_EQ(m_received.all(), sent);
}

TEST_F(ListenerTest, ConnectionsAtOnceReachTheHandlerOneMessageAtATime)
{
    ASSERT_TRUE(m_listener->start());
    const int perConnection = 3000;
    std::vector<std::thread> writers;
    for (int connection = 0; connection < 2; ++connection) {
        writers.emplace_back([&, connection] {
            RawClient client(m_path);
            for (int i = 0; i < perConnection; ++i)
                EXPECT_TRUE(client.write(frames({std::to_string(connection) + ":" + std::to_string(i)})));
        });
    }
    EXPECT_TRUE(waitForMessages(2 * perConnection));
    for (std::thread &writer : writers)
        writer.join();
    EXPECT_EQ(m_received.mostInside.load(), 1);

    // Each connection's messages keep their order.
    std::vector<int> next(2, 0);
    for (const std::string &message : m_received.all()) {
        const int connection = message[0] - '0';
        ASSERT_EQ(message, std::to_string(connection) + ":" + std::to_string(next[connection]));
        ++next[connection];
    }
}

TEST_F(ListenerTest, AReplyGoesBackOnTheSameConnectionWithoutTerminator)
{
    m_received.replyPrefix = "re:";
    ASSERT_TRUE(m_listener->start());
    std::string reply;
    std::thread client([&] {
        RawClient connection(m_path);
        EXPECT_TRUE(connection.write(frames({"ping"})));
        reply = connection.read(7);
    });
    EXPECT_TRUE(waitFor([&] { return m_received.count() == 1; }));
    client.join();
    EXPECT_EQ(reply, "re:ping");
}

TEST_F(ListenerTest, AStartOverAnyFileFailsAndStopClearsThePathForTheNextStart)
{
    TestFiles::write(m_path, "left behind");
    {
        LogCapture log;
        EXPECT_FALSE(m_listener->start());
        EXPECT_TRUE(log.contains(el::Level::Error, "Could not start server " + m_path + " : "));
    }
    // Cleared even though it never listened.
    m_listener->stop();
    EXPECT_FALSE(TestFiles::exists(m_path));

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(m_listener->start());
        struct stat status;
        ASSERT_EQ(::lstat(m_path.c_str(), &status), 0);
        EXPECT_TRUE(S_ISSOCK(status.st_mode));
        EXPECT_EQ(status.st_mode & 077, 0u) << "only the user may connect";
        RawClient client(m_path);
        EXPECT_TRUE(client.write(frames({"round"})));
        EXPECT_TRUE(waitForMessages(size_t(round) + 1));
        m_listener->stop();
        EXPECT_FALSE(TestFiles::exists(m_path));
    }
}

TEST_F(ListenerTest, AListenerGoneWithConnectionsOpenEndsTheirReadingThreads)
{
    ASSERT_TRUE(m_listener->start());
    RawClient client(m_path);
    ASSERT_TRUE(client.write(frames({"hello"})));
    ASSERT_TRUE(waitForMessages(1));

    // Stopping keeps the open connection working.
    m_listener->stop();
    ASSERT_TRUE(client.write(frames({"still"})));
    ASSERT_TRUE(waitForMessages(2));

    m_listener.reset();
    EXPECT_TRUE(client.closedByPeer());
}

// A peer that connects, writes and goes before the listener took its connection, and the listener
// then stopped before its event loop ran: the messages are still read.
TEST_F(ListenerTest, AConnectionNotYetTakenWhenTheListenerStopsIsStillRead)
{
    ASSERT_TRUE(m_listener->start());
    for (const char *message : {"first", "second"}) {
        RawClient client(m_path);
        ASSERT_TRUE(client.connected());
        ASSERT_TRUE(client.write(frames({message})));
    }
    m_listener->stop();
    EXPECT_TRUE(waitForMessages(2));
    EXPECT_EQ(m_received.count(), 2u);
}

namespace {

// A socket file bound at the path, listening or not: not listening is what a process that crashed
// while listening leaves behind.
int bindSocket(const std::string &path, bool listening)
{
    const int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    if (::bind(descriptor, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0
        || (listening && ::listen(descriptor, 4) != 0)) {
        ::close(descriptor);
        return -1;
    }
    if (listening)
        return descriptor;
    ::close(descriptor);
    return -2;
}

} // namespace

TEST_F(ListenerTest, AStaleSocketIsReplacedAndALiveListenerKept)
{
    struct Case
    {
        const char *name;
        bool listening;
        bool starts;
    };
    for (const Case &c : {Case{"socket left by a crashed listener", false, true},
                          Case{"socket of a live listener", true, false}}) {
        SCOPED_TRACE(c.name);
        const int other = bindSocket(m_path, c.listening);
        ASSERT_NE(other, -1) << std::strerror(errno);
        LogCapture log;
        EXPECT_EQ(m_listener->start(), c.starts);
        if (c.starts) {
            RawClient client(m_path);
            ASSERT_TRUE(client.write(frames({"heard"})));
            EXPECT_TRUE(waitForMessages(1));
            EXPECT_EQ(m_received.all(), std::vector<std::string>{"heard"});
        } else {
            EXPECT_TRUE(log.contains(el::Level::Error, "Could not start server " + m_path + " : the path is in use"));
            // The live listener still owns its path and is still reached there.
            RawClient client(m_path);
            EXPECT_TRUE(client.connected());
            ::close(other);
        }
        m_listener->stop();
        EXPECT_FALSE(TestFiles::exists(m_path));
    }
}

// A peer can neither make the listener hold a message without end nor open threads without end.
TEST_F(ListenerTest, AMessageOverTheLimitAndConnectionsOverTheCapAreClosed)
{
    ::signal(SIGPIPE, SIG_IGN);
    ASSERT_TRUE(m_listener->start());
    const size_t limit = size_t(DataHandlerThread::kMaxMessageSize);
    {
        // The largest message passes, in many writes; one byte more ends the connection. The
        // writes run beside the event loop that accepts the connection.
        LogCapture log;
        std::atomic<bool> closed{false};
        std::atomic<bool> done{false};
        std::thread writer([&] {
            RawClient client(m_path);
            const std::string largest(limit, 'x');
            for (size_t sent = 0; sent < limit; sent += 4096)
                EXPECT_TRUE(client.write(largest.substr(sent, 4096)));
            EXPECT_TRUE(client.write(std::string(1, '\0')));
            client.write(std::string(limit + 1, 'y'));
            closed = client.closedByPeer();
            done = true;
        });
        EXPECT_TRUE(waitFor([&] { return done.load(); }));
        writer.join();
        EXPECT_TRUE(closed);
        ASSERT_EQ(m_received.count(), 1u);
        EXPECT_EQ(m_received.all().front().size(), limit);
        EXPECT_TRUE(log.contains(el::Level::Error, "bytes on a local connection: connection closed"));
    }

    // Connections up to the cap are served; one more is closed at once.
    std::vector<std::unique_ptr<RawClient>> open;
    for (int i = 0; i < QLocalServerNotificationsListener::kMaxConnections; ++i) {
        open.push_back(std::make_unique<RawClient>(m_path));
        ASSERT_TRUE(open.back()->write(frames({"open " + std::to_string(i)})));
        ASSERT_TRUE(waitForMessages(size_t(i) + 2));
    }
    {
        LogCapture log;
        RawClient extra(m_path);
        extra.write(frames({"extra"}));
        EXPECT_TRUE(waitFor([&] { return extra.closedByPeer(0); }));
        EXPECT_TRUE(log.contains(el::Level::Error, "Too many connections on " + m_path));
    }
    // A connection that ends makes room for the next.
    open.front()->close();
    EXPECT_TRUE(waitFor([&] {
        RawClient next(m_path);
        next.write(frames({"next"}));
        return waitFor([&] { return m_received.all().back() == "next"; }, 500);
    }));
    const std::vector<std::string> received = m_received.all();
    EXPECT_EQ(std::count(received.begin(), received.end(), "extra"), 0);
}
