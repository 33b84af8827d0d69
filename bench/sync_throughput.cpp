// Transfer speed of the engine process against the test server on loopback, each figure beside a
// baseline measured in the same run:
//   - first upload and first download of N small files (baseline: one keep-alive connection
//     making the same requests per file: metadata and data up; data down, with the links read
//     from the item records in pages of 1000, as the engine's remote scan reads them);
//     a second line gives the same requests through one Qt network access manager, the floor Qt's
//     HTTP code sets for the engine;
//   - one large file up and down (baseline: curl; up through Qt too);
//   - the refresh right after a first sync, and a refresh with nothing changed (baseline: find
//     printing path, size, time and inode of every entry);
//   - the engine's peak memory per file in the no-change refresh.
//
// Usage: bench_sync_throughput [--small] [--files N] [--size BYTES] [--large N] [--big-mib M]
//                              [--engine PATH] [--before PATH]
//   --engine: another build's staged engine (to compare two builds on the same machine);
//   --before: another build's engine whose two refreshes are measured too, on the same synced
//             tree and the same cache as it stood after the first sync (before/after in one run);
//   --small: 1 000 files, no large tree, a 64 MiB file; --large 0 or --big-mib 0 skip a part.
//
// What bounds the figures: each small file's two requests pass between the refresh thread and Qt's
// network thread several times, and on plain HTTP without a proxy Qt reads each response header a
// byte per system call, so the Qt-manager baseline is the floor; a large file goes to Qt's thread
// 16 KiB at a time. Each new file also takes its own pending record (one prepared insert) before
// its content goes out. The refresh after a first sync fetches back every item it uploaded (the
// change feed gives only ids); a no-change refresh holds under 1 KiB per file, mostly the cache's
// records and the entries of the scan's and the cache's lists.

#include "support/SyncScenario.h"

#include <httplib.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QEventLoop>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>

#include <spawn.h>
#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <random>
#include <string>
#include <vector>

extern char **environ;

namespace {

std::string enginePath = SYNC_BUILD_DIR "/stage/bin/syncclient-sync";
std::string beforePath;
const int filesPerFolder = 1000;

struct Arguments
{
    int files = 10000;
    qint64 size = 4096;
    int large = 100000;
    qint64 bigMiB = 1024;
};

Arguments parseArguments(int argc, char **argv)
{
    Arguments args;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&] { return i + 1 < argc ? std::atoll(argv[++i]) : 0LL; };
        if (arg == "--small") {
            args.files = 1000;
            args.large = 0;
            args.bigMiB = 64;
        } else if (arg == "--files") {
            args.files = int(value());
        } else if (arg == "--size") {
            args.size = value();
        } else if (arg == "--large") {
            args.large = int(value());
        } else if (arg == "--engine" && i + 1 < argc) {
            enginePath = argv[++i];
        } else if (arg == "--before" && i + 1 < argc) {
            beforePath = argv[++i];
        } else if (arg == "--big-mib") {
            args.bigMiB = value();
        } else {
            std::fprintf(stderr, "unknown argument %s\n", arg.c_str());
            std::exit(2);
        }
    }
    return args;
}

double now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct Run
{
    int status = -1;
    double seconds = 0;
    long peakKiB = 0;
};

// Runs a program to its end with the environment given; its time and peak resident memory.
Run runProgram(const std::vector<std::string> &argv, const QProcessEnvironment &env, const char *output = nullptr)
{
    std::vector<char *> args;
    for (const std::string &arg : argv)
        args.push_back(const_cast<char *>(arg.c_str()));
    args.push_back(nullptr);
    std::vector<std::string> envText;
    for (const QString &entry : env.toStringList())
        envText.push_back(entry.toStdString());
    std::vector<char *> envp;
    for (std::string &entry : envText)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output ? output : "/dev/null", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    Run run;
    const double start = now();
    pid_t pid = 0;
    if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), env.isEmpty() ? environ : envp.data()) != 0) {
        std::fprintf(stderr, "cannot start %s\n", args[0]);
        posix_spawn_file_actions_destroy(&actions);
        return run;
    }
    posix_spawn_file_actions_destroy(&actions);
    // The peak is read from the process while it runs: the one the kernel reports at the end
    // also counts this process, whose memory the child shared until its exec.
    int status = 0;
    const std::string statusFile = "/proc/" + std::to_string(pid) + "/status";
    while (waitpid(pid, &status, WNOHANG) == 0) {
        QFile in(QString::fromStdString(statusFile));
        if (in.open(QIODevice::ReadOnly)) {
            for (const QByteArray &line : in.readAll().split('\n'))
                if (line.startsWith("VmHWM:"))
                    run.peakKiB = std::max(run.peakKiB, line.mid(6).trimmed().split(' ').first().toLong());
        }
        usleep(5000);
    }
    run.seconds = now() - start;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

