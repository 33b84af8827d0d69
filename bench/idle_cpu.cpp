// The idle cost of the tray application: the test server with a demo account, `syncclient` logged
// in and synced, then left alone. Prints the CPU time syncclient used over the idle span (as % of
// one core, from /proc) and the requests the server received per endpoint, beside the number the
// brand's intervals call for.
//
//   scripts/with-display build/bench/bench_idle_cpu [--seconds S] [--poll N]
//
// --poll sets the brand's remote-change interval for the run (default: the brand's own).

#include "app/common/BrandLoader.h"
#include "app/common/BrandingInterface.h"
#include "tools/testserver/TestServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>

#include <unistd.h>

namespace {

const QString stage = QStringLiteral(SYNC_BUILD_DIR "/stage");

struct CpuTimes
{
    double own = 0;      // the process itself
    double children = 0; // engine runs it has reaped
};

// utime, stime, cutime and cstime of /proc/<pid>/stat, in seconds.
CpuTimes cpuTimes(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray text = file.readAll();
    // The command name may hold blanks: the fields start after its closing parenthesis.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 15)
        return {};
    const double tick = double(sysconf(_SC_CLK_TCK));
    // Field 14 of the file (utime) is the 12th after the name.
    return {(fields[11].toDouble() + fields[12].toDouble()) / tick, (fields[13].toDouble() + fields[14].toDouble()) / tick};
}

bool waitFor(const std::function<bool()> &condition, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QThread::msleep(100);
    }
    return true;
}

