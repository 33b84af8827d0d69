#include "support/Simulation.h"

#include "qt/http/QNetworkHttpRequestManager.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <sys/stat.h>
#include <sys/time.h>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <random>
#include <sstream>

namespace simulation {

namespace {

const QString faultLibrary = QStringLiteral(SYNC_BUILD_DIR "/testlib/libsyncfaultshim.so");
const int runDeadlineMs = 120000;

std::string nfc(const std::string &text)
{
    return QString::fromStdString(text).normalized(QString::NormalizationForm_C).toStdString();
}

std::string nfd(const std::string &text)
{
    return QString::fromStdString(text).normalized(QString::NormalizationForm_D).toStdString();
}

std::string lower(const std::string &text)
{
    return QString::fromStdString(text).toLower().toStdString();
}

std::string parentOf(const std::string &path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string nameOf(const std::string &path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string join(const std::string &parent, const std::string &name)
{
    return parent.empty() ? name : parent + "/" + name;
}

bool isBelow(const std::string &path, const std::string &folder)
{
    return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/';
}

const char *sideName(Side side)
{
    switch (side) {
    case Side::A:
        return "A";
    case Side::B:
        return "B";
    case Side::Server:
        return "S";
    }
    return "?";
}

bool sideOf(const std::string &text, Side *side)
{
    if (text == "A")
        *side = Side::A;
    else if (text == "B")
        *side = Side::B;
    else if (text == "S")
        *side = Side::Server;
    else
        return false;
    return true;
}

const char *const opNames[] = {"write", "write-same-size", "truncate", "mkdir", "rename", "move", "remove"};
const char *const faultNames[] = {"none",  "http-error", "error-envelope", "drop-upload", "drop-download",
                                  "stall", "kill",       "store-write",    "unreadable"};

// Unique per token; the token comes first, so contents of one size still differ.
std::string makeContent(const std::string &token, std::size_t size)
{
    std::string content = token + ":";
    std::uint64_t state = 1469598103934665603ULL;
    for (char c : token)
        state = (state ^ std::uint8_t(c)) * 1099511628211ULL;
    while (content.size() < size) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        content.push_back(char('a' + (state >> 59) % 26));
        if ((state >> 40) % 61 == 0)
            content.push_back('\n');
    }
    content.resize(size);
    return content;
}

// What a side holds at one path, as spelt on its disk.
struct Item
{
    bool folder = false;
    qint64 size = 0;
    std::string md5;
};
using Listing = std::map<std::string, Item>;

bool isHidden(const std::string &path)
{
    return path.rfind(".", 0) == 0 || path.find("/.") != std::string::npos;
}

Listing listDisk(const std::string &root)
{
    Listing listing;
    const QString base = QString::fromStdString(root);
    QDirIterator it(base, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QFileInfo info = it.fileInfo();
        const std::string relative = file.mid(base.size() + 1).toStdString();
        if (isHidden(relative))
            continue;
        Item item;
        item.folder = info.isDir();
        if (!item.folder) {
            QFile in(file);
            if (in.open(QIODevice::ReadOnly)) {
                const QByteArray content = in.readAll();
                item.size = content.size();
                item.md5 = SyncScenario::md5(content.toStdString());
            }
        }
        listing[relative] = item;
    }
    return listing;
}

Listing listServer(testserver::TestServer &server, const std::string &user)
{
    Listing listing;
    for (const auto &entry : server.state().tree(user)) {
        if (entry.trashed || entry.path == "/" || (!entry.folder && entry.md5.empty()))
            continue;
        Item item;
        item.folder = entry.folder;
        item.size = entry.size;
        item.md5 = entry.md5;
        listing[entry.path.substr(1)] = item;
    }
    return listing;
}

const std::string emptyMd5 = SyncScenario::md5("");

// The engine leaves empty files and hidden names (its own lock files among them) out on
// purpose, so a path where any side holds one is not compared; nor is the content a file had
// before it was emptied, which the other sides keep wherever it goes.
void dropEmptyFiles(std::vector<SyncScenario::Tree *> trees, const std::set<std::string> &emptied = {})
{
    std::set<std::string> empty;
    for (const SyncScenario::Tree *tree : trees) {
        for (const auto &[path, entry] : *tree) {
            if ((!entry.folder && entry.size == 0) || isHidden(path) || (!entry.folder && emptied.count(entry.md5)))
                empty.insert(path);
        }
    }
    for (SyncScenario::Tree *tree : trees) {
        for (const std::string &path : empty)
            tree->erase(path);
    }
}

struct Endpoint
{
    const char *path;
    const char *action;
};
const Endpoint endpoints[] = {
    {"/sapi/profile/changes", "get"},   {"/sapi/media/folder", "get"},     {"/sapi/media/folder", "save"},
    {"/sapi/media/folder", "softdelete"}, {"/sapi/media", "get"},           {"/sapi/media", "softdelete"},
    {"/sapi/upload/*", "save-metadata"}, {"/sapi/upload/*", "save"},        {"/sapi/download/file", ""},
    {"/sapi/media/folder/root", "get"},
};

const char *const fileNames[] = {"a.txt", "b.txt", "notes.md", "Café.txt", "naïve.txt", "Report.doc", "été.txt", "x.bin"};
const char *const folderNames[] = {"docs", "Résumé", "photos", "Ärger", "work", "Sub"};

// The clock file times are taken from has passed the given second.
void waitForTheSecondAfter(time_t second)
{
    for (;;) {
        timespec now {};
        ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
        if (now.tv_sec > second)
            return;
        ::usleep(10000);
    }
}

// ---- the run ----

class Runner
{
public:
    Runner(std::uint64_t seed, Options options)
        : m_rng(seed)
        , m_options(std::move(options))
    {
        m_outcome.seed = seed;
    }

    bool start();
    void execute(const Step &step);
    void planRound(int round);
    void finish();
    Outcome take() { return std::move(m_outcome); }

private:
    struct EngineRun
    {
        int status = -1;
        bool killed = false;
        bool crashed = false;
        bool hung = false;
        qint64 ms = 0;
        std::string output;
        std::string stacks; // of a hung engine
    };

    SyncScenario::Device &device(Side side) { return side == Side::A ? *m_a : *m_b; }
    Listing listing(Side side);
    testserver::ServerState &state() { return m_scenario->server().state(); }
    qint64 serverIdOf(const std::string &path)
    {
        return path.empty() ? state().rootFolderId(m_scenario->user()) : state().findItem(m_scenario->user(), "/" + path);
    }

    bool apply(Side side, const Operation &op, std::string *why);
    bool applyLocal(SyncScenario::Device &device, const Operation &op, std::string *why);
    bool applyServer(const Operation &op, std::string *why);
    void excuse(const Listing &listing, const std::string &path);
    void noteWrite(Side side, const std::string &path, const std::string &oldMd5, const std::string &newMd5);
    // False when the refresh failed a check or ended with an error without a fault.
    bool refresh(Side side, const Fault &fault);
    EngineRun runEngine(SyncScenario::Device &device, const QProcessEnvironment &extra, int killAfterMs);
    EngineRun runInProcess(SyncScenario::Device &device, int watchdogMillis);
    void roundEnd();
    void fail(const std::string &failureClass, const std::string &description);
    void settle();
    void check();

    // Planning.
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_rng); }
    bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(m_rng) < p; }
    std::string token() { return "s" + std::to_string(m_outcome.seed) + "." + std::to_string(++m_tokens); }
    std::size_t contentSize();
    std::string spell(Side side, const std::string &name);
    bool planOperation(Side side, Operation *op);
    void planPair();
    Fault planFault(Side side);
    void applyPlanned(Side side, const Operation &op)
    {
        Step step;
        step.type = Step::Apply;
        step.side = side;
        step.op = op;
        execute(step);
    }

