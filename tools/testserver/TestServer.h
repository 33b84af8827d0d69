#pragma once

#include "tools/testserver/FaultInjector.h"
#include "tools/testserver/RequestLog.h"
#include "tools/testserver/ServerState.h"
#include "tools/testserver/TestServerOptions.h"

#include <memory>
#include <string>
#include <thread>

namespace httplib {
class Server;
}

namespace testserver {

class ControlApi;
class RestApi;
class StateStorage;

// The loopback server that speaks the REST API of the sync client. It runs in the calling process
// on background threads, listens on 127.0.0.1 only, and gives tests direct access to its state,
// its faults and its request log (the same controls are also served over HTTP under
// "/__control/").
class TestServer {
public:
    explicit TestServer(TestServerOptions options = {});
    ~TestServer();
    TestServer(const TestServer &) = delete;
    TestServer &operator=(const TestServer &) = delete;

    // Binds and starts serving; false (with a reason) when the port or the data folder is unusable.
    bool start(std::string *errorText = nullptr);
    // Stops serving, ends stalled answers, and writes the data folder when there is one.
    void stop();
    bool isRunning() const;

    int port() const;
    int uploadPort() const;
    std::string baseUrl() const;   // "http://127.0.0.1:<port>"
    std::string uploadUrl() const; // the second port's URL, or the base URL

    ServerState &state();
    FaultInjector &faults();
    RequestLog &requestLog();
    // REST requests being answered now: a stalled one goes on after its client gave up.
    int requestsInFlight() const;
    // How many requests have arrived so far, answered or held (RequestLogEntry::received).
    qint64 requestsReceived() const;

    // Creates a password account; returns its root folder id, 0 when it cannot.
    qint64 addAccount(const std::string &user, const std::string &password);

private:
    void configure(httplib::Server &server);

    TestServerOptions m_options;
    ServerState m_state;
    FaultInjector m_faults;
    RequestLog m_log;
    std::unique_ptr<StateStorage> m_storage;
    std::unique_ptr<RestApi> m_rest;
    std::unique_ptr<ControlApi> m_control;
    std::unique_ptr<httplib::Server> m_server;
    std::unique_ptr<httplib::Server> m_uploadServer;
    std::thread m_serverThread;
    std::thread m_uploadThread;
    int m_port = 0;
    int m_uploadPort = 0;
};

} // namespace testserver