// "GET /sapi/profile/changes?action=get (type=link)": the endpoint as the client uses it.
std::string endpointOf(const testserver::RequestLogEntry &entry)
{
    std::string name = entry.method + " " + entry.path;
    if (!entry.action.empty())
        name += "?action=" + entry.action;
    if (entry.path == "/sapi/profile/changes")
        name += entry.query.find("type=link") != std::string::npos ? " (folder links)" : " (sources)";
    return name;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int seconds = 60;
    QByteArray poll;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--seconds")
            seconds = std::atoi(argv[i + 1]);
        else if (option == "--poll")
            poll = argv[i + 1];
    }
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        fprintf(stderr, "bench_idle_cpu: syncclient needs a display with a tray host: run under scripts/with-display\n");
        return 2;
    }

    QTemporaryDir home;
    testserver::TestServer server;
    std::string error;
    if (!home.isValid() || !server.start(&error)) {
        fprintf(stderr, "bench_idle_cpu: cannot start the test server: %s\n", error.c_str());
        return 1;
    }
    const qint64 rootId = server.addAccount("demo", "Demo-Pa55word");
    const qint64 docs = server.state().createFolder("demo", rootId, "Documents").id;
    for (int i = 0; i < 20; ++i)
        server.state().createFile("demo", i % 2 ? docs : rootId, "file" + std::to_string(i) + ".txt",
                                  std::string(1000 + i, 'x'));

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("QT_QPA_PLATFORM");
    env.insert("HOME", home.path());
    env.insert("XDG_CONFIG_HOME", home.path() + "/.config");
    env.insert("XDG_RUNTIME_DIR", home.path());
    env.insert("TESTAPP_BRAND_SERVER_URL", QString::fromStdString(server.baseUrl()));
    if (!poll.isEmpty()) {
        env.insert("TESTAPP_BRAND_POLL_INTERVAL", QString::fromLatin1(poll));
        qputenv("TESTAPP_BRAND_POLL_INTERVAL", poll);
    }
    BrandingInterface *brand = loadBrand(stage + "/PlugIns/brand");
    if (!brand) {
        fprintf(stderr, "bench_idle_cpu: no brand in %s\n", qPrintable(stage));
        return 1;
    }
    const int pollInterval = brand->getRemoteChangesPollInterval();

    const QString root = home.path() + "/Demo";
    QDir().mkpath(root);
    QProcess login;
    login.setProcessEnvironment(env);
    login.setProcessChannelMode(QProcess::MergedChannels);
    login.start(stage + "/bin/devlogin", {"--server", QString::fromStdString(server.baseUrl()), "--user", "demo",
                                          "--password", "Demo-Pa55word", "--root", root});
    if (!login.waitForFinished(30000) || login.exitCode() != 0) {
        fprintf(stderr, "bench_idle_cpu: devlogin failed: %s\n", login.readAll().constData());
        return 1;
    }

    QProcess client;
    client.setProcessEnvironment(env);
    client.setProcessChannelMode(QProcess::ForwardedChannels);
    client.start(stage + "/bin/syncclient", QStringList());
    if (!client.waitForStarted(30000)) {
        fprintf(stderr, "bench_idle_cpu: syncclient did not start\n");
        return 1;
    }
    const QString logPath = home.path() + "/.config/Corvane Labs/Test App/logs/applog.txt";
    const auto refreshes = [&] {
        QFile file(logPath);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).count("Refresh completed with status: ")
                                              : 0;
    };
    // Synced, and no refresh for ten seconds.
    bool settled = waitFor([&] { return refreshes() >= 1; }, 60000);
    for (int round = 0; settled && round < 10; ++round) {
        const int seen = refreshes();
        if (!waitFor([&] { return refreshes() > seen; }, 10000))
            break;
        settled = round < 9;
    }
    if (!settled || !QFile::exists(root + "/Documents/file1.txt")) {
        fprintf(stderr, "bench_idle_cpu: the first sync did not end, or refreshes go on\n");
        client.kill();
        client.waitForFinished(5000);
        return 1;
    }

    const int refreshesBefore = refreshes();
    const std::vector<testserver::RequestLogEntry> earlier = server.requestLog().entries();
    const qint64 after = earlier.empty() ? 0 : earlier.back().sequence;
    const CpuTimes start = cpuTimes(client.processId());
    QElapsedTimer clock;
    clock.start();
    QThread::sleep(static_cast<unsigned long>(seconds));
    const CpuTimes end = cpuTimes(client.processId());
    const double wall = double(clock.nsecsElapsed()) / 1e9;

    std::map<std::string, int> counts;
    for (const testserver::RequestLogEntry &entry : server.requestLog().entries())
        if (entry.sequence > after)
            ++counts[endpointOf(entry)];
    const int refreshesDuring = refreshes() - refreshesBefore;

    // What the intervals call for: one remote-change check per poll interval, each re-checking the
    // subscription (plans, subscription, roles) and asking the feed for the sources and the folder
    // links; the reachability check only when no check answered for 60 s; the upload validation
    // only while an uploaded file awaits it (none here).
    const double checks = double(seconds) / pollInterval;
    const double reachability = pollInterval >= 60 ? double(seconds) / 60 : 0;
    const std::map<std::string, double> expected = {
        {"GET /sapi/subscription/plan?action=get", checks},
        {"GET /sapi/subscription?action=get", checks},
        {"GET /sapi/profile/role?action=get", checks},
        {"GET /sapi/profile/changes?action=get (sources)", checks},
        {"GET /sapi/profile/changes?action=get (folder links)", checks},
        {"GET /sapi/system/information?action=get", reachability},
        {"POST /sapi/media?action=get-validation-status", 0},
    };

    const double own = end.own - start.own;
    const double children = end.children - start.children;
    printf("idle %.1f s, remote-change poll every %d s, %d refreshes while idle\n", wall, pollInterval, refreshesDuring);
    printf("syncclient CPU: %.3f s = %.2f %% of one core (engine runs reaped meanwhile: %.3f s)\n", own,
           100.0 * own / wall, children);
    printf("%-54s %8s %10s\n", "requests per endpoint", "seen", "expected");
    std::map<std::string, std::pair<int, double>> rows;
    for (const auto &entry : expected)
        rows[entry.first] = {0, entry.second};
    for (const auto &entry : counts)
        rows[entry.first].first = entry.second;
    bool asCalledFor = true;
    for (const auto &row : rows) {
        // A tick may fall just before or after either end of the span.
        const bool fits = std::fabs(row.second.first - row.second.second) <= 1.0;
        asCalledFor = asCalledFor && fits;
        printf("%-54s %8d %10.1f%s\n", row.first.c_str(), row.second.first, row.second.second, fits ? "" : "  <--");
    }
    printf("%s\n", asCalledFor ? "requests as the intervals call for" : "requests differ from what the intervals call for");

    client.terminate();
    if (!client.waitForFinished(10000)) {
        client.kill();
        client.waitForFinished(5000);
    }
    return 0;
}