    std::mt19937_64 m_rng;
    Options m_options;
    Outcome m_outcome;
    std::unique_ptr<SyncScenario> m_scenario;
    SyncScenario::Device *m_a = nullptr;
    SyncScenario::Device *m_b = nullptr;
    int m_tokens = 0;
    qint64 m_refreshMsTotal = 0;
    int m_refreshRuns = 0;

    // Contents that were the latest somewhere at a round end, where they were seen, and those a
    // later user operation deleted or replaced.
    std::map<std::string, std::string> m_kept;
    std::set<std::string> m_excused;
    std::set<std::string> m_emptied;
    // Conflicting edits: the sides that wrote each file's versions, in order, and those that wrote
    // at each path.
    std::map<std::string, std::string> m_tokenOf; // md5 -> the token of the write that made it
    std::map<std::string, int> m_lineageOf;
    std::map<int, std::vector<Side>> m_lineageWriters;
    // With the content each put there: one content brought to a path by two sides (a move made
    // on both) is no conflict.
    std::map<std::string, std::vector<std::pair<Side, std::string>>> m_pathWriters;
    int m_lineages = 0;

    // Where each device's log stood before its last refresh.
    std::map<Side, std::pair<std::size_t, std::size_t>> m_lastLog;
    // Whether each device's last refresh met no fault and succeeded.
    std::map<Side, bool> m_cleanBefore{{Side::A, true}, {Side::B, true}};
    std::vector<std::string> m_failedLogs;
    // The engine's log of each refresh of the current round, and of the round that lost a content.
    std::vector<std::string> m_roundLogs;
    std::vector<std::string> m_lostLogs;
    std::set<std::string> m_reportedLost;
};

Listing Runner::listing(Side side)
{
    return side == Side::Server ? listServer(m_scenario->server(), m_scenario->user()) : listDisk(device(side).root());
}

bool Runner::start()
{
    m_scenario = std::make_unique<SyncScenario>();
    m_a = m_scenario->addDevice("A");
    m_b = m_scenario->addDevice("B");
    if (!m_a || !m_b) {
        fail("setup", "the devices could not log in");
        return false;
    }
    return true;
}

void Runner::fail(const std::string &failureClass, const std::string &description)
{
    m_outcome.failures.emplace(failureClass, description);
}

void Runner::excuse(const Listing &listing, const std::string &path)
{
    for (const auto &[where, item] : listing) {
        if ((where == path || isBelow(where, path)) && !item.folder)
            m_excused.insert(item.md5);
    }
}

void Runner::noteWrite(Side side, const std::string &path, const std::string &oldMd5, const std::string &newMd5)
{
    int lineage = 0;
    const auto known = m_lineageOf.find(oldMd5);
    if (!oldMd5.empty() && oldMd5 != emptyMd5 && known != m_lineageOf.end())
        lineage = known->second;
    else
        lineage = ++m_lineages;
    m_lineageOf[newMd5] = lineage;
    m_lineageWriters[lineage].push_back(side);
    m_pathWriters[lower(nfc(path))].emplace_back(side, newMd5);
}

bool Runner::apply(Side side, const Operation &op, std::string *why)
{
    return side == Side::Server ? applyServer(op, why) : applyLocal(device(side), op, why);
}

