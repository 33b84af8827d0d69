#pragma once

#include <httplib.h>

#include <chrono>
#include <thread>

namespace testserver {

// Serves a configured server on a free loopback port from a thread of its own; false when it
// could not bind or did not start within ten seconds.
inline bool serveOnLoopback(httplib::Server &server, std::thread &thread, int &port)
{
    port = server.bind_to_any_port("127.0.0.1");
    if (port <= 0)
        return false;
    thread = std::thread([&server] { server.listen_after_bind(); });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!server.is_running() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return server.is_running();
}

inline void stopServing(httplib::Server *server, std::thread &thread)
{
    if (server)
        server->stop();
    if (thread.joinable())
        thread.join();
}

} // namespace testserver