Run refresh(SyncScenario &scenario, SyncScenario::Device &device, const std::string &engine = enginePath)
{
    std::vector<std::string> command;
    // A profiler to run the engine under, e.g. "perf record -g -o /tmp/perf.data".
    if (const char *prefix = std::getenv("BENCH_ENGINE_PREFIX"))
        for (const QString &word : QString::fromUtf8(prefix).split(' ', Qt::SkipEmptyParts))
            command.push_back(word.toStdString());
    command.insert(command.end(), {engine, "--refresh"});
    const Run run = runProgram(command, scenario.environment(device));
    if (run.status != 1 && run.status != 16)
        std::fprintf(stderr, "the refresh of %s ended with status %d\n", device.name().c_str(), run.status);
    return run;
}

Run find(const std::string &root)
{
    return runProgram({"/usr/bin/find", root, "-printf", "%p %s %T@ %i\\n"}, {});
}

std::string content(int index, qint64 size)
{
    std::string text(size_t(size), 'x');
    const std::string tag = std::to_string(index) + "\n";
    for (size_t at = 0; at + tag.size() <= text.size(); at += 64)
        text.replace(at, tag.size(), tag);
    return text;
}

void writeTree(const std::string &root, int files, qint64 size)
{
    for (int i = 0; i < files; ++i) {
        const std::string folder = root + "/t" + std::to_string(i / filesPerFolder);
        if (i % filesPerFolder == 0)
            QDir().mkpath(QString::fromStdString(folder));
        QFile out(QString::fromStdString(folder + "/f" + std::to_string(i) + ".bin"));
        const std::string text = content(i, size);
        if (!out.open(QIODevice::WriteOnly) || out.write(text.data(), qint64(text.size())) != qint64(text.size()))
            std::fprintf(stderr, "cannot write %s\n", qPrintable(out.fileName()));
    }
}

// A client of its own on one keep-alive connection, making per file the requests the engine has
// to make.
class Baseline
{
public:
    Baseline(testserver::TestServer &server, const std::string &user)
        : m_client(server.baseUrl())
    {
        m_client.set_tcp_nodelay(true);
        m_client.set_keep_alive(true);
        m_rootId = server.addAccount(user, "bench-pass");
        auto answer = m_client.Post("/sapi/login?action=login&responsetime=true", "login=" + user + "&password=bench-pass",
                                    "application/x-www-form-urlencoded; charset=UTF-8");
        const QJsonObject data = QJsonDocument::fromJson(QByteArray::fromStdString(answer ? answer->body : std::string()))
                                     .object().value("data").toObject();
        m_cookie = "JSESSIONID=" + data.value("jsessionid").toString().toStdString();
        m_key = data.value("validationkey").toString().toStdString();
    }

    const std::string &cookie() const { return m_cookie; }
    const std::string &key() const { return m_key; }
    qint64 rootId() const { return m_rootId; }

    // Metadata, then (unless only the id is wanted) the data; the item's id, empty on failure.
    std::string upload(const std::string &name, const std::string &data, qint64 size = -1)
    {
        const httplib::Headers headers{{"Cookie", m_cookie}, {"Accept", "*/*"}};
        const QJsonObject metadata{{"data", QJsonObject{{"name", QString::fromStdString(name)},
                                                        {"size", size >= 0 ? size : qint64(data.size())},
                                                        {"creationdate", "20240102T030405"},
                                                        {"modificationdate", "20240102T030405"},
                                                        {"folderid", m_rootId}}}};
        auto answer = m_client.Post(
            "/sapi/upload/file?action=save-metadata&responsetime=true&lastupdate=true&validationkey=" + m_key, headers,
            QJsonDocument(metadata).toJson(QJsonDocument::Compact).toStdString(), "application/octet-stream");
        if (!answer || answer->status != 200)
            return {};
        const std::string id =
            QJsonDocument::fromJson(QByteArray::fromStdString(answer->body)).object().value("id").toString().toStdString();
        if (id.empty() || size >= 0)
            return id;
        httplib::Headers dataHeaders = headers;
        dataHeaders.emplace("X-corvane-id", id);
        dataHeaders.emplace("X-corvane-file-size", std::to_string(data.size()));
        auto stored = m_client.Post("/sapi/upload/file?action=save&lastupdate=true&acceptasynchronous=true&validationkey="
                                        + m_key,
                                    dataHeaders, data, "application/octet-stream");
        return stored && stored->status == 200 ? id : std::string();
    }