bool Runner::applyLocal(SyncScenario::Device &dev, const Operation &op, std::string *why)
{
    const Side side = &dev == m_a ? Side::A : Side::B;
    const std::string full = dev.path(op.path);
    struct stat info {};
    const bool exists = ::lstat(full.c_str(), &info) == 0;
    const bool isFolder = exists && S_ISDIR(info.st_mode);
    const std::string parent = parentOf(op.path);
    struct stat parentInfo {};
    const bool parentIsFolder = ::stat(dev.path(parent).c_str(), &parentInfo) == 0 && S_ISDIR(parentInfo.st_mode);
    // Two names that compose alike would be one item for the server: a side never holds both.
    auto nameTaken = [&](const std::string &folder, const std::string &name, const std::string &self) {
        QDir dir(QString::fromStdString(folder.empty() ? dev.root() : dev.path(folder)));
        for (const QString &entry : dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
            const std::string existing = entry.toStdString();
            if (existing != self && nfc(existing) == nfc(name))
                return true;
        }
        return false;
    };

    switch (op.kind) {
    case Operation::Write:
    case Operation::WriteSameSize:
    case Operation::Truncate: {
        if (op.kind != Operation::Write && !exists) {
            *why = "no such file";
            return false;
        }
        if (isFolder) {
            *why = "a folder";
            return false;
        }
        if (!parentIsFolder) {
            *why = "no parent folder";
            return false;
        }
        if (!exists && nameTaken(parent, nameOf(op.path), {})) {
            *why = "name taken";
            return false;
        }
        std::string oldMd5;
        if (exists) {
            oldMd5 = SyncScenario::md5(dev.read(op.path));
            m_excused.insert(oldMd5);
            if (op.kind == Operation::Truncate)
                m_emptied.insert(oldMd5);
        }
        const std::string content = op.kind == Operation::Truncate ? std::string() : makeContent(op.token, op.size);
        if (exists && m_options.realTimes && std::int64_t(content.size()) == std::int64_t(info.st_size))
            waitForTheSecondAfter(info.st_mtim.tv_sec);
        const int fd = ::open(full.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0 || ::write(fd, content.data(), content.size()) != ssize_t(content.size())) {
            if (fd >= 0)
                ::close(fd);
            *why = "write failed";
            return false;
        }
        ::close(fd);
        // The engine tells an edit by size and whole-second time; one that keeps both is beyond
        // any scanner of its kind, so every write here moves the time on by a second at least
        // (with real times, a rewrite of the same size waited for the next second above).
        if (exists && !m_options.realTimes) {
            struct stat after {};
            ::stat(full.c_str(), &after);
            if (after.st_mtim.tv_sec <= info.st_mtim.tv_sec) {
                const timespec times[2] = {{0, UTIME_OMIT}, {info.st_mtim.tv_sec + 1, 0}};
                ::utimensat(AT_FDCWD, full.c_str(), times, 0);
            }
        }
        noteWrite(side, op.path, oldMd5, SyncScenario::md5(content));
        m_tokenOf[SyncScenario::md5(content)] = op.token;
        return true;
    }
    case Operation::Mkdir:
        if (exists || !parentIsFolder || nameTaken(parent, nameOf(op.path), {})) {
            *why = exists ? "exists" : !parentIsFolder ? "no parent folder" : "name taken";
            return false;
        }
        if (::mkdir(full.c_str(), 0755) != 0) {
            *why = "mkdir failed";
            return false;
        }
        return true;
    case Operation::Rename:
    case Operation::Move: {
        if (!exists) {
            *why = "no such item";
            return false;
        }
        const std::string newParent = op.kind == Operation::Rename ? parent : op.target;
        const std::string name = op.kind == Operation::Rename ? op.target : nameOf(op.path);
        const std::string destination = join(newParent, name);
        struct stat folderInfo {};
        if (::stat(dev.path(newParent).c_str(), &folderInfo) != 0 || !S_ISDIR(folderInfo.st_mode)) {
            *why = "no target folder";
            return false;
        }
        if (destination == op.path || newParent == op.path || isBelow(newParent, op.path)) {
            *why = "into itself";
            return false;
        }
        struct stat targetInfo {};
        if (::lstat(dev.path(destination).c_str(), &targetInfo) == 0
            || nameTaken(newParent, name, newParent == parent ? nameOf(op.path) : std::string())) {
            *why = "target taken";
            return false;
        }
        if (::rename(full.c_str(), dev.path(destination).c_str()) != 0) {
            *why = "rename failed";
            return false;
        }
        const Listing after = listDisk(dev.root());
        for (const auto &[where, item] : after) {
            if (!item.folder && (where == destination || isBelow(where, destination)))
                m_pathWriters[lower(nfc(where))].emplace_back(side, item.md5);
        }
        return true;
    }
    case Operation::Remove: {
        if (!exists) {
            *why = "no such item";
            return false;
        }
        excuse(listDisk(dev.root()), op.path);
        const QString target = QString::fromStdString(full);
        const bool removed = isFolder ? QDir(target).removeRecursively() : QFile::remove(target);
        if (!removed) {
            *why = "remove failed";
            return false;
        }
        return true;
    }
    }
    return false;
}

bool Runner::applyServer(const Operation &op, std::string *why)
{
    const std::string &user = m_scenario->user();
    const qint64 id = serverIdOf(op.path);
    const Listing before = listServer(m_scenario->server(), user);
    const auto found = before.find(op.path);
    const bool isFolder = found != before.end() && found->second.folder;
    // The listing shows one item per path, and the server may hold two at one (a file sent where
    // a rename had just put another): what an operation replaces is read by the item's id.
    const std::vector<testserver::ServerState::TreeEntry> entries = state().tree(user);
    std::map<qint64, qint64> parentOfId;
    for (const auto &entry : entries)
        parentOfId[entry.id] = entry.parentId;
    const auto excuseItem = [&](qint64 itemId) {
        for (const auto &entry : entries) {
            if (entry.trashed || entry.folder || entry.md5.empty())
                continue;
            qint64 at = entry.id;
            for (int depth = 0; at && at != itemId && depth < 256; ++depth)
                at = parentOfId.count(at) ? parentOfId[at] : 0;
            if (at == itemId)
                m_excused.insert(entry.md5);
        }
    };
    const auto contentOf = [&](qint64 itemId) {
        for (const auto &entry : entries) {
            if (entry.id == itemId && !entry.trashed)
                return entry.md5;
        }
        return std::string();
    };
    auto siblingTaken = [&](const std::string &folder, const std::string &name) {
        for (const auto &[where, item] : before) {
            if (parentOf(where) == folder && nfc(nameOf(where)) == nfc(name))
                return true;
        }
        return false;
    };
    testserver::ServerState::ControlResult result;
    switch (op.kind) {
    case Operation::Write:
    case Operation::WriteSameSize:
    case Operation::Truncate: {
        if (id && isFolder) {
            *why = "a folder";
            return false;
        }
        if (!id && op.kind != Operation::Write) {
            *why = "no such file";
            return false;
        }
        const std::string content = op.kind == Operation::Truncate ? std::string() : makeContent(op.token, op.size);
        std::string oldMd5;
        if (id) {
            oldMd5 = contentOf(id);
            m_excused.insert(oldMd5);
            if (op.kind == Operation::Truncate)
                m_emptied.insert(oldMd5);
            result = state().modifyFile(user, id, content);
        } else {
            const qint64 parent = serverIdOf(parentOf(op.path));
            if (!parent || siblingTaken(parentOf(op.path), nameOf(op.path))) {
                *why = parent ? "name taken" : "no parent folder";
                return false;
            }
            result = state().createFile(user, parent, nameOf(op.path), content);
        }
        if (result.ok()) {
            noteWrite(Side::Server, op.path, oldMd5, SyncScenario::md5(content));
            m_tokenOf[SyncScenario::md5(content)] = op.token;
        }
        break;
    }
    case Operation::Mkdir: {
        const qint64 parent = serverIdOf(parentOf(op.path));
        if (id || !parent || siblingTaken(parentOf(op.path), nameOf(op.path))) {
            *why = id ? "exists" : parent ? "name taken" : "no parent folder";
            return false;
        }
        result = state().createFolder(user, parent, nameOf(op.path));
        break;
    }
    case Operation::Rename:
    case Operation::Move: {
        if (!id) {
            *why = "no such item";
            return false;
        }
        const std::string newParent = op.kind == Operation::Rename ? parentOf(op.path) : op.target;
        const std::string name = op.kind == Operation::Rename ? op.target : nameOf(op.path);
        const std::string destination = join(newParent, name);
        const qint64 parent = serverIdOf(newParent);
        if (!parent || destination == op.path || newParent == op.path || isBelow(newParent, op.path)) {
            *why = parent ? "into itself" : "no target folder";
            return false;
        }
        bool taken = false;
        for (const auto &[where, item] : before) {
            if (parentOf(where) == newParent && nfc(nameOf(where)) == nfc(name) && where != op.path)
                taken = true;
        }
        if (taken) {
            *why = "target taken";
            return false;
        }
        result = op.kind == Operation::Rename ? state().renameItem(user, id, name) : state().moveItem(user, id, parent);
        if (result.ok()) {
            for (const auto &[where, item] : before) {
                if (!item.folder && (where == op.path || isBelow(where, op.path)))
                    m_pathWriters[lower(nfc(destination + where.substr(op.path.size())))].emplace_back(Side::Server,
                                                                                                       item.md5);
            }
        }
        break;
    }
    case Operation::Remove:
        if (!id) {
            *why = "no such item";
            return false;
        }
        excuseItem(id);
        result = state().trashItem(user, id);
        break;
    }
    if (!result.ok()) {
        *why = "refused: " + result.error;
        return false;
    }
    return true;
}

