// Upload throughput of the test server: N files of S bytes (metadata, then data) from T client
// threads over keep-alive loopback connections. Usage: bench_testserver_throughput [N [S [T]]]

#include "tools/testserver/TestServer.h"

#include <httplib.h>

#include <QJsonDocument>
#include <QJsonObject>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

// Measures uploads by having several threads share one logged-in session against a test server
// started in main. The login happens once, before the clock starts, and the workers only read the
// resulting cookie and key. Each worker draws file numbers from a shared atomic counter, passes
// them to uploadOne on its own connection and adds failures to a second counter. The time runs
// from before the first thread is created until the last is joined, so connecting is part of it.
struct Session {
    std::string cookie;
    std::string key;
};

// True only if both requests answer 200 and the second returns the id that the first one gave out.
bool uploadOne(httplib::Client &client, const Session &session, qint64 folderId, const std::string &name,
               const std::string &content)
{
    const httplib::Headers headers{{"Cookie", session.cookie}, {"Accept", "*/*"}};
    const QJsonObject metadata{{"data", QJsonObject{{"name", QString::fromStdString(name)},
                                                    {"size", qint64(content.size())},
                                                    {"creationdate", "20240102T030405"},
                                                    {"modificationdate", "20240102T030405"},
                                                    {"folderid", folderId}}}};
    auto answer = client.Post("/sapi/upload/file?action=save-metadata&responsetime=true&lastupdate=true&validationkey=" + session.key,
                              headers, QJsonDocument(metadata).toJson(QJsonDocument::Compact).toStdString(),
                              "application/octet-stream");
    // The result is empty when the request itself failed, so it has to be tested before the status
    // is read.
    if (!answer || answer->status != 200)
        return false;
    // A body that isn't JSON, a missing id and an id that isn't a JSON string all come out empty
    // here and end at the next check.
    const std::string id = QJsonDocument::fromJson(QByteArray::fromStdString(answer->body)).object()
                               .value("id").toString().toStdString();
    if (id.empty())
        return false;
    httplib::Headers dataHeaders = headers;
    dataHeaders.emplace("X-corvane-id", id);
    dataHeaders.emplace("X-corvane-file-size", std::to_string(content.size()));
    auto data = client.Post("/sapi/upload/file?action=save&lastupdate=true&acceptasynchronous=true&validationkey=" + session.key,
                            dataHeaders, content, "application/octet-stream");
    return data && data->status == 200
        && QJsonDocument::fromJson(QByteArray::fromStdString(data->body)).object().value("id").toString().toStdString() == id;
}

} // namespace

int main(int argc, char **argv)
{
    const int count = argc > 1 ? atoi(argv[1]) : 1000;
    const size_t size = argc > 2 ? size_t(atol(argv[2])) : 4096;
    const int threads = argc > 3 ? atoi(argv[3]) : 8;

    testserver::TestServer server;
    std::string error;
    if (!server.start(&error)) {
        fprintf(stderr, "cannot start the test server: %s\n", error.c_str());
        return 1;
    }
    const qint64 root = server.addAccount("bench", "pw");

    httplib::Client login(server.baseUrl());
    auto answer = login.Post("/sapi/login?action=login&responsetime=true", "login=bench&password=pw",
                             "application/x-www-form-urlencoded; charset=UTF-8");
    const QJsonObject data = QJsonDocument::fromJson(QByteArray::fromStdString(answer ? answer->body : std::string()))
                                 .object().value("data").toObject();
    const Session session{"JSESSIONID=" + data.value("jsessionid").toString().toStdString(),
                          data.value("validationkey").toString().toStdString()};

    // Filled before the clock starts and only read by the workers, so one copy serves every
    // upload.
    const std::string content(size, 'x');
    std::atomic<int> next{0};
    std::atomic<int> failures{0};
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&] {
            // One client per thread lets uploads overlap, while the two requests of a file still
            // follow each other in order.
            httplib::Client client(server.baseUrl());
            client.set_tcp_nodelay(true);
            client.set_keep_alive(true);
            // Each number is claimed in one atomic step, so no file is sent twice. With 1000 files
            // and 8 threads, 0 to 999 are uploaded and every thread stops on its first number from
            // 1000 up, leaving the counter at 1008.
            for (int i = next++; i < count; i = next++)
                if (!uploadOne(client, session, root, "file" + std::to_string(i) + ".bin", content))
                    ++failures;
        });
    }
    // The workers hold references to main's locals, so they must end before the results are read
    // and the server stops.
    for (auto &worker : workers)
        worker.join();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    printf("uploads: %d of %zu bytes from %d threads, %d failed\n", count, size, threads, failures.load());
    printf("time: %.3f s\n", seconds);
    // Failed uploads count here too, and each file counts as two requests: 1000 files of 4096
    // bytes in 2 s give 500 uploads/s, 1000 requests/s and 1.95 MiB/s.
    printf("throughput: %.0f uploads/s, %.0f requests/s, %.2f MiB/s\n", count / seconds, 2 * count / seconds,
           count * double(size) / seconds / (1024 * 1024));
    server.stop();
    return failures.load() == 0 ? 0 : 1;
}