    // The download URLs of the items' records, asked for in pages of 1000; empty on failure.
    std::vector<std::string> urls(const std::vector<std::string> &ids)
    {
        std::vector<std::string> found;
        const httplib::Headers headers{{"Cookie", m_cookie}, {"Accept", "*/*"}};
        for (size_t first = 0; first < ids.size(); first += 1000) {
            QJsonArray page;
            for (size_t i = first; i < std::min(ids.size(), first + 1000); ++i)
                page.append(QString::fromStdString(ids[i]).toLongLong());
            const QJsonObject body{
                {"data", QJsonObject{{"ids", page},
                                     {"fields", QJsonArray{"name", "url", "creationdate", "modificationdate", "size",
                                                           "etag", "folderid"}}}}};
            auto answer = m_client.Post("/sapi/media?action=get&validationkey=" + m_key, headers,
                                        QJsonDocument(body).toJson(QJsonDocument::Compact).toStdString(),
                                        "application/json");
            if (!answer || answer->status != 200)
                return {};
            const QJsonArray media = QJsonDocument::fromJson(QByteArray::fromStdString(answer->body))
                                         .object().value("data").toObject().value("media").toArray();
            for (const QJsonValue &item : media)
                found.push_back(item.toObject().value("url").toString().toStdString());
        }
        return found;
    }

    std::string url(const std::string &id)
    {
        const std::vector<std::string> found = urls({id});
        return found.empty() ? std::string() : found.front();
    }

    bool download(const std::string &address, const std::string &target)
    {
        const size_t path = address.find("/sapi/");
        if (path == std::string::npos)
            return false;
        auto answer = m_client.Get(address.substr(path) + "&validationkey=" + m_key, {{"Cookie", m_cookie}});
        if (!answer || answer->status != 200)
            return false;
        QFile out(QString::fromStdString(target));
        return out.open(QIODevice::WriteOnly) && out.write(answer->body.data(), qint64(answer->body.size())) == qint64(answer->body.size())
               && out.flush() && ::fsync(out.handle()) == 0;
    }

private:
    httplib::Client m_client;
    qint64 m_rootId = 0;
    std::string m_cookie;
    std::string m_key;
};

// The same requests through one Qt network access manager with its default settings, each waited
// for in an event loop as the engine waits: the floor Qt's HTTP code sets for any client of it.
class QtClient
{
public:
    QtClient(const std::string &baseUrl, const Baseline &session)
        : m_base(QString::fromStdString(baseUrl))
        , m_cookie(QByteArray::fromStdString(session.cookie()))
        , m_key(QString::fromStdString(session.key()))
        , m_rootId(session.rootId())
        , m_port(quint16(QUrl(m_base).port()))
    {
    }

    // Metadata, then the data from memory or from a file; the item's id, empty on failure.
    std::string upload(const QString &name, const QByteArray &data, const QString &file = {})
    {
        const qint64 size = file.isEmpty() ? data.size() : QFileInfo(file).size();
        const QJsonObject metadata{{"data", QJsonObject{{"name", name},
                                                        {"size", size},
                                                        {"creationdate", "20240102T030405"},
                                                        {"modificationdate", "20240102T030405"},
                                                        {"folderid", m_rootId}}}};
        QNetworkRequest request = make("/sapi/upload/file?action=save-metadata&responsetime=true&lastupdate=true");
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/octet-stream");
        QNetworkReply *reply = m_manager.post(request, QJsonDocument(metadata).toJson(QJsonDocument::Compact));
        const QByteArray answer = wait(reply);
        const std::string id = QJsonDocument::fromJson(answer).object().value("id").toString().toStdString();
        if (id.empty())
            return {};
        request = make("/sapi/upload/file?action=save&lastupdate=true&acceptasynchronous=true");
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/octet-stream");
        request.setRawHeader("X-corvane-id", QByteArray::fromStdString(id));
        request.setRawHeader("X-corvane-file-size", QByteArray::number(size));
        QFile body(file);
        if (!file.isEmpty() && !body.open(QIODevice::ReadOnly))
            return {};
        reply = file.isEmpty() ? m_manager.post(request, data) : m_manager.post(request, &body);
        return wait(reply).isNull() ? std::string() : id;
    }