Runner::EngineRun Runner::runEngine(SyncScenario::Device &dev, const QProcessEnvironment &extra, int killAfterMs)
{
    EngineRun run;
    QProcessEnvironment env = m_scenario->environment(dev);
    for (const QString &key : extra.keys())
        env.insert(key, extra.value(key));
    QProcess engine;
    engine.setProcessEnvironment(env);
    engine.setProcessChannelMode(QProcess::MergedChannels);
    QElapsedTimer timer;
    timer.start();
    engine.start(SyncScenario::enginePath(), {"--refresh"});
    if (!engine.waitForStarted(30000)) {
        run.crashed = true;
        run.output = "the engine did not start";
        return run;
    }
    if (killAfterMs >= 0 && !engine.waitForFinished(killAfterMs)) {
        engine.kill();
        engine.waitForFinished(10000);
        run.killed = true;
    } else if (engine.state() != QProcess::NotRunning && !engine.waitForFinished(runDeadlineMs)) {
        run.stacks = SyncScenario::threadStacks(engine.processId());
        engine.kill();
        engine.waitForFinished(10000);
        run.hung = true;
    }
    run.ms = timer.elapsed();
    run.output = engine.readAll().toStdString();
    if (run.killed || run.hung)
        return run;
    if (engine.exitStatus() != QProcess::NormalExit) {
        run.crashed = true;
        return run;
    }
    run.status = engine.exitCode();
    return run;
}

Runner::EngineRun Runner::runInProcess(SyncScenario::Device &dev, int watchdogMillis)
{
    using Manager = Corvane::QNetworkHttpRequestManager;
    Manager::WatchdogLimits limits;
    limits.idle = limits.idleAfterUpload = std::chrono::milliseconds(watchdogMillis);
    limits.checkInterval = std::chrono::milliseconds(std::max(50, watchdogMillis / 4));
    Manager::setWatchdogLimits(limits);
    EngineRun run;
    QElapsedTimer timer;
    timer.start();
    run.status = m_scenario->refreshInProcess(dev);
    run.ms = timer.elapsed();
    Manager::resetWatchdogLimits();
    return run;
}

