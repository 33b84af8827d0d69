// The randomized two-device simulation over any number of seeds, in parallel worker processes.
// Prints runs, refreshes, faults injected by kind and failures by class; the report of each
// failing seed (its steps and the engine's log) goes to a file of its own.
//
// Usage: bench_simulation [--seeds N] [--first S] [--rounds R] [--jobs J] [--no-faults]
//                         [--no-left-out] [--real-times] [--out DIR] [--shrink]
//        bench_simulation --replay FILE [--real-times] [--shrink [--class CLASS]]
// --real-times: writes keep the clock's time, as a user's do (a rewrite of the same size waits
// for the next second), instead of moving it on by a second.
// --class: the failure class a replay is shrunk to keep (the first class it found otherwise).
// --no-left-out: none of the items that cannot be synchronised here (links, names too long,
// unreadable files, appends during uploads); a seed plans what it planned before they existed.

#include "support/Simulation.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using namespace simulation;

namespace {

// A non-empty replay path selects the replay of one file; otherwise the seeds are run in worker
// processes. In a replay only realTimes, shrink and failureClass are used.
struct Arguments
{
    int seeds = 100;
    std::uint64_t first = 1;
    int rounds = 8;
    int jobs = 4;
    bool faults = true;
    bool shrink = false;
    bool realTimes = false;
    bool leftOut = true;
    std::string out = "/tmp/simulation-failures";
    std::string replay;
    std::string failureClass;
};

Arguments parseArguments(int argc, char **argv)
{
    Arguments args;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Moves i on to the option's value, so the main loop does not read that value as an
        // option. At the end of the list it gives an empty string, which atoi turns into 0. The
        // number of jobs is raised to at least 1 because worker uses it as its step.
        auto value = [&] { return i + 1 < argc ? std::string(argv[++i]) : std::string(); };
        if (arg == "--seeds")
            args.seeds = std::atoi(value().c_str());
        else if (arg == "--first")
            args.first = std::strtoull(value().c_str(), nullptr, 10);
        else if (arg == "--rounds")
            args.rounds = std::atoi(value().c_str());
        else if (arg == "--jobs")
            args.jobs = std::max(1, std::atoi(value().c_str()));
        else if (arg == "--no-faults")
            args.faults = false;
        else if (arg == "--shrink")
            args.shrink = true;
        else if (arg == "--real-times")
            args.realTimes = true;
        else if (arg == "--no-left-out")
            args.leftOut = false;
        else if (arg == "--out")
            args.out = value();
        else if (arg == "--replay")
            args.replay = value();
        else if (arg == "--class")
            args.failureClass = value();
        else {
            // Exit code 2 stands for a run that could not be started, apart from 1 for failures
            // found.
            std::fprintf(stderr, "unknown argument %s\n", arg.c_str());
            std::exit(2);
        }
    }
    return args;
}

