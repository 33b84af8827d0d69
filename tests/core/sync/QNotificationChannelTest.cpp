#include "core/sync/QNotificationChannel.h"

#include "core/sync/ChannelTestSupport.h"

#include "support/LogCapture.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <functional>


TEST_F(ChannelTest, MessagesFromARefreshThreadArriveWholeAndInOrder)
{
    ASSERT_TRUE(m_listener->start());
    Corvane::QNotificationChannel channel(serviceName);

    // Longer than two chunks of the writer, and a message that stops at its first NUL.
    const std::string large = "{\"changes\":\"" + std::string(5000 - 14, 'x') + "\"}";
    const std::vector<std::string> messages = {R"({"n":1})", large, std::string("{\"n\":2}\0hidden", 14), R"({"n":3})"};
    EXPECT_TRUE(runOnRefreshThread([&] {
        for (const std::string &message : messages)
            channel.post(message);
    }));
    EXPECT_TRUE(waitForFrames(messages.size()));
    EXPECT_EQ(m_received.allFrames(), (std::vector<std::string>{R"({"n":1})", large, R"({"n":2})", R"({"n":3})"}));

    // The channel's own thread writes directly rather than waiting for itself.
    channel.post(R"({"n":4})");
    EXPECT_TRUE(waitForFrames(messages.size() + 1));
}

TEST_F(ChannelTest, AFrameThatDoesNotBalanceCostsOnlyItself)
{
    ASSERT_TRUE(m_listener->start());
    Corvane::QNotificationChannel channel(serviceName);
    const std::vector<std::string> messages = {
        R"({"x-body":{"path":"/root/a{b.txt"},"x-category":"HISTORY"})",
        R"({"x-body":{"path":)",
        R"({"x-body":{"status":1},"x-category":"SYNC_PROCESS_STATUS"})",
    };
    EXPECT_TRUE(runOnRefreshThread([&] {
        for (const std::string &message : messages)
            channel.post(message);
    }));
    EXPECT_TRUE(waitForFrames(messages.size()));
    EXPECT_EQ(m_received.allObjects(), (std::vector<std::string>{messages[0], messages[2]}));
}

// With no tray running (the engine run by hand) nothing is wrong: the absence is said once, as
// information, and no message counts as failed.
TEST_F(ChannelTest, WithoutListenerMessagesAreDroppedUntilOneListens)
{
    LogCapture log;
    const std::string path = m_listener->getSocketPath();
    // Surrounding blanks of the name are not part of the socket's name.
    Corvane::QNotificationChannel channel(std::string(" \t") + serviceName + "\n");
    EXPECT_TRUE(log.contains(el::Level::Info, "No tray application listens on " + path + ": "));

    // Many messages with nobody listening: the absence is logged once, not per message, and the
    // producer drops them itself rather than waiting on the channel's thread for each (only a
    // message at the end of a pause goes there, to try a connection).
    std::atomic<int> handedOver{0};
    QObject::connect(&channel, &Corvane::QNotificationChannel::postOnPipe, &channel,
                     [&handedOver](const std::string &) { ++handedOver; }, Qt::DirectConnection);
    EXPECT_TRUE(runOnRefreshThread([&] {
        for (int i = 0; i < 50; ++i)
            channel.post(R"({"n":1})");
    }));
    EXPECT_LT(handedOver.load(), 5);
    const std::vector<std::string> lines = log.messages();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string &line) { return line.find("No tray application") != std::string::npos; }),
              1);
    EXPECT_EQ(log.messages(el::Level::Error), std::vector<std::string>{});

    // Once a listener is there, a later message connects again (after a short pause).
    ASSERT_TRUE(m_listener->start());
    EXPECT_TRUE(waitFor([&] {
        EXPECT_TRUE(runOnRefreshThread([&] { channel.post(R"({"n":2})"); }));
        return m_received.frameCount() >= 1;
    }));
    EXPECT_EQ(m_received.allFrames().front(), R"({"n":2})");
}

// A connection that fails otherwise than for want of a listener is an error, said also after the
// absence of a listener was said; once a listener may come again, its absence is said again.
TEST_F(ChannelTest, AFailureIsSaidAfterTheAbsenceOfAListenerAndTheOtherWayRound)
{
    LogCapture log;
    const std::string path = m_listener->getSocketPath();
    Corvane::QNotificationChannel channel(serviceName);
    const auto absences = [&] {
        const std::vector<std::string> lines = log.messages(el::Level::Info);
        return std::count_if(lines.begin(), lines.end(), [&](const std::string &line) {
            return line.find("No tray application listens on " + path) != std::string::npos;
        });
    };
    const auto postUntil = [&](const std::function<bool()> &condition) {
        return waitFor([&] {
            EXPECT_TRUE(runOnRefreshThread([&] { channel.post(R"({"n":1})"); }));
            return condition();
        });
    };
    EXPECT_EQ(absences(), 1);

    // The socket's folder turns into a file: the socket cannot even be looked for.
    const QString folder = QFileInfo(QString::fromStdString(path)).path();
    ASSERT_TRUE(QDir(folder).removeRecursively());
    ASSERT_TRUE(TestFiles::writeFile(folder, "not a folder"));
    EXPECT_TRUE(postUntil([&] { return log.contains(el::Level::Error, "Error while opening pipe " + path); }));

    ASSERT_TRUE(QFile::remove(folder));
    ASSERT_TRUE(QDir().mkdir(folder));
    EXPECT_TRUE(postUntil([&] { return absences() == 2; }));
}