bool Runner::refresh(Side side, const Fault &fault)
{
    SyncScenario::Device &dev = device(side);
    testserver::FaultInjector &faults = m_scenario->server().faults();
    faults.clear();
    QProcessEnvironment extra;
    QTemporaryDir reportFolder;
    const std::string report = reportFolder.path().toStdString() + "/faults";
    int killAfter = -1;
    bool armed = true;
    const std::string concretePath = fault.path.empty() || fault.path.back() != '*'
                                         ? fault.path
                                         : fault.path.substr(0, fault.path.size() - 1) + "x";
    switch (fault.kind) {
    case Fault::None:
    case Fault::KindCount:
        armed = false;
        break;
    case Fault::HttpError:
    case Fault::ErrorEnvelope: {
        testserver::FaultInjector::FailRule rule;
        rule.match = {fault.path, fault.action};
        rule.httpStatus = fault.status;
        rule.code = fault.code;
        rule.message = "injected";
        faults.failNext(rule);
        break;
    }
    case Fault::DropUpload:
        faults.dropNextUploads(fault.bytes);
        break;
    case Fault::DropDownload:
        faults.dropNextDownloads(fault.bytes);
        break;
    case Fault::Stall:
        faults.stallNext({{fault.path, fault.action}, 1, fault.millis / 1000.0});
        break;
    case Fault::Kill:
        killAfter = fault.millis;
        break;
    case Fault::StoreWrite:
        extra = storeWriteFault(dev, fault.index, report);
        break;
    case Fault::Unreadable:
        extra.insert("LD_PRELOAD", faultLibrary);
        extra.insert("SYNC_FAULT_UNREADABLE", QString::fromStdString(dev.path(fault.path)));
        extra.insert("SYNC_FAULT_REPORT", QString::fromStdString(report));
        break;
    }
    if (armed)
        ++m_outcome.faultsArmed[fault.kind];

    const bool cleanBefore = m_cleanBefore[side];
    const std::size_t logStart = dev.log().size();
    const EngineRun run = fault.kind == Fault::Stall && fault.watchdogMillis > 0
                              ? runInProcess(dev, fault.watchdogMillis)
                              : runEngine(dev, extra, killAfter);
    // A request the engine gave up on (a stall past the watchdog, a killed engine) still goes on
    // in the server; its effect belongs to this refresh, not to whatever runs next.
    QElapsedTimer settling;
    settling.start();
    while (m_scenario->server().requestsInFlight() > 0 && settling.elapsed() < 30000)
        QThread::msleep(20);
    ++m_outcome.refreshes;
    if (!run.killed) {
        m_refreshMsTotal += run.ms;
        ++m_refreshRuns;
    }
    const std::string log = dev.log();
    m_lastLog[side] = {logStart, log.size()};

    bool hit = false;
    switch (fault.kind) {
    case Fault::HttpError:
    case Fault::ErrorEnvelope:
        hit = !faults.takeFailure(concretePath, fault.action.empty() ? "get" : fault.action);
        break;
    case Fault::DropUpload:
        hit = !faults.takeUploadDrop();
        break;
    case Fault::DropDownload:
        hit = !faults.takeDownloadDrop();
        break;
    case Fault::Stall:
        hit = faults.takeStall(concretePath, fault.action.empty() ? "get" : fault.action) <= 0;
        break;
    case Fault::Kill:
        hit = run.killed;
        break;
    case Fault::StoreWrite:
    case Fault::Unreadable:
        hit = faultReported(report);
        break;
    default:
        break;
    }
    faults.clear();
    if (hit)
        ++m_outcome.faultsHit[fault.kind];

    const std::string where = std::string("refresh of ") + sideName(side) + " at step " + std::to_string(m_outcome.steps.size());
    auto logPart = [&] { return log.substr(std::min(logStart, log.size())); };
    m_roundLogs.push_back(where + ":\n" + logPart());
    m_cleanBefore[side] = !hit && !run.killed && !run.crashed && !run.hung && isSuccess(run.status);
    if (run.hung) {
        fail("hang", where + " did not end in " + std::to_string(runDeadlineMs / 1000) + " s");
        m_failedLogs.push_back(where + ":\n" + logPart() + "\n-- threads:\n" + run.stacks);
        return false;
    }
    if (run.crashed) {
        fail("crash", where + " crashed: " + run.output);
        m_failedLogs.push_back(where + ":\n" + logPart() + "\n-- output:\n" + run.output);
        return false;
    }
    if (run.killed)
        return true;
    bool passed = true;
    if (fault.kind == Fault::StoreWrite && hit && isSuccess(run.status) && !faultLosesNothing(report)) {
        passed = false;
        fail("store-fault-success", where + " reported success (" + std::to_string(run.status)
                                        + ") although store write " + std::to_string(fault.index) + " failed ("
                                        + readText(report) + ")");
    }
    if (!hit) {
        if (!isSuccess(run.status)) {
            passed = false;
            fail("error-without-fault", where + " ended with status " + std::to_string(run.status));
        } else if (cleanBefore) {
            // A refresh after a failed one may leave work to the next (an upload that cannot be
            // resumed starts again next time); one after a clean one has no excuse.
            SyncScenario::Tree local = dev.tree();
            SyncScenario::Tree server = m_scenario->serverTree();
            dropEmptyFiles({&local, &server}, m_emptied);
            // Conflict copies are named by the second, so two devices can name theirs alike; the
            // download that meets the other's copy is put under a further name, sent at the next
            // refresh.
            for (SyncScenario::Tree *tree : {&local, &server}) {
                for (auto it = tree->begin(); it != tree->end();)
                    it = conflictCopies({*it}) ? tree->erase(it) : std::next(it);
            }
            // Several server items at one path (a new file sent where another device's rename
            // had just put one) show as one in the server's tree; here one of them is under a
            // clash name until the next refresh sends that name. Such paths are not compared.
            const std::vector<std::string> serverPaths = m_scenario->serverPaths();
            for (std::size_t i = 1; i < serverPaths.size(); ++i) {
                if (serverPaths[i] == serverPaths[i - 1]) {
                    local.erase(serverPaths[i]);
                    server.erase(serverPaths[i]);
                }
            }
            passed = local == server;
            if (!passed)
                fail("success-while-different", where + " reported success, but\nserver:\n" + SyncScenario::describe(server)
                                                    + sideName(side) + ":\n" + SyncScenario::describe(local));
        }
    }
    if (!passed && m_failedLogs.size() < 3)
        m_failedLogs.push_back(where + ":\n" + logPart());
    return passed;
}

void Runner::roundEnd()
{
    // A content kept at an earlier round end that no side holds now was lost in this round.
    std::set<std::string> present;
    std::map<Side, Listing> listings;
    for (Side side : {Side::A, Side::B, Side::Server}) {
        listings[side] = listing(side);
        for (const auto &[path, item] : listings[side])
            present.insert(item.md5);
    }
    std::ostringstream lost;
    for (const auto &[md5, where] : m_kept) {
        if (!m_excused.count(md5) && !present.count(md5) && !m_reportedLost.count(md5)) {
            lost << "  " << md5.substr(0, 8) << " (" << m_tokenOf[md5] << ") last seen " << where << "\n";
            m_reportedLost.insert(md5);
        }
    }
    if (!lost.str().empty() && !m_outcome.failures.count("lost")) {
        fail("lost", "contents no user deleted are gone by step " + std::to_string(m_outcome.steps.size()) + ":\n" + lost.str());
        m_lostLogs = m_roundLogs;
    }
    m_roundLogs.clear();
    for (Side side : {Side::A, Side::B, Side::Server}) {
        for (const auto &[path, item] : listings[side]) {
            if (item.folder || item.md5.empty() || item.md5 == emptyMd5)
                continue;
            if (!m_tokenOf.count(item.md5)) {
                const std::string content = side == Side::Server ? m_scenario->serverRead(nfc(path)) : device(side).read(path);
                fail("foreign-content", std::string(sideName(side)) + ":" + path + " at step " + std::to_string(m_outcome.steps.size())
                                            + " holds " + std::to_string(item.size) + " bytes no user wrote: "
                                            + content.substr(0, 120));
            }
            m_kept[item.md5] = std::string(sideName(side)) + ":" + path + " at step " + std::to_string(m_outcome.steps.size());
        }
    }
}

void Runner::execute(const Step &step)
{
    m_outcome.steps.push_back(step);
    switch (step.type) {
    case Step::Apply: {
        std::string why;
        if (!apply(step.side, step.op, &why))
            m_outcome.steps.back().note = "skipped: " + why;
        break;
    }
    case Step::Refresh:
        refresh(step.side, step.fault);
        break;
    case Step::RoundEnd:
        roundEnd();
        break;
    }
}

std::size_t Runner::contentSize()
{
    const int bucket = pick(100);
    if (bucket < 70)
        return 24 + pick(600);
    if (bucket < 95)
        return 600 + pick(20000);
    return 20000 + pick(200000);
}

std::string Runner::spell(Side side, const std::string &name)
{
    return side != Side::Server && chance(0.5) ? nfd(name) : nfc(name);
}