    bool download(const std::string &address, const std::string &target)
    {
        const size_t path = address.find("/sapi/");
        if (path == std::string::npos)
            return false;
        const QByteArray body = wait(m_manager.get(make(QString::fromStdString(address.substr(path)))));
        QFile out(QString::fromStdString(target));
        return !body.isNull() && out.open(QIODevice::WriteOnly) && out.write(body) == body.size() && out.flush()
               && ::fsync(out.handle()) == 0;
    }

private:
    QNetworkRequest make(const QString &path)
    {
        QNetworkRequest request(QUrl(m_base + path + "&validationkey=" + m_key));
        request.setRawHeader("Cookie", m_cookie);
        request.setRawHeader("Accept", "*/*");
        return request;
    }

    // Qt leaves Nagle's algorithm on, so a body sent after its header waits for the server's
    // delayed acknowledgement; the engine turns it off on its sockets, and so does this client on
    // its own (the connected ones whose peer is the server's port).
    void sendAtOnce()
    {
        int value = 0;
        socklen_t length = sizeof value;
        if (m_socket >= 0 && ::getsockopt(m_socket, IPPROTO_TCP, TCP_NODELAY, &value, &length) == 0 && value == 1)
            return;
        m_socket = -1;
        DIR *fds = ::opendir("/proc/self/fd");
        while (const dirent *entry = fds ? ::readdir(fds) : nullptr) {
            const int fd = std::atoi(entry->d_name);
            sockaddr_in peer = {};
            socklen_t size = sizeof peer;
            if (::getpeername(fd, reinterpret_cast<sockaddr *>(&peer), &size) != 0 || peer.sin_family != AF_INET
                || ntohs(peer.sin_port) != m_port)
                continue;
            length = sizeof value;
            if (::getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &value, &length) != 0 || value != 0)
                continue; // not Qt's: the other client sets it itself
            value = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &value, sizeof value);
            m_socket = fd;
        }
        if (fds)
            ::closedir(fds);
    }

    // The answer's body; null on a failed request.
    QByteArray wait(QNetworkReply *reply)
    {
        sendAtOnce();
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        if (!reply->isFinished())
            loop.exec();
        QByteArray body = reply->error() == QNetworkReply::NoError ? reply->readAll() : QByteArray();
        if (reply->error() == QNetworkReply::NoError && body.isNull())
            body = QByteArray("");
        reply->deleteLater();
        return body;
    }

    QNetworkAccessManager m_manager;
    QString m_base;
    QByteArray m_cookie;
    QString m_key;
    qint64 m_rootId = 0;
    quint16 m_port = 0;
    int m_socket = -1;
};

// The engine's log of a download, where BENCH_DOWNLOAD_LOG says, for a look at its pace.
void keepDownloadLog(SyncScenario::Device &device)
{
    if (const char *keep = std::getenv("BENCH_DOWNLOAD_LOG")) {
        QFile out(QString::fromLocal8Bit(keep));
        if (out.open(QIODevice::WriteOnly))
            out.write(QByteArray::fromStdString(device.log()));
    }
}

// The last column is the engine's time over the baseline's: 1.0 is as fast, 2.0 twice as slow.
void line(const char *what, double value, const char *unit, double baseline, const char *baselineName, bool rate)
{
    const double slower = rate ? (value > 0 ? baseline / value : 0.0) : (baseline > 0 ? value / baseline : 0.0);
    std::printf("%-38s %10.3f %-8s | %-18s %10.3f %-8s | %.2fx the baseline's time\n", what, value, unit, baselineName,
                baseline, unit, slower);
    std::fflush(stdout);
}

// With BENCH_HOLD=FILE, writes the engine's environment for the device to FILE once the first
// sync is done and waits, serving the test server, until FILE is removed: the engine can then be
// run by hand (under a profiler, or another build) against the synced tree.
void holdIfAsked(SyncScenario &scenario, SyncScenario::Device &device)
{
    const char *hold = std::getenv("BENCH_HOLD");
    if (!hold)
        return;
    QFile out(QString::fromUtf8(hold));
    if (!out.open(QIODevice::WriteOnly))
        return;
    for (const QString &entry : scenario.environment(device).toStringList())
        out.write(entry.toUtf8() + '\n');
    out.close();
    std::printf("holding: engine environment in %s, remove it to go on\n", hold);
    std::fflush(stdout);
    while (QFile::exists(QString::fromUtf8(hold))) {
        QCoreApplication::processEvents();
        usleep(100000);
    }
}

