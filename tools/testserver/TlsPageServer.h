#pragma once

#include <memory>
#include <string>
#include <thread>

namespace httplib {
class SSLServer;
}

namespace testserver {

// An HTTPS page on loopback with a self-signed certificate made at start, which no browser
// trusts: for the web login's certificate prompt. Every path answers with the same small page.
class TlsPageServer {
public:
    TlsPageServer();
    ~TlsPageServer();
    TlsPageServer(const TlsPageServer &) = delete;
    TlsPageServer &operator=(const TlsPageServer &) = delete;

    bool start();
    void stop();
    std::string baseUrl() const; // "https://127.0.0.1:<port>"

private:
    std::string m_folder;
    std::unique_ptr<httplib::SSLServer> m_server;
    std::thread m_thread;
    int m_port = 0;
};

} // namespace testserver