bool Runner::planOperation(Side side, Operation *op)
{
    const Listing items = listing(side);
    std::vector<std::string> files, folders{""};
    for (const auto &[path, item] : items)
        (item.folder ? folders : files).push_back(path);
    auto anyFolder = [&] {
        // The root half of the time, else any folder.
        return chance(0.4) ? std::string() : folders[pick(int(folders.size()))];
    };
    const int roll = pick(100);
    op->token = token();
    if (roll < 25 || files.empty()) {
        op->kind = Operation::Write;
        op->path = join(anyFolder(), spell(side, fileNames[pick(std::size(fileNames))]));
        op->size = contentSize();
        return true;
    }
    const std::string file = files[pick(int(files.size()))];
    if (roll < 40) {
        op->kind = Operation::Write;
        op->path = file;
        op->size = contentSize();
        return true;
    }
    if (roll < 48) {
        op->kind = Operation::WriteSameSize;
        op->path = file;
        op->size = std::size_t(items.at(file).size);
        if (op->size < op->token.size() + 8) {
            op->kind = Operation::Write;
            op->size = contentSize();
        }
        return true;
    }
    if (roll < 52) {
        op->kind = Operation::Truncate;
        op->path = file;
        return true;
    }
    if (roll < 62) {
        op->kind = Operation::Mkdir;
        op->path = join(anyFolder(), spell(side, folderNames[pick(std::size(folderNames))]));
        return true;
    }
    std::vector<std::string> all = files;
    all.insert(all.end(), folders.begin() + 1, folders.end());
    const std::string item = all[pick(int(all.size()))];
    const bool folder = items.at(item).folder;
    if (roll < 75) {
        op->kind = Operation::Rename;
        op->path = item;
        const std::string name = nameOf(item);
        const int how = pick(4);
        if (how == 0) {
            // Only the case changes.
            const QString text = QString::fromStdString(name);
            const QString swapped = text.front().isUpper() ? text.front().toLower() + text.mid(1)
                                                            : text.front().toUpper() + text.mid(1);
            op->target = swapped.toStdString();
        } else if (how == 1 && side != Side::Server && nfd(name) != nfc(name)) {
            // Only the spelling of the accents changes.
            op->target = name == nfc(name) ? nfd(name) : nfc(name);
        } else {
            op->target = spell(side, folder ? folderNames[pick(std::size(folderNames))] : fileNames[pick(std::size(fileNames))]);
        }
        return true;
    }
    if (roll < 88) {
        op->kind = Operation::Move;
        op->path = item;
        op->target = anyFolder();
        return true;
    }
    op->kind = Operation::Remove;
    op->path = folder || chance(0.6) ? item : file;
    return true;
}

// The same file edited on two sides, or a folder deleted on one side while a file is added in
// it on the other.
void Runner::planPair()
{
    const Side sides[] = {Side::A, Side::B, Side::Server};
    const int first = pick(3);
    const int second = (first + 1 + pick(2)) % 3;
    const Listing one = listing(sides[first]);
    const Listing two = listing(sides[second]);
    std::map<std::string, std::string> twoByNfc;
    for (const auto &[path, item] : two)
        twoByNfc[nfc(path)] = path;
    const bool folders = chance(0.4);
    std::vector<std::pair<std::string, std::string>> shared;
    for (const auto &[path, item] : one) {
        const auto other = twoByNfc.find(nfc(path));
        if (item.folder == folders && other != twoByNfc.end() && two.at(other->second).folder == folders)
            shared.emplace_back(path, other->second);
    }
    if (shared.empty())
        return;
    const auto &[pathOne, pathTwo] = shared[pick(int(shared.size()))];
    Operation a, b;
    if (folders) {
        a.kind = Operation::Remove;
        a.path = pathOne;
        b.kind = Operation::Write;
        b.token = token();
        b.path = join(pathTwo, spell(sides[second], fileNames[pick(std::size(fileNames))]));
        b.size = contentSize();
    } else {
        a.kind = b.kind = Operation::Write;
        a.path = pathOne;
        b.path = pathTwo;
        a.token = token();
        b.token = token();
        a.size = contentSize();
        b.size = contentSize();
    }
    applyPlanned(sides[first], a);
    applyPlanned(sides[second], b);
}

Fault Runner::planFault(Side side)
{
    Fault fault;
    std::vector<Fault::Kind> kinds;
    for (int kind = Fault::HttpError; kind < Fault::KindCount; ++kind) {
        if (m_options.faultKinds.empty() || m_options.faultKinds.count(Fault::Kind(kind)))
            kinds.push_back(Fault::Kind(kind));
    }
    if (kinds.empty())
        return fault;
    fault.kind = kinds[pick(int(kinds.size()))];
    const Endpoint &endpoint = endpoints[pick(std::size(endpoints))];
    switch (fault.kind) {
    case Fault::HttpError:
        fault.path = endpoint.path;
        fault.action = endpoint.action;
        fault.status = std::vector<int>{500, 502, 503}[pick(3)];
        break;
    case Fault::ErrorEnvelope: {
        // A download tells its errors by HTTP status only; its 200 body is the file.
        const Endpoint &framed = std::string(endpoint.path) == "/sapi/download/file" ? endpoints[0] : endpoint;
        fault.path = framed.path;
        fault.action = framed.action;
        fault.code = "SVR-1000";
        break;
    }
    case Fault::DropUpload:
    case Fault::DropDownload:
        fault.bytes = pick(4096);
        break;
    case Fault::Stall:
        fault.path = endpoint.path;
        fault.action = endpoint.action;
        fault.millis = 1000 + pick(2000);
        if (fault.millis >= 2500)
            fault.watchdogMillis = 1000;
        break;
    case Fault::Kill: {
        const int typical = m_refreshRuns ? int(m_refreshMsTotal / m_refreshRuns) : 400;
        fault.millis = pick(typical * 13 / 10 + 1);
        break;
    }
    case Fault::StoreWrite:
        fault.index = 1 + pick(60);
        break;
    case Fault::Unreadable: {
        std::vector<std::string> files;
        for (const auto &[path, item] : listing(side)) {
            if (!item.folder)
                files.push_back(path);
        }
        if (files.empty())
            return Fault();
        fault.path = files[pick(int(files.size()))];
        break;
    }
    default:
        break;
    }
    return fault;
}

void Runner::planRound(int round)
{
    (void)round;
    const Side sides[] = {Side::A, Side::B, Side::Server};
    const int operations = 1 + pick(4);
    for (int i = 0; i < operations; ++i) {
        const Side side = sides[pick(3)];
        Operation op;
        if (planOperation(side, &op))
            applyPlanned(side, op);
    }
    if (chance(0.3))
        planPair();

    std::vector<Side> refreshed;
    const int which = pick(100);
    if (which < 40)
        refreshed = {Side::A};
    else if (which < 65)
        refreshed = {Side::B};
    else
        refreshed = chance(0.5) ? std::vector<Side>{Side::A, Side::B} : std::vector<Side>{Side::B, Side::A};
    for (Side side : refreshed) {
        Step step;
        step.type = Step::Refresh;
        step.side = side;
        if (m_options.faults && chance(0.4))
            step.fault = planFault(side);
        execute(step);
    }
    Step end;
    end.type = Step::RoundEnd;
    execute(end);
}