// A tree of small files: first upload, the refresh right after it, a no-change refresh, and (when
// asked) a first download on a second device.
void smallFiles(int files, qint64 size, bool withDownload)
{
    SyncScenario scenario;
    SyncScenario::Device *up = scenario.addDevice("up");
    if (!up)
        return;
    const Run empty = refresh(scenario, *up);
    writeTree(up->root(), files, size);
    std::printf("-- %d files of %lld bytes\n", files, static_cast<long long>(size));

    const Run upload = refresh(scenario, *up);
    Baseline baseline(scenario.server(), "baseline");
    std::vector<std::string> ids;
    const double baseStart = now();
    for (int i = 0; i < files; ++i)
        ids.push_back(baseline.upload("b" + std::to_string(i) + ".bin", content(i, size)));
    const double baseUpload = now() - baseStart;
    line("first upload (files/s)", files / upload.seconds, "files/s", files / baseUpload, "keep-alive client", true);
    Baseline qtSession(scenario.server(), "qtclient");
    QtClient qt(scenario.server().baseUrl(), qtSession);
    std::vector<std::string> qtIds;
    const double qtStart = now();
    for (int i = 0; i < files; ++i)
        qtIds.push_back(qt.upload("q" + QString::number(i) + ".bin", QByteArray::fromStdString(content(i, size))));
    const double qtUpload = now() - qtStart;
    line("  Qt network client (files/s)", files / qtUpload, "files/s", files / baseUpload, "keep-alive client", true);

    holdIfAsked(scenario, *up);
    // The engine's settings and caches as the first sync left them, for the other engine's turn.
    const std::string config = scenario.environment(*up).value("XDG_CONFIG_HOME").toStdString();
    const std::string synced = config + ".synced";
    if (!beforePath.empty())
        runProgram({"/bin/cp", "-a", config, synced}, {});
    const Run after = refresh(scenario, *up);
    const Run findAfter = find(up->root());
    line("refresh right after first sync (s)", after.seconds, "s", findAfter.seconds, "find", false);
    const std::size_t logStart = up->log().size();
    const Run again = refresh(scenario, *up);
    const Run findAgain = find(up->root());
    if (std::getenv("BENCH_SHOW_LOG"))
        std::printf("%s\n", up->log().substr(logStart).c_str());
    line("no-change refresh (s)", again.seconds, "s", findAgain.seconds, "find", false);
    std::printf("%-38s %10.2f KiB/file (peak %ld KiB, %ld KiB with an empty tree)\n", "peak memory per file",
                double(again.peakKiB - empty.peakKiB) / files, again.peakKiB, empty.peakKiB);
    if (!beforePath.empty()) {
        runProgram({"/bin/rm", "-rf", config}, {});
        runProgram({"/bin/mv", synced, config}, {});
        const Run beforeAfter = refresh(scenario, *up, beforePath);
        const Run beforeFindAfter = find(up->root());
        line("  before: refresh after first sync (s)", beforeAfter.seconds, "s", beforeFindAfter.seconds, "find",
             false);
        const Run beforeAgain = refresh(scenario, *up, beforePath);
        const Run beforeFindAgain = find(up->root());
        line("  before: no-change refresh (s)", beforeAgain.seconds, "s", beforeFindAgain.seconds, "find", false);
        // Over the empty tree's peak of the engine above: the two differ by little there.
        std::printf("%-38s %10.2f KiB/file (peak %ld KiB)\n", "  before: peak memory per file",
                    double(beforeAgain.peakKiB - empty.peakKiB) / files, beforeAgain.peakKiB);
    }

    if (withDownload) {
        SyncScenario::Device *down = scenario.addDevice("down");
        if (!down)
            return;
        const Run download = refresh(scenario, *down);
        keepDownloadLog(*down);
        QTemporaryDir spool;
        const double start = now();
        const std::vector<std::string> urls = baseline.urls(ids);
        for (size_t i = 0; i < urls.size(); ++i)
            if (!baseline.download(urls[i], spool.path().toStdString() + "/" + std::to_string(i)))
                std::fprintf(stderr, "the baseline could not download %s\n", urls[i].c_str());
        if (urls.size() != ids.size())
            std::fprintf(stderr, "the baseline found %zu of %zu download links\n", urls.size(), ids.size());
        const double baseDownload = now() - start;
        line("first download (files/s)", files / download.seconds, "files/s", files / baseDownload, "keep-alive client", true);
        QTemporaryDir qtSpool;
        const double qtStart = now();
        const std::vector<std::string> qtUrls = qtSession.urls(qtIds);
        for (size_t i = 0; i < qtUrls.size(); ++i)
            if (!qt.download(qtUrls[i], qtSpool.path().toStdString() + "/" + std::to_string(i)))
                std::fprintf(stderr, "the Qt client could not download %s\n", qtUrls[i].c_str());
        const double qtDownload = now() - qtStart;
        line("  Qt network client (files/s)", files / qtDownload, "files/s", files / baseDownload, "keep-alive client",
             true);
        if (down->tree() != up->tree())
            std::fprintf(stderr, "the downloaded tree differs from the uploaded one\n");
    }
}