void writeFile(const std::string &path, const std::string &text)
{
    QFile out(QString::fromStdString(path));
    if (out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        out.write(text.data(), qint64(text.size()));
}

// outcome must hold at least one failure, because its first one is the fallback class. The callers
// see to this by asking ok() first.
std::string shrunk(const Outcome &outcome, const Options &options, std::string failureClass = {})
{
    // A class that this run did not produce could not guide the shrinking, so a requested class
    // that is absent gives way to the first one found.
    if (failureClass.empty() || !outcome.failures.count(failureClass))
        failureClass = outcome.failures.begin()->first;
    const Steps smallest = shrink(outcome.steps, failureClass, 200, options);
    // The smallest steps are run once more to get their own report and log. They may pass this
    // time, in which case a note takes the place of the report.
    const Outcome again = replay(smallest, outcome.seed, options);
    return "== shrunk to " + std::to_string(smallest.size()) + " steps (" + failureClass + ")\n" + toText(smallest)
           + (again.ok() ? std::string("(the shrunk steps passed on their last run)\n") : again.report);
}

// One line per seed: "seed refreshes class,class armed:kind=n,... hit:kind=n,...".
std::string summary(const Outcome &outcome)
{
    // main splits this line at blanks, so class and kind names must hold no blanks or commas, and
    // kinds no equals sign.
    std::ostringstream line;
    line << outcome.seed << " " << outcome.refreshes << " ";
    std::string classes;
    for (const auto &[failureClass, description] : outcome.failures)
        classes += (classes.empty() ? "" : ",") + failureClass;
    // The dash keeps the third field from being empty, which would shift the later ones when main
    // reads them.
    line << (classes.empty() ? "-" : classes) << " armed:";
    for (const auto &[kind, count] : outcome.faultsArmed)
        line << kindName(kind) << "=" << count << ",";
    line << " hit:";
    for (const auto &[kind, count] : outcome.faultsHit)
        line << kindName(kind) << "=" << count << ",";
    return line.str();
}

// Each worker takes every jobs-th seed, so the workers share the range without talking to each
// other. With 4 jobs and first = 1, worker 1 runs seeds 2, 6, 10 and so on. Results go back as one
// line per seed through the worker's own pipe.
void worker(const Arguments &args, int index, int fd, int argc, char **argv)
{
    // The application object is created after the fork, so each process has its own and the parent
    // has none to hand down.
    QCoreApplication app(argc, argv);
    for (int i = index; i < args.seeds; i += args.jobs) {
        const std::uint64_t seed = args.first + std::uint64_t(i);
        Options options;
        options.rounds = args.rounds;
        options.faults = args.faults;
        options.realTimes = args.realTimes;
        options.leftOut = args.leftOut;
        const Outcome outcome = runSeed(seed, options);
        if (!outcome.ok()) {
            std::string report = outcome.report;
            if (args.shrink)
                report += shrunk(outcome, options);
            // The report is on disk before the summary line is sent, so a seed that the parent
            // announces as failed has had its file written.
            writeFile(args.out + "/seed-" + std::to_string(seed) + ".txt", report);
        }
        const std::string line = summary(outcome) + "\n";
        if (::write(fd, line.data(), line.size()) < 0)
            break;
    }
}

// Adds up a list such as "a=2,b=1,": a grows by 2 and b by 1. Pieces without an equals sign are
// skipped, and a kind seen for the first time starts at 0.
void add(std::map<std::string, int> &into, const std::string &list)
{
    std::istringstream items(list);
    for (std::string item; std::getline(items, item, ',');) {
        const auto equals = item.find('=');
        if (equals != std::string::npos)
            into[item.substr(0, equals)] += std::atoi(item.c_str() + equals + 1);
    }
}

} // namespace