void Runner::settle()
{
    m_scenario->server().faults().clear();
    for (int pass = 0; pass < 4; ++pass) {
        const auto before = std::make_tuple(m_a->tree(), m_b->tree(), m_scenario->serverTree());
        bool allSucceeded = true;
        for (Side side : {Side::A, Side::B})
            allSucceeded = refresh(side, Fault()) && allSucceeded;
        if (allSucceeded && before == std::make_tuple(m_a->tree(), m_b->tree(), m_scenario->serverTree()))
            return;
    }
}

int countConflictsAllowed(const std::map<int, std::vector<Side>> &lineages,
                          const std::map<std::string, std::vector<std::pair<Side, std::string>>> &paths)
{
    auto switches = [](const std::vector<Side> &writers) {
        int count = 0;
        for (std::size_t i = 1; i < writers.size(); ++i)
            count += writers[i] != writers[i - 1] ? 1 : 0;
        return count;
    };
    int allowed = 0;
    for (const auto &[lineage, writers] : lineages)
        allowed += switches(writers);
    for (const auto &[path, writers] : paths) {
        for (std::size_t i = 1; i < writers.size(); ++i)
            allowed += writers[i].first != writers[i - 1].first && writers[i].second != writers[i - 1].second ? 1 : 0;
    }
    return allowed;
}

void Runner::check()
{
    SyncScenario::Tree server = m_scenario->serverTree();
    SyncScenario::Tree a = m_a->tree();
    SyncScenario::Tree b = m_b->tree();
    // Whatever any side holds is there, also at a path the comparison leaves out for an empty file
    // on another side.
    std::set<std::string> present;
    for (const SyncScenario::Tree *tree : {&server, &a, &b}) {
        for (const auto &[path, entry] : *tree)
            present.insert(entry.md5);
    }
    dropEmptyFiles({&server, &a, &b}, m_emptied);
    if (a != server || b != server) {
        fail("convergence", "trees differ\nserver:\n" + SyncScenario::describe(server) + "A:\n" + SyncScenario::describe(a)
                                + "B:\n" + SyncScenario::describe(b));
    }
    std::ostringstream lost;
    for (const auto &[md5, where] : m_kept) {
        if (!m_excused.count(md5) && !present.count(md5) && !m_reportedLost.count(md5))
            lost << "  " << md5.substr(0, 8) << " (" << m_tokenOf[md5] << ") last seen " << where << "\n";
    }
    if (!lost.str().empty() && !m_outcome.failures.count("lost")) {
        fail("lost", "contents no user deleted are gone after the settle:\n" + lost.str());
        m_lostLogs = m_roundLogs;
    }
    const int copies = conflictCopies(server);
    const int allowed = countConflictsAllowed(m_lineageWriters, m_pathWriters);
    if (copies > allowed)
        fail("conflict-copies", std::to_string(copies) + " conflict copies where at most " + std::to_string(allowed)
                                    + " conflicting edits were made");
}

void Runner::finish()
{
    if (m_outcome.failures.count("setup"))
        return;
    settle();
    check();
    // SIM_LOG=full: the whole logs, for a replay under study, also of a run that passed.
    const bool fullLog = qgetenv("SIM_LOG") == "full";
    if (m_outcome.ok() && !fullLog)
        return;
    std::ostringstream report;
    report << "simulation seed " << m_outcome.seed << (m_outcome.ok() ? " passed" : " failed:");
    for (const auto &[failureClass, description] : m_outcome.failures)
        report << " " << failureClass;
    report << "\n(replay: SIM_SEED=" << m_outcome.seed << ", or the steps below in a file named by SIM_STEPS"
           << (m_options.realTimes ? "; with SIM_REAL_TIMES=1" : "") << ")\n";
    for (const auto &[failureClass, description] : m_outcome.failures)
        report << "== " << failureClass << ": " << description << "\n";
    report << "== steps\n" << toText(m_outcome.steps);
    for (const std::string &crash : m_failedLogs)
        report << "== engine log of the failed " << crash << "\n";
    for (const std::string &refresh : m_lostLogs)
        report << "== engine log of the round that lost contents, " << refresh << "\n";
    if (m_outcome.ok())
        report << "== trees\nserver:\n" << SyncScenario::describe(m_scenario->serverTree()) << "A:\n"
               << SyncScenario::describe(m_a->tree()) << "B:\n" << SyncScenario::describe(m_b->tree());
    for (Side side : {Side::A, Side::B}) {
        const std::string log = device(side).log();
        const auto [start, end] = m_lastLog[side];
        std::string part = fullLog ? log : log.substr(std::min(start, log.size()), end - std::min(start, end));
        if (part.size() > 12000 && !fullLog)
            part = "...\n" + part.substr(part.size() - 12000);
        report << "== engine log of " << sideName(side) << (fullLog ? "" : "'s last refresh") << "\n" << part << "\n";
    }
    m_outcome.report = report.str();
}

} // namespace

const char *kindName(Fault::Kind kind)
{
    return kind >= Fault::None && kind < Fault::KindCount ? faultNames[kind] : "?";
}

std::string toText(const Step &step)
{
    std::ostringstream out;
    switch (step.type) {
    case Step::RoundEnd:
        out << "round";
        break;
    case Step::Refresh:
        out << "refresh " << sideName(step.side);
        if (step.fault.kind != Fault::None) {
            const Fault &f = step.fault;
            out << " " << kindName(f.kind);
            if (!f.path.empty())
                out << " path=" << f.path;
            if (!f.action.empty())
                out << " action=" << f.action;
            if (f.status)
                out << " status=" << f.status;
            if (!f.code.empty())
                out << " code=" << f.code;
            if (f.kind == Fault::DropUpload || f.kind == Fault::DropDownload)
                out << " bytes=" << f.bytes;
            if (f.millis)
                out << " millis=" << f.millis;
            if (f.index)
                out << " index=" << f.index;
            if (f.watchdogMillis)
                out << " watchdog=" << f.watchdogMillis;
        }
        break;
    case Step::Apply: {
        const Operation &op = step.op;
        out << sideName(step.side) << " " << opNames[op.kind] << " " << op.path;
        if (op.kind == Operation::Rename)
            out << " " << op.target;
        if (op.kind == Operation::Move)
            out << " " << (op.target.empty() ? "/" : op.target);
        if (op.kind == Operation::Write || op.kind == Operation::WriteSameSize)
            out << " " << op.size << " " << op.token;
        break;
    }
    }
    if (!step.note.empty())
        out << "  # " << step.note;
    return out.str();
}