void bigFile(qint64 mib)
{
    SyncScenario scenario;
    SyncScenario::Device *up = scenario.addDevice("up");
    if (!up)
        return;
    const qint64 bytes = mib * 1024 * 1024;
    {
        QFile out(QString::fromStdString(up->path("big.bin")));
        std::mt19937_64 random(7);
        std::string block(1024 * 1024, '\0');
        out.open(QIODevice::WriteOnly);
        for (qint64 i = 0; i < mib; ++i) {
            for (size_t at = 0; at < block.size(); at += 8) {
                const std::uint64_t value = random();
                std::memcpy(&block[at], &value, 8);
            }
            out.write(block.data(), qint64(block.size()));
        }
    }
    std::printf("-- one file of %lld MiB\n", static_cast<long long>(mib));
    const Run upload = refresh(scenario, *up);

    Baseline baseline(scenario.server(), "baseline");
    const std::string id = baseline.upload("big.bin", {}, bytes);
    const std::string url = scenario.server().baseUrl()
                            + "/sapi/upload/file?action=save&lastupdate=true&acceptasynchronous=true&validationkey="
                            + baseline.key();
    const Run curlUp = runProgram({"/usr/bin/curl", "-sS", "-o", "/dev/null", "-X", "POST", "-T", up->path("big.bin"),
                                   "-H", "Expect:", "-H", "Cookie: " + baseline.cookie(), "-H", "X-corvane-id: " + id,
                                   "-H", "X-corvane-file-size: " + std::to_string(bytes), "-H",
                                   "Content-Type: application/octet-stream", url},
                                  {});
    line("large file up (MiB/s)", mib / upload.seconds, "MiB/s", mib / curlUp.seconds, "curl", true);
    {
        Baseline qtSession(scenario.server(), "qtclient");
        QtClient qt(scenario.server().baseUrl(), qtSession);
        const double qtStart = now();
        if (qt.upload("big.bin", {}, QString::fromStdString(up->path("big.bin"))).empty())
            std::fprintf(stderr, "the Qt client could not upload the large file\n");
        line("  Qt network client (MiB/s)", mib / (now() - qtStart), "MiB/s", mib / curlUp.seconds, "curl", true);
    }

    SyncScenario::Device *down = scenario.addDevice("down");
    if (!down)
        return;
    const Run download = refresh(scenario, *down);
    keepDownloadLog(*down);
    QTemporaryDir target;
    const std::string address = baseline.url(id) + "&validationkey=" + baseline.key();
    const Run curlDown = runProgram({"/bin/sh", "-c",
                                     "curl -sS -o '" + target.path().toStdString() + "/big.bin' -H 'Cookie: "
                                         + baseline.cookie() + "' '" + address + "' && sync '" + target.path().toStdString()
                                         + "/big.bin'"},
                                    {});
    line("large file down (MiB/s)", mib / download.seconds, "MiB/s", mib / curlDown.seconds, "curl", true);
    if (down->tree() != up->tree())
        std::fprintf(stderr, "the downloaded large file differs from the uploaded one\n");
}

} // namespace

int main(int argc, char **argv)
{
    const Arguments args = parseArguments(argc, argv);
    QCoreApplication app(argc, argv);
    std::printf("cores: %ld, engine: %s\n", sysconf(_SC_NPROCESSORS_ONLN), enginePath.c_str());
    if (args.files > 0)
        smallFiles(args.files, args.size, true);
    if (args.bigMiB > 0)
        bigFile(args.bigMiB);
    if (args.large > 0)
        smallFiles(args.large, args.size, false);
    return 0;
}
