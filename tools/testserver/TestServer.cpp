/*
 * Runs the test server on the loopback address, with an optional second port for uploads. start()
 * restores the stored state, binds the ports and then launches one accept thread per port; stop()
 * undoes this in an order that lets the last changes reach the disk. Each request goes by its path
 * prefix either to the control API or to the REST API, and both work on the same state, faults and
 * log. Those objects belong to the TestServer and not to a single run, so they outlive stop().
 */
#include "tools/testserver/TestServer.h"

#include "tools/testserver/ControlApi.h"
#include "tools/testserver/RestApi.h"
#include "tools/testserver/StateStorage.h"

#include <httplib.h>

#include <chrono>

namespace testserver {

namespace {
const char kHost[] = "127.0.0.1";
const size_t kWorkerThreads = 32; // keep-alive connections each hold a worker while open
}

TestServer::TestServer(TestServerOptions options)
    : m_options(std::move(options))
    , m_rest(std::make_unique<RestApi>(m_state, m_faults, m_log))
    , m_control(std::make_unique<ControlApi>(m_state, m_faults, m_log))
{
}

TestServer::~TestServer() { stop(); }

// Applied to the main and the upload server alike, so either port answers the same paths.
void TestServer::configure(httplib::Server &server)
{
    // Without TCP_NODELAY every small answer can wait ~40 ms for a delayed ACK.
    server.set_tcp_nodelay(true);
    server.set_keep_alive_max_count(1000);
    server.set_keep_alive_timeout(2); // an idle connection delays stop() by at most this
    server.set_read_timeout(30);
    server.set_write_timeout(30);
    server.new_task_queue = [] { return new httplib::ThreadPool(kWorkerThreads); };
    server.set_pre_routing_handler([](const httplib::Request &constRequest, httplib::Response &) {
        // httplib hands the request over as const, but it must change here, before routing and
        // body reading use it.
        auto &request = const_cast<httplib::Request &>(constRequest);
        // The download handler answers ranges itself; httplib would otherwise cut every body,
        // error answers and deliberate full answers included.
        request.ranges.clear();
        // A POST without a length has no body; httplib would wait for the connection to close.
        if (request.method == "POST" && !request.has_header("Content-Length") && !request.has_header("Transfer-Encoding"))
            request.headers.emplace("Content-Length", "0");
        // Unhandled lets httplib go on to the GET and POST handlers below.
        return httplib::Server::HandlerResponse::Unhandled;
    });

    auto isControl = [](const httplib::Request &request) {
        // Searching backwards from position 0 can only match at the start, so this is a prefix
        // test.
        return request.path.rfind(ControlApi::prefix, 0) == 0;
    };
    server.Get(".*", [this, isControl](const httplib::Request &request, httplib::Response &response) {
        if (isControl(request))
            m_control->handle(request, response, std::string());
        else
            m_rest->handle(request, response, nullptr);
    });
    // With a content reader httplib does not read the body in advance. Control requests are
    // collected into one string here, while REST requests get the reader itself and can take the
    // data as it arrives.
    server.Post(".*", [this, isControl](const httplib::Request &request, httplib::Response &response,
                                        const httplib::ContentReader &reader) {
        if (isControl(request)) {
            std::string body;
            reader(httplib::ContentReceiver([&](const char *data, size_t length) {
                body.append(data, length);
                return true;
            }));
            m_control->handle(request, response, body);
        } else {
            m_rest->handle(request, response, &reader);
        }
    });
}

bool TestServer::start(std::string *errorText)
{
    if (m_server)
        return true;
    // Every failure goes through stop(), which also clears m_server; otherwise the check at the
    // top would make the next start() report success.
    auto fail = [&](const std::string &text) {
        if (errorText)
            *errorText = text;
        stop();
        return false;
    };

    if (!m_options.dataFolder.empty()) {
        m_storage = std::make_unique<StateStorage>(QString::fromStdString(m_options.dataFolder));
        QString loadError;
        // Loading happens before any port is open, so the first request already sees the restored
        // state.
        if (!m_storage->load(m_state, &loadError)) {
            m_storage.reset();
            return fail(loadError.toStdString());
        }
        m_state.setStorage(m_storage.get());
        m_storage->start(m_state);
    }
    m_faults.resume();

    m_server = std::make_unique<httplib::Server>();
    configure(*m_server);
    if (m_options.port > 0) {
        if (!m_server->bind_to_port(kHost, m_options.port))
            return fail("cannot listen on port " + std::to_string(m_options.port));
        m_port = m_options.port;
    } else {
        // The system picks a free port and httplib returns its number, or a negative value on
        // failure.
        m_port = m_server->bind_to_any_port(kHost);
        if (m_port <= 0)
            return fail("cannot listen on a loopback port");
    }
    if (m_options.separateUploadPort) {
        m_uploadServer = std::make_unique<httplib::Server>();
        configure(*m_uploadServer);
        m_uploadPort = m_uploadServer->bind_to_any_port(kHost);
        if (m_uploadPort <= 0)
            return fail("cannot listen on a second loopback port");
        // Must follow the bind, since the URL contains the port just chosen, and comes before the
        // accept threads so that no request sees the old URL.
        m_rest->setUploadUrl(uploadUrl());
    }

    m_serverThread = std::thread([this] { m_server->listen_after_bind(); });
    if (m_uploadServer)
        m_uploadThread = std::thread([this] { m_uploadServer->listen_after_bind(); });
    // httplib's stop() only works once the accept loop runs.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Returning earlier would let a quick stop() come before the accept loop, and its join would
    // then wait for a loop nobody ends.
    while ((!m_server->is_running() || (m_uploadServer && !m_uploadServer->is_running()))
           && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!m_server->is_running() || (m_uploadServer && !m_uploadServer->is_running()))
        return fail("the server thread did not start");
    return true;
}

void TestServer::stop()
{
    // Comes first because the accept threads end only after their workers have finished, so a
    // handler still held up would delay the joins below.
    m_faults.interrupt();
    if (m_server)
        m_server->stop();
    if (m_uploadServer)
        m_uploadServer->stop();
    if (m_serverThread.joinable())
        m_serverThread.join();
    if (m_uploadThread.joinable())
        m_uploadThread.join();
    m_server.reset();
    m_uploadServer.reset();
    // The storage goes last: with the server threads joined no handler can change the state any
    // more, and the writer's final save includes their changes. The state drops its pointer before
    // the object is destroyed.
    if (m_storage) {
        m_storage->stop();
        m_state.setStorage(nullptr);
        m_storage.reset();
    }
}

bool TestServer::isRunning() const { return m_server && m_server->is_running(); }

int TestServer::port() const { return m_port; }

// With no separate upload port this falls back to the main one: m_uploadPort 0 and m_port 8080
// give 8080.
int TestServer::uploadPort() const { return m_uploadPort ? m_uploadPort : m_port; }

std::string TestServer::baseUrl() const { return std::string("http://") + kHost + ":" + std::to_string(m_port); }

std::string TestServer::uploadUrl() const
{
    return std::string("http://") + kHost + ":" + std::to_string(uploadPort());
}

ServerState &TestServer::state() { return m_state; }

FaultInjector &TestServer::faults() { return m_faults; }

// The counters live in the REST API object, which exists from construction on, so they can be read
// before start() and after stop().
int TestServer::requestsInFlight() const { return m_rest->requestsInFlight(); }
qint64 TestServer::requestsReceived() const { return m_rest->requestsReceived(); }

RequestLog &TestServer::requestLog() { return m_log; }

// Returns the id of the new account's root folder, or 0 when the account could not be created. It
// needs no running server.
qint64 TestServer::addAccount(const std::string &user, const std::string &password)
{
    ServerState::AccountSpec spec;
    spec.user = user;
    spec.password = password;
    const ServerState::ControlResult result = m_state.createAccount(spec);
    return result.ok() ? result.id : 0;
}

} // namespace testserver
