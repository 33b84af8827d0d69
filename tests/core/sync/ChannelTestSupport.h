#pragma once

#include "app/common/LocalSocketFolderLinux.h"
#include "core/notifications/JsonMessageHandler.h"
#include "core/notifications/QLocalServerNotificationsListener.h"

#include "support/WaitFor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <thread>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// The tray's end of the progress socket, as far as these tests need it: a real listener that
// keeps every frame, and the JSON objects found in each frame on its own.
struct ReceivedFrames
{
    std::mutex mutex;
    std::vector<std::string> frames;
    std::vector<std::string> objects;

    size_t frameCount()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return frames.size();
    }
    std::vector<std::string> allFrames()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return frames;
    }
    std::vector<std::string> allObjects()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return objects;
    }
};

class FrameRecorder : public MessageHandler
{
public:
    explicit FrameRecorder(ReceivedFrames &received)
        : m_received(received)
    {
    }

    std::string processData(const char *data) override
    {
        std::lock_guard<std::mutex> lock(m_received.mutex);
        m_received.frames.emplace_back(data);
        if (m_json.parse(QByteArray(data)))
            for (const QString &object : m_json.getJsonMessagesList())
                m_received.objects.push_back(object.toStdString());
        return {};
    }

private:
    ReceivedFrames &m_received;
    JsonMessageHandler m_json;
};

// Runs the producer on a thread of its own, like the engine's refresh thread, while this thread
// serves the channel; returns once the producer is done, false when that took too long.
inline bool runOnRefreshThread(const std::function<void()> &producer)
{
    std::atomic<bool> done{false};
    std::thread refresh([&] {
        producer();
        done = true;
    });
    const bool inTime = waitFor([&] { return done.load(); }, 30000);
    // The producer may still wait for this thread to write; joining before it is done would hang.
    while (!done)
        waitFor([&] { return done.load(); });
    refresh.join();
    return inTime;
}

class ChannelTest : public ::testing::Test
{
protected:
    static constexpr const char *serviceName = "TestAppSync";

    void SetUp() override
    {
        LocalSocketFolderLinux::setFolder(LocalSocketFolderLinux::choosePrivateFolder(
            "Org-App", std::string(std::getenv("HOME")) + "/.config/Org/App/"));
        m_listener = std::make_unique<QLocalServerNotificationsListener>(serviceName,
                                                                         std::make_unique<FrameRecorder>(m_received));
    }

    bool waitForFrames(size_t count) { return waitFor([&] { return m_received.frameCount() >= count; }); }

    ReceivedFrames m_received;
    std::unique_ptr<QLocalServerNotificationsListener> m_listener;
};
