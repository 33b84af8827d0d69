// bench_items_left_out [ITEMS] [RUNS]
//
// What many items left out cost a refresh with nothing to do, beside the same refresh with none:
// ITEMS (default 10 000) server files whose names are too long to land here, each refresh telling
// them all as left out. A third account holds as many ordinary files, all synced and none left
// out: what any account of that many files pays for its cache, the items left out apart.
//   - engine: the real engine process against the test server, heard by a stand-in tray that holds
//     the set it was told: the wall time, the engine's CPU time and its page faults of a quiet
//     refresh (median of RUNS, default 6; the CPU time and the faults hold still on a loaded
//     machine where the wall time does not: each page of new memory first touched costs a fault),
//     the bytes of its messages and the lines it adds to the engine's log;
//   - tray: the messages of that quiet refresh replayed into the real tray icon and notify
//     controller, whose list already holds the set: the time they take on the main thread (median
//     of RUNS) and the lines they log.
// SYNC_TEST_ENGINE names another build's engine, to take the figures of that build's engine
// (the tray's are this build's, fed that engine's messages). BENCH_ENGINE_WRAPPER runs the quiet
// refreshes of one account through a program and its arguments (say "perf record -g -o FILE"),
// those of the account BENCH_WRAPPED names: none, left-out (the default) or synced.
#include "app/common/AppConfig.h"
#include "app/common/BrandLoader.h"
#include "app/common/BrandingInterface.h"
#include "bench/BenchSupport.h"
#include "bench/TrayBench.h"
#include "common/client/ClientConfig.h"
#include "common/utils/PlatformAdapter.h"
#include "components/notifycontroller/NotifyController.h"
#include "support/EngineFrames.h"
#include "support/LogCapture.h"
#include "support/SyncScenario.h"
#include "widgets/trayicon/ClientTrayIcon.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

std::size_t lineCount(const std::string &text)
{
    return std::size_t(std::count(text.begin(), text.end(), '\n'));
}

// What the children waited for so far used: the engines (the test server runs here).
struct Usage
{
    double cpuSeconds = 0;
    double pageFaults = 0;

    static Usage ofChildren()
    {
        rusage usage{};
        getrusage(RUSAGE_CHILDREN, &usage);
        const auto seconds = [](const timeval &time) { return double(time.tv_sec) + double(time.tv_usec) / 1e6; };
        return {seconds(usage.ru_utime) + seconds(usage.ru_stime), double(usage.ru_minflt + usage.ru_majflt)};
    }
};

struct Figures
{
    double engineSeconds = 0;
    double engineCpuSeconds = 0;
    double enginePageFaults = 0;
    std::size_t bytes = 0;
    std::size_t engineLines = 0;
    double traySeconds = 0;
    std::size_t trayLines = 0;
    bool told = false;
};

// The engine's messages as the tray's reader hands them to the main thread.
std::vector<std::pair<QString, QJsonObject>> messages(const QByteArray &received)
{
    std::vector<std::pair<QString, QJsonObject>> result;
    for (const QByteArray &frame : received.split('\0')) {
        const QJsonObject message = QJsonDocument::fromJson(frame).object();
        if (!message.isEmpty())
            result.emplace_back(message.value("x-category").toString(), message.value("x-body").toObject());
    }
    return result;
}

void deliver(NotifyController &notify, const std::vector<std::pair<QString, QJsonObject>> &bodies)
{
    for (const auto &[category, body] : bodies) {
        if (category == "SYNC_PROCESS_STATUS")
            notify.syncStatusChanged(body);
        else if (category == "REFRESH_SOURCE_STATUS")
            notify.syncSourceStatusChanged(body);
        else if (category == "SOURCE_ITEM_EXCLUDED")
            notify.sourceItemExcluded(body);
        else if (category == "SOURCE_CHANGES")
            notify.sourceChangesReceived(body);
    }
}

// One account whose server holds `items` names too long for this computer (or, `synced`, as many
// ordinary files that come down), synced once and heard by a stand-in tray that holds the set
// then told.
struct Account
{
    Account(int items, bool synced, const char *name)
        : wrapped(!qEnvironmentVariableIsEmpty("BENCH_ENGINE_WRAPPER")
                  && qEnvironmentVariable("BENCH_WRAPPED", "left-out") == QLatin1String(name))
    {
        device = scenario.addDevice("A");
        if (!device)
            return;
        frames.emplace(*device);
        for (int index = 0; index < items; ++index) {
            if (synced)
                scenario.serverWrite("file " + std::to_string(index) + ".txt", "lands here");
            else
                scenario.serverWrite(std::to_string(index) + std::string(300, 'n'), "cannot land here");
        }
        if (!isSuccess(frames->refresh(scenario, *device)))
            std::fprintf(stderr, "the first refresh failed\n");
        first = messages(frames->received());
        held = frames->holdAsTray(*device);
    }

    // One quiet refresh: its wall time; what its engine used in `used`.
    double quietRefresh(Usage &used)
    {
        const std::size_t logBefore = lineCount(device->log());
        const QStringList wrapper =
            wrapped ? qEnvironmentVariable("BENCH_ENGINE_WRAPPER").split(' ', Qt::SkipEmptyParts) : QStringList();
        const Usage before = Usage::ofChildren();
        QElapsedTimer timer;
        timer.start();
        if (!isSuccess(frames->refresh(scenario, *device, wrapper)))
            std::fprintf(stderr, "a quiet refresh failed\n");
        const double seconds = Bench::seconds(timer);
        const Usage after = Usage::ofChildren();
        used = {after.cpuSeconds - before.cpuSeconds, after.pageFaults - before.pageFaults};
        logLines = lineCount(device->log()) - logBefore;
        quiet = frames->received();
        return seconds;
    }

