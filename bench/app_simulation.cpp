// The randomized run of the whole application over any number of seeds, one after the other (each
// runs a tray of its own on the display). Prints each seed's result and the failures by class; the
// report of a failing seed (its actions and the tray's log) goes to a file of its own, which
// --replay runs again (APP_SIM_KEEP=FILE keeps the whole tray and engine log of a failing run there).
// Needs an X display with a tray host: run it under scripts/with-display.
//
// Usage: bench_app_simulation [--seeds N] [--first S] [--actions K] [--out DIR] [--verbose]
//        bench_app_simulation --replay FILE

#include "support/AppSimulation.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

using namespace appsimulation;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int seeds = 20;
    std::uint64_t first = 1;
    Options options;
    std::string out = "/tmp/app-simulation-failures";
    std::string replayFile;
    bool verbose = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&] { return i + 1 < argc ? std::string(argv[++i]) : std::string(); };
        if (arg == "--seeds")
            seeds = std::atoi(value().c_str());
        else if (arg == "--first")
            first = std::strtoull(value().c_str(), nullptr, 10);
        else if (arg == "--actions")
            options.actions = std::atoi(value().c_str());
        else if (arg == "--out")
            out = value();
        else if (arg == "--verbose")
            verbose = true;
        else if (arg == "--replay")
            replayFile = value();
        else {
            std::fprintf(stderr, "unknown argument %s\n", arg.c_str());
            return 2;
        }
    }
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr, "no display: run under scripts/with-display\n");
        return 2;
    }
    if (!replayFile.empty()) {
        QFile in(QString::fromStdString(replayFile));
        Actions actions;
        std::string error;
        // A report holds other lines after the actions: only those that read as actions count.
        std::string text;
        if (in.open(QIODevice::ReadOnly)) {
            for (const QByteArray &line : in.readAll().split('\n')) {
                Actions one;
                if (parse(line.toStdString(), &one) && !one.empty())
                    text += line.toStdString() + "\n";
            }
        }
        if (!parse(text, &actions, &error) || actions.empty()) {
            std::fprintf(stderr, "no actions in %s %s\n", replayFile.c_str(), error.c_str());
            return 2;
        }
        const Outcome outcome = replay(actions);
        if (verbose && outcome.ok())
            std::printf("%s", toText(outcome.actions).c_str());
        std::printf("%s\n", outcome.ok() ? "passed" : outcome.report.c_str());
        return outcome.ok() ? 0 : 1;
    }
    QDir().mkpath(QString::fromStdString(out));
    std::map<std::string, int> failures;
    int passed = 0;
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < seeds; ++i) {
        const std::uint64_t seed = first + std::uint64_t(i);
        QElapsedTimer run;
        run.start();
        const Outcome outcome = runSeed(seed, options);
        if (outcome.ok()) {
            ++passed;
            std::printf("seed %llu passed in %.0f s\n", (unsigned long long)seed, run.elapsed() / 1000.0);
            if (verbose)
                std::printf("%s", toText(outcome.actions).c_str());
        } else {
            const std::string path = out + "/seed-" + std::to_string(seed) + ".txt";
            QFile report(QString::fromStdString(path));
            if (report.open(QIODevice::WriteOnly | QIODevice::Truncate))
                report.write(outcome.report.data(), qint64(outcome.report.size()));
            for (const auto &[failureClass, description] : outcome.failures)
                ++failures[failureClass];
            std::printf("seed %llu FAILED (%s) in %.0f s: %s\n", (unsigned long long)seed,
                        outcome.failures.begin()->first.c_str(), run.elapsed() / 1000.0, path.c_str());
        }
        std::fflush(stdout);
    }
    std::printf("%d seeds, %d passed, %d failed, %.0f s\n", seeds, passed, seeds - passed, clock.elapsed() / 1000.0);
    for (const auto &[failureClass, count] : failures)
        std::printf("  %s: %d\n", failureClass.c_str(), count);
    return passed == seeds ? 0 : 1;
}