int main(int argc, char **argv)
{
    const Arguments args = parseArguments(argc, argv);
    if (!args.replay.empty()) {
        QCoreApplication app(argc, argv);
        QFile in(QString::fromStdString(args.replay));
        Steps steps;
        std::string error;
        // The file is parsed only if it could be opened; otherwise the error text stays empty and
        // the message names just the path.
        if (!in.open(QIODevice::ReadOnly) || !parse(in.readAll().toStdString(), &steps, &error)) {
            std::fprintf(stderr, "cannot read %s: %s\n", args.replay.c_str(), error.c_str());
            return 2;
        }
        // Rounds and faults keep their defaults here, as the steps to run come from the file.
        Options options;
        options.realTimes = args.realTimes;
        const Outcome outcome = replay(steps, 0, options);
        // A run that passed has a report only under SIM_LOG=full: its steps, logs and trees.
        std::printf("%s\n", outcome.report.empty() ? "passed" : outcome.report.c_str());
        if (!outcome.ok() && args.shrink)
            std::printf("%s", shrunk(outcome, options, args.failureClass).c_str());
        return outcome.ok() ? 0 : 1;
    }

    // Created before the workers start, because they write their reports into it.
    QDir().mkpath(QString::fromStdString(args.out));
    QElapsedTimer timer;
    timer.start();
    std::vector<int> pipes;
    std::vector<pid_t> children;
    for (int job = 0; job < args.jobs; ++job) {
        int fds[2];
        // The pipe has to exist before the fork, so that both processes hold its ends.
        if (::pipe(fds) != 0)
            return 2;
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(fds[0]);
            worker(args, job, fds[1], argc, argv);
            ::close(fds[1]);
            // _exit does not flush the standard streams, so this must come first. Leaving through
            // _exit also keeps the child from running the exit handlers and static destructors it
            // shares with the parent.
            std::fflush(nullptr);
            ::_exit(0);
        }
        ::close(fds[1]);
        // The parent's write end was closed just above. Later children therefore do not inherit
        // it, and the read end reports its end as soon as this one worker is done.
        pipes.push_back(fds[0]);
        children.push_back(child);
    }

    int runs = 0, refreshes = 0;
    std::map<std::string, int> armed, hit, failures;
    std::vector<std::string> failing;
    // Text received without its newline yet, by the index of the pipe, so that pieces from
    // different workers do not mix.
    std::map<int, std::string> partial;
    // The figures so far: every 250 runs, and at the end.
    auto figures = [&](const char *heading, bool listSeeds) {
        std::printf("%sruns: %d (seeds %llu to %llu, %d rounds, %s%s%s)\n", heading, runs,
                    (unsigned long long)args.first, (unsigned long long)(args.first + args.seeds - 1), args.rounds,
                    args.faults ? "with faults" : "no faults", args.realTimes ? ", real times" : "",
                    args.leftOut ? "" : ", nothing left out");
        std::printf("refreshes: %d\n", refreshes);
        std::printf("time: %.0f s with %d jobs\n", double(timer.elapsed()) / 1000, args.jobs);
        std::printf("faults injected by kind (armed):\n");
        // A kind that was armed but never hit is printed as 0, since the lookup adds the missing
        // entry. A kind armed 3 times and hit once shows as 1 (3).
        for (const auto &[kind, count] : armed)
            std::printf("  %-16s %6d (%d)\n", kind.c_str(), hit[kind], count);
        std::printf("failures by class:%s\n", failures.empty() ? " none" : "");
        for (const auto &[failureClass, count] : failures)
            std::printf("  %-24s %d\n", failureClass.c_str(), count);
        if (listSeeds && !failing.empty()) {
            std::printf("failing seeds (reports in %s):\n", args.out.c_str());
            for (const std::string &seed : failing)
                std::printf("  %s\n", seed.c_str());
        }
        std::fflush(stdout);
    };
    int open = int(pipes.size());
    while (open > 0) {
        // Rebuilt in each round from all the pipes, so that entry i here is still pipe i below.
        std::vector<pollfd> polls;
        for (int fd : pipes)
            polls.push_back({fd, POLLIN, 0});
        if (::poll(polls.data(), polls.size(), -1) < 0)
            break;
        for (std::size_t i = 0; i < polls.size(); ++i) {
            // A closed pipe stays in the list as -1, which poll passes over.
            if (!(polls[i].revents & (POLLIN | POLLHUP)) || pipes[i] < 0)
                continue;
            char buffer[4096];
            // One read may bring several lines or stop in the middle of one. A pipe that has hung
            // up can still hold data, so it is closed only when read returns nothing more.
            const ssize_t got = ::read(pipes[i], buffer, sizeof buffer);
            if (got <= 0) {
                ::close(pipes[i]);
                pipes[i] = -1;
                --open;
                continue;
            }
            std::string &text = partial[int(i)];
            text.append(buffer, std::size_t(got));
            // Takes out each complete line and leaves the rest: after "5 9 - ar" nothing is
            // counted until the remainder and its newline arrive.
            for (auto newline = text.find('\n'); newline != std::string::npos; newline = text.find('\n')) {
                const std::string line = text.substr(0, newline);
                text.erase(0, newline + 1);
                std::istringstream words(line);
                std::string seed, count, classes, armedList, hitList;
                words >> seed >> count >> classes >> armedList >> hitList;
                ++runs;
                refreshes += std::atoi(count.c_str());
                // 6 is the length of "armed:" and 4 that of "hit:". A change to these words in
                // summary has to be made here too.
                add(armed, armedList.substr(6));
                add(hit, hitList.substr(4));
                if (classes != "-") {
                    failing.push_back(seed + " (" + classes + ")");
                    std::istringstream list(classes);
                    // A seed with two classes counts once in each, so the classes can add up to
                    // more than the number of failing seeds.
                    for (std::string c; std::getline(list, c, ',');)
                        ++failures[c];
                    std::printf("seed %s failed: %s\n", seed.c_str(), classes.c_str());
                }
                if (runs % 50 == 0)
                    std::printf("%d runs, %.0f s\n", runs, double(timer.elapsed()) / 1000);
                // The figures in between leave out the list of failing seeds, which were printed
                // as they came in.
                if (runs % 250 == 0)
                    figures("\n-- so far: ", false);
                std::fflush(stdout);
            }
        }
    }
    for (pid_t child : children)
        ::waitpid(child, nullptr, 0);

    figures("\n", true);
    // Any failing seed makes the exit code 1, so a script can tell the outcome without reading the
    // output.
    return failing.empty() ? 0 : 1;
}