    bool wrapped;
    SyncScenario scenario;
    SyncScenario::Device *device = nullptr;
    std::optional<EngineFrames> frames;
    std::vector<std::pair<QString, QJsonObject>> first;
    QByteArray quiet;
    std::size_t logLines = 0;
    bool held = false;
};

// The tray heard the account's first refresh, then its quiet ones: their cost on the main thread.
void trayFigures(const Account &account, int runs, const BrandingInterface *brand, ClientConfig &config,
                 Figures &figures)
{
    ClientTrayIcon tray(brand, config);
    std::unique_ptr<NotifyController> notify = NotifyControllerUtils::getNotifyController(&tray, brand, &config);
    notify->setupUser();
    notify->setupHistoryStore();
    deliver(*notify, account.first);
    const auto quietMessages = messages(account.quiet);
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        LogCapture log;
        QElapsedTimer timer;
        timer.start();
        deliver(*notify, quietMessages);
        times.push_back(Bench::seconds(timer));
        figures.trayLines = log.lines().size();
    }
    figures.traySeconds = median(times);
    notify->loggedOut();
}

} // namespace

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/.config").toUtf8());
    QApplication app(argc, argv);
    const int items = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 6;

    int failure = 0;
    TrayBench bench = setUpTrayBench("bench_items_left_out", home.path(), failure);
    if (failure)
        return failure;
    BrandingInterface *brand = bench.brand;
    std::unique_ptr<ClientConfig> &config = bench.config;

    std::printf("engine: %s\n", SyncScenario::enginePath().toStdString().c_str());
    Account empty(0, false, "none");
    Account full(items, false, "left-out");
    Account synced(items, true, "synced");
    if (!empty.device || !full.device || !synced.device)
        return 1;
    // Side by side, so that a machine whose load changes weighs on all alike.
    std::vector<double> emptyTimes;
    std::vector<double> fullTimes;
    std::vector<double> syncedTimes;
    std::vector<Usage> emptyUsed(static_cast<std::size_t>(runs));
    std::vector<Usage> fullUsed(static_cast<std::size_t>(runs));
    std::vector<Usage> syncedUsed(static_cast<std::size_t>(runs));
    for (std::size_t run = 0; run < std::size_t(runs); ++run) {
        emptyTimes.push_back(empty.quietRefresh(emptyUsed[run]));
        fullTimes.push_back(full.quietRefresh(fullUsed[run]));
        syncedTimes.push_back(synced.quietRefresh(syncedUsed[run]));
    }
    const auto medianOf = [](const std::vector<Usage> &used, double Usage::*figure) {
        std::vector<double> values;
        for (const Usage &one : used)
            values.push_back(one.*figure);
        return median(values);
    };
    Figures none;
    Figures many;
    Figures files;
    none.engineSeconds = median(emptyTimes);
    many.engineSeconds = median(fullTimes);
    files.engineSeconds = median(syncedTimes);
    none.engineCpuSeconds = medianOf(emptyUsed, &Usage::cpuSeconds);
    many.engineCpuSeconds = medianOf(fullUsed, &Usage::cpuSeconds);
    files.engineCpuSeconds = medianOf(syncedUsed, &Usage::cpuSeconds);
    none.enginePageFaults = medianOf(emptyUsed, &Usage::pageFaults);
    many.enginePageFaults = medianOf(fullUsed, &Usage::pageFaults);
    files.enginePageFaults = medianOf(syncedUsed, &Usage::pageFaults);
    none.bytes = std::size_t(empty.quiet.size());
    many.bytes = std::size_t(full.quiet.size());
    files.bytes = std::size_t(synced.quiet.size());
    none.engineLines = empty.logLines;
    many.engineLines = full.logLines;
    files.engineLines = synced.logLines;
    many.told = full.held;
    trayFigures(empty, runs, brand, *config, none);
    trayFigures(full, runs, brand, *config, many);
    trayFigures(synced, runs, brand, *config, files);
    // The ratios are those of the items left out: to no file at all, and to as many files synced.
    const std::string count = std::to_string(items);
    std::printf("quiet refresh             %12s %12s %7s %12s %7s\n", "0 left out", (count + " left out").c_str(),
                "ratio", (count + " synced").c_str(), "ratio");
    const auto row = [](const char *what, double a, double b, double c, const char *format) {
        std::printf("%-25s ", what);
        std::printf(format, a);
        std::printf(" ");
        std::printf(format, b);
        std::printf(" %7.2f ", a > 0 ? b / a : 0.0);
        std::printf(format, c);
        std::printf(" %7.2f\n", c > 0 ? b / c : 0.0);
    };
    row("engine: wall time (s)", none.engineSeconds, many.engineSeconds, files.engineSeconds, "%12.3f");
    row("engine: CPU time (s)", none.engineCpuSeconds, many.engineCpuSeconds, files.engineCpuSeconds, "%12.3f");
    row("engine: page faults", none.enginePageFaults, many.enginePageFaults, files.enginePageFaults, "%12.0f");
    row("engine: message bytes", double(none.bytes), double(many.bytes), double(files.bytes), "%12.0f");
    row("engine: log lines", double(none.engineLines), double(many.engineLines), double(files.engineLines),
        "%12.0f");
    row("tray: main thread (ms)", none.traySeconds * 1000, many.traySeconds * 1000, files.traySeconds * 1000,
        "%12.3f");
    row("tray: log lines", double(none.trayLines), double(many.trayLines), double(files.trayLines), "%12.0f");
    if (!many.told)
        std::printf("(this engine tells no set the tray can hold)\n");
    return 0;
}