std::string toText(const Steps &steps)
{
    std::string text;
    for (const Step &step : steps)
        text += toText(step) + "\n";
    return text;
}

bool parse(const std::string &text, Steps *steps, std::string *error)
{
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    auto refuse = [&](const std::string &why) {
        if (error)
            *error = "line " + std::to_string(number) + ": " + why + ": " + line;
        return false;
    };
    while (std::getline(lines, line)) {
        ++number;
        line = line.substr(0, line.find('#'));
        const auto first = line.find_first_not_of(" \t");
        if (first == std::string::npos)
            continue;
        std::istringstream words(line.substr(first));
        std::vector<std::string> w;
        for (std::string word; words >> word;)
            w.push_back(word);
        Step step;
        if (w[0] == "round") {
            step.type = Step::RoundEnd;
        } else if (w[0] == "refresh") {
            step.type = Step::Refresh;
            if (w.size() < 2 || !sideOf(w[1], &step.side) || step.side == Side::Server)
                return refuse("no device");
            if (w.size() > 2) {
                const auto kind = std::find(std::begin(faultNames), std::end(faultNames), w[2]);
                if (kind == std::end(faultNames))
                    return refuse("unknown fault");
                step.fault.kind = Fault::Kind(kind - std::begin(faultNames));
                for (std::size_t i = 3; i < w.size(); ++i) {
                    const auto equals = w[i].find('=');
                    if (equals == std::string::npos)
                        return refuse("no value");
                    const std::string key = w[i].substr(0, equals), value = w[i].substr(equals + 1);
                    if (key == "path")
                        step.fault.path = value;
                    else if (key == "action")
                        step.fault.action = value;
                    else if (key == "status")
                        step.fault.status = std::stoi(value);
                    else if (key == "code")
                        step.fault.code = value;
                    else if (key == "bytes")
                        step.fault.bytes = std::stoll(value);
                    else if (key == "millis")
                        step.fault.millis = std::stoi(value);
                    else if (key == "index")
                        step.fault.index = std::stoi(value);
                    else if (key == "watchdog")
                        step.fault.watchdogMillis = std::stoi(value);
                    else
                        return refuse("unknown key");
                }
            }
        } else {
            step.type = Step::Apply;
            if (w.size() < 3 || !sideOf(w[0], &step.side))
                return refuse("no side");
            const auto kind = std::find(std::begin(opNames), std::end(opNames), w[1]);
            if (kind == std::end(opNames))
                return refuse("unknown operation");
            step.op.kind = Operation::Kind(kind - std::begin(opNames));
            step.op.path = w[2];
            if (step.op.kind == Operation::Rename || step.op.kind == Operation::Move) {
                if (w.size() < 4)
                    return refuse("no target");
                step.op.target = step.op.kind == Operation::Move && w[3] == "/" ? std::string() : w[3];
            }
            if (step.op.kind == Operation::Write || step.op.kind == Operation::WriteSameSize) {
                if (w.size() < 5)
                    return refuse("no content");
                step.op.size = std::stoul(w[3]);
                step.op.token = w[4];
            }
        }
        steps->push_back(step);
    }
    return true;
}

Outcome runSeed(std::uint64_t seed, const Options &options)
{
    Runner runner(seed, options);
    if (runner.start()) {
        for (int round = 0; round < options.rounds; ++round)
            runner.planRound(round);
    }
    runner.finish();
    return runner.take();
}

Outcome replay(const Steps &steps, std::uint64_t seed, const Options &options)
{
    Runner runner(seed, options);
    if (runner.start()) {
        for (const Step &step : steps)
            runner.execute(step);
    }
    runner.finish();
    return runner.take();
}

Steps shrink(const Steps &steps, const std::string &failureClass, int budget, const Options &options)
{
    Steps current = steps;
    int runs = 0;
    auto fails = [&](const Steps &candidate) {
        ++runs;
        return replay(candidate, 0, options).failures.count(failureClass) > 0;
    };
    // Delta debugging over the steps: leave out ever smaller chunks while the failure stays.
    std::size_t chunks = 2;
    while (current.size() >= 2 && runs < budget) {
        const std::size_t chunk = (current.size() + chunks - 1) / chunks;
        bool reduced = false;
        for (std::size_t start = 0; start < current.size() && runs < budget; start += chunk) {
            Steps candidate(current.begin(), current.begin() + start);
            candidate.insert(candidate.end(), current.begin() + std::min(current.size(), start + chunk), current.end());
            if (fails(candidate)) {
                current = candidate;
                chunks = std::max<std::size_t>(chunks - 1, 2);
                reduced = true;
                break;
            }
        }
        if (!reduced) {
            if (chunk == 1)
                break;
            chunks = std::min(current.size(), chunks * 2);
        }
    }
    return current;
}

QProcessEnvironment storeWriteFault(const SyncScenario::Device &device, int index, const std::string &reportFile)
{
    QProcessEnvironment extra;
    extra.insert("LD_PRELOAD", faultLibrary);
    extra.insert("SYNC_FAULT_DB_DIR", QString::fromStdString(device.configFolder() + "/cache/"));
    extra.insert("SYNC_FAULT_DB_WRITE", QString::number(index));
    extra.insert("SYNC_FAULT_REPORT", QString::fromStdString(reportFile));
    return extra;
}

bool faultReported(const std::string &reportFile)
{
    return QFileInfo(QString::fromStdString(reportFile)).size() > 0;
}

std::string readText(const std::string &path)
{
    QFile in(QString::fromStdString(path));
    return in.open(QIODevice::ReadOnly) ? in.readAll().trimmed().toStdString() : std::string();
}

bool faultLosesNothing(const std::string &reportFile)
{
    QFile report(QString::fromStdString(reportFile));
    if (!report.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = report.readLine().trimmed();
    return line.startsWith("db-write ") && (line.endsWith(".db") || line.endsWith(".db-shm"));
}

int conflictCopies(const SyncScenario::Tree &tree)
{
    static const QRegularExpression stamp(QStringLiteral("-[^-/]{2,9}-\\d\\d-\\d\\d-\\d{4}-\\d\\d-\\d\\d-\\d\\d[^/]*$"));
    int count = 0;
    for (const auto &[path, entry] : tree) {
        if (!entry.folder && stamp.match(QString::fromStdString(path)).hasMatch())
            ++count;
    }
    return count;
}

} // namespace simulation
