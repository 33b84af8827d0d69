#include "support/Simulation.h"

#include "common/utils/Obfuscator.h"
#include "qt/http/QNetworkHttpRequestManager.h"
#include "support/WaitFor.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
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

// The report's line of the given kind ("db-write 59 /path"), trimmed; empty when there is none.
// The report also takes the opens refused for a file's permission bits, which fail no store write.
QByteArray reportLine(const std::string &reportFile, const QByteArray &kind)
{
    QFile report(QString::fromStdString(reportFile));
    if (!report.open(QIODevice::ReadOnly))
        return QByteArray();
    while (!report.atEnd()) {
        const QByteArray line = report.readLine().trimmed();
        if (line.startsWith(kind + ' '))
            return line;
    }
    return QByteArray();
}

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

// The server file a file here ("/a/b", NFC) under a clash name stands in for: one beside it in
// its folder, of its content, whose name the clash name was made from; none when none is.
const testserver::ServerState::TreeEntry *clashedServerFile(const std::vector<testserver::ServerState::TreeEntry> &tree,
                                                            const std::string &path, const std::string &md5)
{
    static const QRegularExpression stamp(QStringLiteral("-[^-/]{2,9}-\\d\\d-\\d\\d-\\d{4}-\\d\\d-\\d\\d-\\d\\d[^/]*$"));
    const QString name = QString::fromStdString(nameOf(path));
    if (!stamp.match(name).hasMatch())
        return nullptr;
    const QString stem = QString(name).remove(stamp);
    for (const auto &entry : tree) {
        const std::string at = nfc(entry.path);
        if (entry.trashed || entry.folder || entry.md5 != md5 || at == path || parentOf(at) != parentOf(path))
            continue;
        const QString serverName = QString::fromStdString(nameOf(at));
        const int dot = serverName.lastIndexOf('.');
        if ((dot > 0 ? serverName.left(dot) : serverName) == stem)
            return &entry;
    }
    return nullptr;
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

const char *const opNames[] = {"write", "write-same-size", "truncate", "mkdir",      "rename", "move",
                               "remove", "link",            "unlink",   "unreadable", "readable"};
const char *const faultNames[] = {"none",  "http-error", "error-envelope", "drop-upload", "drop-download",
                                  "stall", "kill",       "store-write",    "unreadable", "append-during-upload"};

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

// The topmost item of a path whose name is hidden here ("a/.b" for "a/.b/c"); empty for none.
std::string hiddenTop(const std::string &path)
{
    for (std::size_t start = 0; start < path.size();) {
        const auto slash = path.find('/', start);
        if (path[start] == '.')
            return slash == std::string::npos ? path : path.substr(0, slash);
        if (slash == std::string::npos)
            break;
        start = slash + 1;
    }
    return std::string();
}

// The folders' metadata file's name: told as reserved rather than hidden.
const std::string metadataName = ".syncmetadata";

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
        // A link is no item of the user's to change, only to make or remove as such.
        if (isHidden(relative) || info.isSymLink())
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

// ---- what cannot be synchronised here ----

const std::size_t nameMax = 255;  // bytes in a name
const std::size_t pathMax = 4096; // bytes in a path with its terminating NUL
// A path this close to the limit may go either way: the engine may want room for a name of its
// own beside it.
const std::size_t pathMargin = 64;
// Names of this length are at the limit (a conflict copy's name must be shortened to fit), and
// folders with names of this length make paths too deep.
const std::size_t nameAtTheLimit = 230;

enum class Fit { Fits, Either, Over };

// Whether a path (below a root) can be made there.
Fit fitBelow(const std::string &root, const std::string &relative)
{
    for (std::size_t start = 0;;) {
        const auto slash = relative.find('/', start);
        if ((slash == std::string::npos ? relative.size() : slash) - start > nameMax)
            return Fit::Over;
        if (slash == std::string::npos)
            break;
        start = slash + 1;
    }
    const std::size_t full = root.size() + 1 + relative.size() + 1;
    if (full > pathMax)
        return Fit::Over;
    return full + pathMargin > pathMax ? Fit::Either : Fit::Fits;
}

// The inode at a path below a root, found a folder at a time, so that a path longer than the
// system takes whole is found too; 0 where nothing is.
ino_t inodeBelow(const std::string &root, const std::string &relative)
{
    int folder = ::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    for (std::size_t start = 0; folder >= 0;) {
        const auto slash = relative.find('/', start);
        const std::string name = relative.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (slash == std::string::npos) {
            struct stat info {};
            const bool found = ::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
            ::close(folder);
            return found ? info.st_ino : 0;
        }
        const int next = ::openat(folder, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        ::close(folder);
        folder = next;
        start = slash + 1;
    }
    return 0;
}

// Items here too long for the system, by identity: a rename of a folder above them may bring
// them within the limits while a refresh runs, after its scan has left them out.
std::set<ino_t> tooLongOnDisk(const std::string &root)
{
    std::set<ino_t> inodes;
    for (const auto &[path, item] : listDisk(root)) {
        if (fitBelow(root, path) == Fit::Fits)
            continue;
        if (const ino_t inode = inodeBelow(root, path))
            inodes.insert(inode);
    }
    return inodes;
}

// The files at those paths ("/a/b", NFC), by identity: the engine may move the folders above
// them while a refresh runs.
std::set<ino_t> inodesOnDisk(const std::string &root, const std::vector<std::string> &paths)
{
    std::set<ino_t> inodes;
    if (paths.empty())
        return inodes;
    const std::set<std::string> wanted(paths.begin(), paths.end());
    for (const auto &[path, item] : listDisk(root)) {
        if (!wanted.count("/" + nfc(path)))
            continue;
        if (const ino_t inode = inodeBelow(root, path))
            inodes.insert(inode);
    }
    return inodes;
}

// Where those items stand now ("/a/b", NFC).
std::vector<std::string> pathsOnDisk(const std::string &root, const std::set<ino_t> &inodes)
{
    std::vector<std::string> paths;
    if (inodes.empty())
        return paths;
    for (const auto &[path, item] : listDisk(root)) {
        if (inodes.count(inodeBelow(root, path)))
            paths.push_back("/" + nfc(path));
    }
    return paths;
}

// What keeps an item from being synchronised here, as the checks tell the faults apart.
enum class Cause { Link, Unreadable, LongName, LongConflictName, Appended, HiddenName };

const char *causeName(Cause cause)
{
    switch (cause) {
    case Cause::Link:
        return "link";
    case Cause::Unreadable:
        return "unreadable";
    case Cause::LongName:
        return "long-name";
    case Cause::LongConflictName:
        return "long-conflict-name";
    case Cause::Appended:
        return "appended";
    case Cause::HiddenName:
        return "hidden-name";
    }
    return "?";
}

std::string causeList(const std::set<Cause> &causes)
{
    std::string list;
    for (Cause cause : causes)
        list += (list.empty() ? "" : ", ") + std::string(causeName(cause));
    return list;
}

// A class, with the cause when there is only one.
std::string classOf(const std::string &base, const std::set<Cause> &causes)
{
    return causes.size() == 1 ? base + "-" + causeName(*causes.begin()) : base;
}

// A name unique per token of at most `bytes` bytes (exactly, in plain letters): letters, or a
// script written with three bytes a character.
std::string sizedName(const std::string &token, std::size_t bytes, bool multibyte, const std::string &extension)
{
    std::string name = token;
    std::replace(name.begin(), name.end(), '.', '_');
    name += "-";
    const std::string letter = multibyte ? "\xE6\xBC\xA2" : "n";
    while (name.size() + letter.size() + extension.size() <= bytes)
        name += letter;
    return name + extension;
}

// A symbolic link in a root folder: which file it is, where it is, what it holds.
struct LocalLink
{
    ino_t inode = 0;
    ino_t parent = 0;
    std::string target;
};

// The items of a root folder that cannot be synchronised while they stand, as spelt on disk.
struct Standing
{
    std::map<std::string, LocalLink> links;
    std::set<std::string> unreadable; // files whose owner may not read them
    // The same below a name hidden here, where the engine never looks: the engine's moves of
    // the server's folders carry them there and back, and they stand again once shown.
    std::map<std::string, LocalLink> hiddenLinks;
    std::set<std::string> hiddenUnreadable;
};

Standing standingIn(const std::string &root)
{
    Standing standing;
    const QString base = QString::fromStdString(root);
    QDirIterator it(base, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const std::string file = it.next().toStdString();
        const std::string relative = file.substr(root.size() + 1);
        struct stat info {};
        if (::lstat(file.c_str(), &info) != 0)
            continue;
        const bool hidden = isHidden(relative);
        if (S_ISLNK(info.st_mode)) {
            LocalLink link;
            link.inode = info.st_ino;
            struct stat parent {};
            if (::lstat(file.substr(0, file.rfind('/')).c_str(), &parent) == 0)
                link.parent = parent.st_ino;
            char target[pathMax];
            const ssize_t length = ::readlink(file.c_str(), target, sizeof target);
            link.target.assign(target, length > 0 ? std::size_t(length) : 0);
            (hidden ? standing.hiddenLinks : standing.links)[relative] = link;
        } else if (S_ISREG(info.st_mode) && !(info.st_mode & S_IRUSR)) {
            (hidden ? standing.hiddenUnreadable : standing.unreadable).insert(relative);
        }
    }
    return standing;
}

// Everything below a folder, not following links: path -> what it is and holds.
std::map<std::string, std::string> snapshotOf(const std::string &folder)
{
    std::map<std::string, std::string> snapshot;
    QDirIterator it(QString::fromStdString(folder),
                    QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const std::string file = it.next().toStdString();
        struct stat info {};
        if (::lstat(file.c_str(), &info) != 0)
            continue;
        std::string what = std::to_string(info.st_mode) + " " + std::to_string(info.st_mtim.tv_sec) + "."
                           + std::to_string(info.st_mtim.tv_nsec);
        if (S_ISREG(info.st_mode)) {
            QFile in(QString::fromStdString(file));
            what += " " + (in.open(QIODevice::ReadOnly) ? SyncScenario::md5(in.readAll().toStdString()) : "unreadable");
        }
        snapshot[file.substr(folder.size())] = what;
    }
    return snapshot;
}

// Drops what stands at or below any of the paths ("/a/b", NFC) from the trees.
void dropAtOrBelow(std::vector<SyncScenario::Tree *> trees, const std::vector<std::string> &paths)
{
    for (SyncScenario::Tree *tree : trees) {
        for (auto it = tree->begin(); it != tree->end();) {
            const bool held = std::any_of(paths.begin(), paths.end(), [&](const std::string &path) {
                return it->first == path || isBelow(it->first, path);
            });
            it = held ? tree->erase(it) : std::next(it);
        }
    }
}

// Stands in for the tray on a device's progress socket, and keeps what one refresh told.
class ProgressListener
{
public:
    explicit ProgressListener(const std::string &home)
    {
        const QString folder = QString::fromStdString(home) + "/run/Corvane Labs-TestApp";
        QDir().mkpath(folder);
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        m_server.setSocketOptions(QLocalServer::UserAccessOption);
        QObject::connect(&m_server, &QLocalServer::newConnection, [this] { takeConnections(); });
        m_listening = m_server.listen(folder + "/TestAppSync");
    }

    bool listening() const { return m_listening; }
    void clear()
    {
        m_connections.clear();
        m_received.clear();
    }
    // Everything the engine wrote, once it has ended and its end of each connection closed.
    void drain()
    {
        takeConnections();
        waitFor(
            [&] {
                return std::all_of(m_connections.begin(), m_connections.end(), [](const auto &socket) {
                    return socket->state() == QLocalSocket::UnconnectedState;
                });
            },
            5000);
        for (const auto &socket : m_connections)
            m_received += socket->readAll();
    }
    // Each item told as left out, one by one or in the parts of a set: its reason and its name
    // (NFC). A set told unchanged is the one told last.
    std::vector<std::pair<std::string, std::string>> excluded()
    {
        std::vector<std::pair<std::string, std::string>> told;
        bool unchanged = false;
        const auto tell = [&told](const QJsonObject &item) {
            told.emplace_back(item.value("excludedReason").toString().toStdString(),
                              nfc(item.value("itemName").toString().toStdString()));
        };
        for (const QByteArray &frame : m_received.split('\0')) {
            const QJsonObject message = QJsonDocument::fromJson(frame).object();
            if (message.value("x-category").toString() != "SOURCE_ITEM_EXCLUDED")
                continue;
            const QJsonObject body = message.value("x-body").toObject();
            if (body.contains("items")) {
                for (const QJsonValue &item : body.value("items").toArray())
                    tell(item.toObject());
            } else if (body.contains("itemName")) {
                tell(body);
            }
            unchanged = unchanged || body.value("unchanged").toBool();
        }
        if (unchanged && told.empty())
            return m_lastTold;
        m_lastTold = told;
        return told;
    }

private:
    void takeConnections()
    {
        while (QLocalSocket *socket = m_server.nextPendingConnection()) {
            m_connections.emplace_back(socket);
            QObject::connect(socket, &QLocalSocket::readyRead, [this, socket] { m_received += socket->readAll(); });
        }
    }

    QLocalServer m_server;
    bool m_listening = false;
    std::vector<std::unique_ptr<QLocalSocket>> m_connections;
    QByteArray m_received;
    std::vector<std::pair<std::string, std::string>> m_lastTold;
};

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
    bool applyLink(Side side, const Operation &op, bool exists, bool isFolder, std::string *why);
    bool applyServer(const Operation &op, std::string *why);
    // Appends to a file while the engine's upload is held; false when there was no such file.
    bool appendDuringUpload(Side side, const Fault &fault);
    void excuse(const Listing &listing, const std::string &path);
    void noteWrite(Side side, const std::string &path, const std::string &oldMd5, const std::string &newMd5);
    // False when the refresh failed a check or ended with an error without a fault.
    bool refresh(Side side, const Fault &fault);
    EngineRun runEngine(SyncScenario::Device &device, const QProcessEnvironment &extra, int killAfterMs,
                        const std::function<void()> &whileRunning);
    EngineRun runInProcess(SyncScenario::Device &device, int watchdogMillis);
    void roundEnd();
    void fail(const std::string &failureClass, const std::string &description);
    void settle();
    void check();

    // Items that cannot be synchronised here.
    std::string elsewhere() const { return m_elsewhere.path().toStdString(); }
    // A '*' in the last name of a path stands for any text there: the one item here it matches,
    // such as a clash name, which holds the time of the run. False with why when not one does.
    bool resolveWildcard(Side side, std::string *path, std::string *why);
    Standing standing(Side side) { return standingIn(device(side).root()); }
    std::set<Cause> causesStanding(Side side, const Standing &standing, const Fault &fault);
    // The causes of the items that the engine's errors name: of those standing, and of those gone
    // (where they went).
    std::pair<std::set<Cause>, std::set<Cause>> causesInErrors(Side side, const Standing &standing, const Fault &fault,
                                                               const std::string &log);
    // The paths ("/a/b", NFC) a device may hold apart from the server while their causes stand.
    std::vector<std::string> leftOutPaths(Side side, const Standing &standing);
    struct Record
    {
        qint64 id = 0;
        std::string md5;  // the content both had
        std::string path; // "/a/b", NFC
    };
    // What the engine here records of its files after a refresh: the server item each is synced
    // with, by the file's inode, since a user's move keeps it. A file appended to while it went
    // up in this refresh is given the item its upload made. `leftTheirPaths` are the records
    // whose file the user had moved from its path or deleted before the refresh.
    void noteRecords(Side side, const std::vector<Record> &leftTheirPaths, const std::string &appended = std::string());
    std::vector<Record> leftTheirPaths(Side side);
    // The server item whose changes wait with an unreadable file here: the one its record names
    // (the one waiting at its path, else its own), once the file changed or moved since (the
    // engine then cannot tell the local version from the server's); 0 for none.
    qint64 heldBy(Side side, const std::string &path);
    std::set<qint64> heldBy(Side side, const Standing &standing);
    // A record whose file is gone follows the file that stands at its path now.
    void relinkByPath(Side side);
    // Where the server has those items now ("/a/b", NFC).
    std::vector<std::string> serverPathsOf(const std::set<qint64> &ids);
    // Files here changed or moved since they synced whose server item another device emptied
    // since this side's last refresh that ended well: the engine leaves empty files out, and a
    // change made here over a server version it leaves out waits in the refresh that meets the
    // server's change, then goes up beside it as a new file in the next ("/a/b", NFC).
    // So too a file made here where the server had an empty file (left out here, its record
    // keeps the path) that the server has renamed or moved since, still empty.
    std::vector<std::string> waitingOnEmptied(Side side);
    std::map<qint64, std::string> emptyOnServer();
    // Files here changed or moved since they synced whose server item the server has renamed or
    // moved, since this side's last refresh that ended well, to where its name or path is too
    // long here or its name (or a folder's above it) hidden: the change waits in the refresh that
    // meets the server's, and goes up as a file of its own in the next ("/a/b", NFC). So too a
    // file made here where the server had an empty file that it has since written and so moved.
    std::vector<std::string> waitingOnTooLong(Side side);
    std::set<qint64> tooLongOnServer(Side side);
    // Files here whose server item the server moved to where a link stands here: the engine
    // leaves them where they are until the link goes ("/a/b", NFC).
    std::vector<std::string> leftBesideLinks(Side side, const Standing &standing);
    // So too the folders here whose server folder the server moved there: each stands where it
    // is, though not what it holds, which is for the files' and folders' own records to say.
    std::vector<std::string> foldersBesideLinks(Side side, const Standing &standing);
    void noteCauses();
    std::set<Cause> causesAt(const std::string &path, bool folder) const;
    std::set<Cause> causesOfDifferences(const std::vector<const SyncScenario::Tree *> &trees) const;
    void failLost(const std::vector<std::string> &contents, const std::string &description);
    void checkLinksKept(const Standing &before, const Standing &after, const std::string &where);
    void releaseTakenIn(Side side);
    void checkServerAtLinks(Side side, const Standing &before,
                            const std::vector<testserver::ServerState::TreeEntry> &server, const std::string &where);
    void checkTold(Side side, const std::string &where);
    void checkNamesFit(const std::string &where);
    // Links removed, permissions given back, the server's names too long shortened.
    void removeCauses();
    // Forgets the links at or below a path here; what they replaced was deleted by the user when
    // `deleted`, or when no refresh saw them (to the engine, the item just went).
    void forgetLinks(Side side, const std::string &path, bool deleted);

    // Planning.
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_rng); }
    bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(m_rng) < p; }
    std::string token() { return "s" + std::to_string(m_outcome.seed) + "." + std::to_string(++m_tokens); }
    std::size_t contentSize();
    std::string spell(Side side, const std::string &name);
    bool planOperation(Side side, Operation *op);
    void planLeftOut(Side side);
    void planAppend();
    void planHidden();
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

    // Outside every root: what links lead out to, which no refresh may change.
    QTemporaryDir m_elsewhere;
    std::map<Side, std::unique_ptr<ProgressListener>> m_listeners;
    // Names too long for the file system that a user gave the server.
    std::set<std::string> m_longNames;
    // Where a cause stood when it went ("/a/b", NFC), and the contents that met one.
    std::map<std::string, std::set<Cause>> m_causePaths;
    std::map<std::string, std::set<Cause>> m_contentCauses;
    std::map<Side, std::map<ino_t, Record>> m_records;
    // The server folder each folder here was last in sync with, by the folder's inode.
    std::map<Side, std::map<ino_t, qint64>> m_folderRecords;
    // Records the engine keeps at a path ("/a/b", NFC) whose file the user moved away or deleted
    // while the engine's change of it waits (its server item stands, synced with no file here):
    // the engine pairs a file with the record at its path ahead of one it could have moved from.
    std::map<Side, std::map<std::string, Record>> m_waitingRecords;
    // The records as each device's last refresh left them, which the files here are paired with
    // anew after every operation; and those no file pairs with now, its file having gone to the
    // path of another record.
    std::map<Side, std::map<ino_t, Record>> m_recordsMet;
    std::map<Side, std::vector<Record>> m_unpaired;
    // The files that stood at their record's path then, by inode.
    std::map<Side, std::set<ino_t>> m_recordsMetAt;
    // The server's empty files when each device's last refresh that ended well ended, and where
    // they stood ("/a/b", NFC).
    std::map<Side, std::map<qint64, std::string>> m_emptyMet;
    // The server's files too long or hidden here when each device's last refresh that ended well
    // ended.
    std::map<Side, std::set<qint64>> m_tooLongMet;
    // Files appended to while they uploaded (where the writes of their path and content stood
    // then), and whether a device's last refresh met one.
    struct Append
    {
        Side side;
        std::string md5;  // of the whole file once appended to
        std::string sent; // of what the upload read before the append
        std::string name;
        std::string pathKey;
        std::size_t pathWrites = 0;
        int lineage = 0;
        std::size_t lineageWrites = 0;
        // Another device held a file of its own there that had never been in sync, or an edit of
        // it not yet sent: the two meet as a clash or a conflict, and one is named aside rightly.
        bool clashElsewhere = false;
    };
    std::vector<Append> m_appends;
    std::map<Side, bool> m_appendedLast;
    // Whether a device's last refresh met changes made here that wait for the next one.
    std::map<Side, bool> m_changesWaited;
    // What each link here replaced, what the server had at its path, and whether a refresh has
    // seen it.
    struct LinkRecord
    {
        std::set<std::string> replaced;
        std::set<qint64> serverIds; // what the server had at the link's path when it was made
        bool seen = false;
    };
    std::map<Side, std::map<std::string, LinkRecord>> m_links;
    int m_shortNames = 0;
    int m_failuresSeen = 0;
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
    for (Side side : {Side::A, Side::B}) {
        m_listeners[side] = std::make_unique<ProgressListener>(device(side).home());
        if (!m_listeners[side]->listening()) {
            fail("setup", std::string("nothing listens on the progress socket of ") + sideName(side));
            return false;
        }
    }
    // What links lead out to: a folder with a file, and a file.
    const QString out = m_elsewhere.path();
    QDir().mkpath(out + "/dir");
    for (const QString &file : {out + "/dir/own.txt", out + "/file.txt"}) {
        QFile content(file);
        if (!m_elsewhere.isValid() || !content.open(QIODevice::WriteOnly)
            || content.write("outside every root\n") <= 0) {
            fail("setup", "no folder outside the roots");
            return false;
        }
    }
    return true;
}

void Runner::fail(const std::string &failureClass, const std::string &description)
{
    ++m_failuresSeen;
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
    if (side == Side::Server)
        return applyServer(op, why);
    if (!applyLocal(device(side), op, why))
        return false;
    relinkByPath(side);
    return true;
}

// The engine pairs a file with the record at its path: one deleted and written anew there, or
// put there in its place, is that record's file with an edit, whatever its inode: even one moved
// there from another record's path, or a new one while the record's own file stands elsewhere
// (which then is new to the engine). A record with no file at its path goes with its file, moved.
void Runner::relinkByPath(Side side)
{
    std::map<std::string, ino_t> onDisk;
    std::set<ino_t> inodes;
    for (const auto &[path, item] : listDisk(device(side).root())) {
        struct stat info {};
        if (item.folder || ::lstat(device(side).path(path).c_str(), &info) != 0 || !S_ISREG(info.st_mode))
            continue;
        onDisk["/" + nfc(path)] = info.st_ino;
        inodes.insert(info.st_ino);
    }
    const std::map<ino_t, Record> &met = m_recordsMet[side];
    std::map<ino_t, Record> records;
    std::vector<Record> unpaired;
    const std::set<ino_t> &metAt = m_recordsMetAt[side];
    const auto claims = [&](ino_t inode, const Record &record) {
        return metAt.count(inode) && onDisk.count(record.path);
    };
    for (const auto &[inode, record] : met) {
        if (claims(inode, record))
            records[onDisk[record.path]] = record;
    }
    for (const auto &[inode, record] : met) {
        if (claims(inode, record))
            continue;
        // Its file taken by the record at the path it went to, it is deleted here to the engine.
        if (records.count(inode))
            unpaired.push_back(record);
        else
            records[inode] = record;
    }
    // A record held away from its path (a clash name the server has not had yet) follows its own
    // file, and passes to the one at its path only once that file is gone.
    std::vector<std::pair<ino_t, ino_t>> moves;
    for (const auto &[inode, record] : records) {
        const auto there = onDisk.find(record.path);
        if (!inodes.count(inode) && there != onDisk.end() && !records.count(there->second))
            moves.emplace_back(inode, there->second);
    }
    for (const auto &[from, to] : moves) {
        records[to] = records[from];
        records.erase(from);
    }
    m_records[side] = std::move(records);
    m_unpaired[side] = std::move(unpaired);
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
    // A user changes a link only as a link, and nothing through one.
    const auto throughLink = [&](const std::string &folder) {
        for (std::string up = folder; !up.empty(); up = parentOf(up)) {
            struct stat upInfo {};
            if (::lstat(dev.path(up).c_str(), &upInfo) == 0 && S_ISLNK(upInfo.st_mode))
                return true;
        }
        return false;
    };
    if (throughLink(parent) || (op.kind == Operation::Move && throughLink(op.target))) {
        *why = "through a link";
        return false;
    }
    const bool isLink = exists && S_ISLNK(info.st_mode);
    if (isLink && op.kind != Operation::Link && op.kind != Operation::Unlink) {
        *why = "a link";
        return false;
    }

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
        if (exists && !(info.st_mode & S_IWUSR)) {
            *why = "not writable";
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
        // The links inside go along.
        std::map<std::string, LinkRecord> &links = m_links[side];
        for (auto it = links.begin(); it != links.end();) {
            if (it->first == op.path || isBelow(it->first, op.path)) {
                links[destination + it->first.substr(op.path.size())] = it->second;
                it = links.erase(it);
            } else {
                ++it;
            }
        }
        return true;
    }
    case Operation::Remove: {
        if (!exists) {
            *why = "no such item";
            return false;
        }
        excuse(listDisk(dev.root()), op.path);
        forgetLinks(side, op.path, true);
        const QString target = QString::fromStdString(full);
        const bool removed = isFolder ? QDir(target).removeRecursively() : QFile::remove(target);
        if (!removed) {
            *why = "remove failed";
            return false;
        }
        return true;
    }
    case Operation::Link:
    case Operation::Unlink:
        return applyLink(side, op, exists, isFolder, why);
    case Operation::Unreadable:
    case Operation::Readable: {
        if (!exists || !S_ISREG(info.st_mode)) {
            *why = "no such file";
            return false;
        }
        const bool unreadable = op.kind == Operation::Unreadable;
        if (unreadable == !(info.st_mode & S_IRUSR)) {
            *why = unreadable ? "unreadable already" : "readable already";
            return false;
        }
        const qint64 held = unreadable ? 0 : heldBy(side, op.path);
        if (::chmod(full.c_str(), unreadable ? 0 : 0644) != 0) {
            *why = "chmod failed";
            return false;
        }
        if (unreadable) {
            m_contentCauses[SyncScenario::md5(dev.read(op.path))].insert(Cause::Unreadable);
        } else {
            m_causePaths["/" + nfc(op.path)].insert(Cause::Unreadable);
            for (const std::string &path : serverPathsOf({held}))
                m_causePaths[path].insert(Cause::Unreadable);
        }
        return true;
    }
    }
    return false;
}

bool Runner::applyLink(Side side, const Operation &op, bool exists, bool isFolder, std::string *why)
{
    SyncScenario::Device &dev = device(side);
    const std::string full = dev.path(op.path);
    struct stat info {};
    const bool isLink = ::lstat(full.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
    if (op.kind == Operation::Unlink) {
        Standing onlyThis;
        if (isLink)
            onlyThis.links[op.path] = LocalLink();
        std::vector<std::string> besideIt = leftBesideLinks(side, onlyThis);
        for (const std::string &path : foldersBesideLinks(side, onlyThis))
            besideIt.push_back(path);
        if (!isLink || ::unlink(full.c_str()) != 0) {
            *why = isLink ? "unlink failed" : "no link";
            return false;
        }
        forgetLinks(side, op.path, false);
        m_causePaths["/" + nfc(op.path)].insert(Cause::Link);
        for (const std::string &path : besideIt)
            m_causePaths[path].insert(Cause::Link);
        return true;
    }
    if (isLink) {
        *why = "a link already";
        return false;
    }
    const std::string parent = parentOf(op.path);
    struct stat parentInfo {};
    if (::lstat(dev.path(parent).c_str(), &parentInfo) != 0 || !S_ISDIR(parentInfo.st_mode)) {
        *why = "no parent folder";
        return false;
    }
    std::string target;
    const auto colon = op.target.find(':');
    const std::string kind = op.target.substr(0, colon);
    const std::string inside = colon == std::string::npos ? std::string() : op.target.substr(colon + 1);
    if (kind == "in") {
        target = inside.empty() ? dev.root() : dev.path(inside);
    } else if (kind == "rel") {
        for (std::string up = parent; !up.empty(); up = parentOf(up))
            target += "../";
        target += inside;
        if (target.empty())
            target = ".";
        else if (target.back() == '/')
            target.pop_back();
    } else if (op.target == "out:file") {
        target = elsewhere() + "/file.txt";
    } else if (op.target == "out:folder") {
        target = elsewhere() + "/dir";
    } else if (op.target == "dangling") {
        target = elsewhere() + "/missing";
    } else {
        *why = "unknown target";
        return false;
    }
    LinkRecord record;
    if (exists) {
        // The link replaces an item: what the user held only here goes with it, what the other
        // sides hold waits on the server for the link to go.
        const Listing here = listDisk(dev.root());
        forgetLinks(side, op.path, true);
        for (const auto &[path, item] : here) {
            if (item.folder || !(path == op.path || isBelow(path, op.path)))
                continue;
            record.replaced.insert(item.md5);
            // A file moved here since a refresh last saw it is recorded where it was: to the
            // engine that path is emptied, a deletion by the user, and no link holds it.
            struct stat fileInfo {};
            if (::lstat(dev.path(path).c_str(), &fileInfo) != 0)
                continue;
            const auto recorded = m_records[side].find(fileInfo.st_ino);
            const std::string at = "/" + nfc(op.path);
            if (recorded != m_records[side].end() && recorded->second.path != at && !isBelow(recorded->second.path, at))
                m_excused.insert(item.md5);
        }
        std::set<std::string> elsewhereHeld;
        for (Side other : {Side::A, Side::B, Side::Server}) {
            for (const auto &[path, item] : listing(other)) {
                if (other != side || !(path == op.path || isBelow(path, op.path)))
                    elsewhereHeld.insert(item.md5);
            }
        }
        const std::string at = nfc(op.path);
        for (Side other : {Side::A, Side::B, Side::Server}) {
            for (const auto &[path, item] : other == side ? here : listing(other)) {
                if (item.folder || !(nfc(path) == at || isBelow(nfc(path), at)))
                    continue;
                m_contentCauses[item.md5].insert(Cause::Link);
                if (other == side && !elsewhereHeld.count(item.md5))
                    m_excused.insert(item.md5);
            }
        }
        const QString item = QString::fromStdString(full);
        if (!(isFolder ? QDir(item).removeRecursively() : QFile::remove(item))) {
            *why = "remove failed";
            return false;
        }
    } else {
        QDir folder(QString::fromStdString(parent.empty() ? dev.root() : dev.path(parent)));
        const auto entries = folder.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
        for (const QString &entry : entries) {
            if (nfc(entry.toStdString()) == nfc(nameOf(op.path))) {
                *why = "name taken";
                return false;
            }
        }
    }
    if (::symlink(target.c_str(), full.c_str()) != 0) {
        *why = "symlink failed";
        return false;
    }
    const std::string at = "/" + nfc(op.path);
    for (const auto &entry : state().tree(m_scenario->user())) {
        const std::string path = nfc(entry.path);
        if (!entry.trashed && (path == at || isBelow(path, at)))
            record.serverIds.insert(entry.id);
    }
    m_links[side][op.path] = record;
    return true;
}

void Runner::forgetLinks(Side side, const std::string &path, bool deleted)
{
    std::map<std::string, LinkRecord> &links = m_links[side];
    for (auto it = links.begin(); it != links.end();) {
        if (it->first != path && !isBelow(it->first, path)) {
            ++it;
            continue;
        }
        if (deleted || !it->second.seen)
            m_excused.insert(it->second.replaced.begin(), it->second.replaced.end());
        it = links.erase(it);
    }
}

bool Runner::appendDuringUpload(Side side, const Fault &fault)
{
    SyncScenario::Device &dev = device(side);
    const std::string full = dev.path(fault.path);
    struct stat info {};
    if (::lstat(full.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || !(info.st_mode & S_IWUSR))
        return false;
    const std::string oldMd5 = SyncScenario::md5(dev.read(fault.path));
    const std::string more = makeContent(fault.token, std::size_t(fault.bytes));
    const int fd = ::open(full.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, more.data(), more.size()) == ssize_t(more.size());
    ::close(fd);
    if (!written)
        return false;
    const std::string newMd5 = SyncScenario::md5(dev.read(fault.path));
    m_excused.insert(oldMd5);
    noteWrite(side, fault.path, oldMd5, newMd5);
    m_tokenOf[newMd5] = m_tokenOf[oldMd5] + "+" + fault.token;
    Append append{side, newMd5, oldMd5, nfc(nameOf(fault.path)), lower(nfc(fault.path))};
    append.pathWrites = m_pathWriters[append.pathKey].size();
    append.lineage = m_lineageOf[newMd5];
    append.lineageWrites = m_lineageWriters[append.lineage].size();
    // The other device may spell the name in another normal form.
    const Side other = side == Side::A ? Side::B : Side::A;
    const QFileInfo asked(QString::fromStdString(device(other).path(fault.path)));
    for (const QString &entry : asked.dir().entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        struct stat there {};
        if (nfc(entry.toStdString()) != append.name
            || ::lstat(asked.dir().filePath(entry).toStdString().c_str(), &there) != 0 || !S_ISREG(there.st_mode))
            continue;
        const auto recorded = m_records[other].find(there.st_ino);
        const std::size_t slash = fault.path.rfind('/');
        const std::string atOther =
            (slash == std::string::npos ? std::string() : fault.path.substr(0, slash + 1)) + entry.toStdString();
        if (recorded == m_records[other].end() || SyncScenario::md5(device(other).read(atOther)) != recorded->second.md5)
            append.clashElsewhere = true;
    }
    m_appends.push_back(append);
    m_causePaths["/" + nfc(fault.path)].insert(Cause::Appended);
    m_contentCauses[oldMd5].insert(Cause::Appended);
    m_contentCauses[newMd5].insert(Cause::Appended);
    return true;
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
    const std::string made = op.kind == Operation::Rename ? op.target : nameOf(op.path);
    if (made.size() > nameMax)
        m_longNames.insert(nfc(made));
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
        if (result.ok() && (fitBelow(m_a->root(), op.path) != Fit::Fits || nameOf(op.path).size() >= nameAtTheLimit))
            m_causePaths["/" + nfc(destination)].insert(Cause::LongName);
        // Into a name hidden here the item leaves the devices, what changed there first sent into
        // it; out of one it comes down: the cause stood at both places, and on what they hold.
        if (result.ok() && isHidden(op.path) != isHidden(destination)) {
            m_causePaths["/" + nfc(op.path)].insert(Cause::HiddenName);
            m_causePaths["/" + nfc(destination)].insert(Cause::HiddenName);
            for (Side holder : {Side::A, Side::B}) {
                for (const auto &[where, item] : listing(holder)) {
                    if (!item.folder && (nfc(where) == nfc(op.path) || isBelow(nfc(where), nfc(op.path))))
                        m_contentCauses[item.md5].insert(Cause::HiddenName);
                }
            }
        }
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
    default:
        *why = "not on the server";
        return false;
    }
    if (!result.ok()) {
        *why = "refused: " + result.error;
        return false;
    }
    return true;
}

Runner::EngineRun Runner::runEngine(SyncScenario::Device &dev, const QProcessEnvironment &extra, int killAfterMs,
                                    const std::function<void()> &whileRunning)
{
    EngineRun run;
    QProcessEnvironment env = m_scenario->environment(dev);
    for (const QString &key : extra.keys())
        env.insert(key, extra.value(key));
    ProgressListener &listener = *m_listeners[&dev == m_a ? Side::A : Side::B];
    listener.clear();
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
    // The progress socket is served between short waits.
    while (!engine.waitForFinished(5) && engine.state() != QProcess::NotRunning) {
        QCoreApplication::processEvents();
        if (whileRunning)
            whileRunning();
        if (killAfterMs >= 0 && timer.elapsed() >= killAfterMs) {
            engine.kill();
            engine.waitForFinished(10000);
            run.killed = true;
            break;
        }
        if (timer.elapsed() >= runDeadlineMs) {
            run.stacks = SyncScenario::threadStacks(engine.processId());
            engine.kill();
            engine.waitForFinished(10000);
            run.hung = true;
            break;
        }
    }
    listener.drain();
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
    case Fault::AppendDuringUpload:
        // Held until the append is made; far longer than any refresh.
        faults.stallNext({{"/sapi/upload/*", "save"}, 1, 600});
        break;
    }
    if (armed)
        ++m_outcome.faultsArmed[fault.kind];

    // Files that cannot be read here: the permissions hold for the engine as for a user who is
    // not root.
    const Standing before = standing(side);
    if (!before.unreadable.empty() || !before.hiddenUnreadable.empty()) {
        extra.insert("LD_PRELOAD", faultLibrary);
        extra.insert("SYNC_FAULT_MODE_BITS", "1");
    }
    const std::set<Cause> causes = causesStanding(side, before, fault);
    const std::vector<std::string> leftOutBefore = leftOutPaths(side, before);
    const std::set<ino_t> tooLongBefore = tooLongOnDisk(dev.root());
    const std::vector<Record> leftBefore = leftTheirPaths(side);
    std::set<qint64> held = heldBy(side, before);
    std::vector<std::string> waiting = waitingOnEmptied(side);
    for (const std::string &path : waitingOnTooLong(side))
        waiting.push_back(path);
    m_changesWaited[side] = !waiting.empty();
    const std::set<ino_t> waitingFiles = inodesOnDisk(dev.root(), waiting);
    const auto outsideBefore = snapshotOf(elsewhere());
    const std::vector<testserver::ServerState::TreeEntry> serverBefore = state().tree(m_scenario->user());

    bool appended = false;
    bool appendTried = false;
    std::function<void()> whileRunning;
    if (fault.kind == Fault::AppendDuringUpload) {
        whileRunning = [&] {
            if (appendTried || faults.stalledRequests() == 0)
                return;
            appendTried = true;
            appended = appendDuringUpload(side, fault);
            faults.interrupt();
            QElapsedTimer released;
            released.start();
            while (faults.stalledRequests() > 0 && released.elapsed() < 30000)
                QThread::msleep(1);
            faults.resume();
        };
    }

    const bool cleanBefore = m_cleanBefore[side];
    const std::size_t logStart = dev.log().size();
    const bool inProcess = fault.kind == Fault::Stall && fault.watchdogMillis > 0;
    const EngineRun run = inProcess ? runInProcess(dev, fault.watchdogMillis)
                                    : runEngine(dev, extra, killAfter, whileRunning);
    // A request the engine gave up on (a stall past the watchdog, a killed engine) still goes on
    // in the server; its effect belongs to this refresh, not to whatever runs next.
    QElapsedTimer settling;
    settling.start();
    while (m_scenario->server().requestsInFlight() > 0 && settling.elapsed() < 30000)
        QThread::msleep(20);
    ++m_outcome.refreshes;
    for (qint64 id : heldBy(side, standing(side)))
        held.insert(id);
    noteRecords(side, leftBefore, appended ? fault.path : std::string());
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
        hit = faultReported(report, "db-write");
        break;
    case Fault::Unreadable:
        hit = faultReported(report, "unreadable");
        break;
    case Fault::AppendDuringUpload:
        hit = appended;
        break;
    default:
        break;
    }
    faults.clear();
    faults.resume();
    if (hit)
        ++m_outcome.faultsHit[fault.kind];
    m_appendedLast[side] = appended;
    // A refresh that ran to its end has met every link here.
    if (!run.killed && !run.crashed && !run.hung) {
        for (auto &[path, link] : m_links[side])
            link.seen = true;
    }
    // An append is what a user does, no fault: it excuses no error.
    const bool excused = hit && fault.kind != Fault::AppendDuringUpload;

    const std::string where = std::string("refresh of ") + sideName(side) + " at step " + std::to_string(m_outcome.steps.size());
    auto logPart = [&] { return log.substr(std::min(logStart, log.size())); };
    m_roundLogs.push_back(where + ":\n" + logPart());
    m_cleanBefore[side] = !excused && !run.killed && !run.crashed && !run.hung && isSuccess(run.status);
    if (!run.killed && !run.crashed && !run.hung && isSuccess(run.status)) {
        // The server's changes of an item whose file here cannot be read wait with the file: the
        // refresh that meets them is the first after it can be read.
        const std::set<qint64> waitWithFile = heldBy(side, standing(side));
        std::map<qint64, std::string> empty = emptyOnServer();
        std::set<qint64> tooLong = tooLongOnServer(side);
        for (qint64 id : waitWithFile) {
            empty.erase(id);
            tooLong.erase(id);
            if (const auto met = m_emptyMet[side].find(id); met != m_emptyMet[side].end())
                empty.insert(*met);
            if (m_tooLongMet[side].count(id))
                tooLong.insert(id);
        }
        m_emptyMet[side] = std::move(empty);
        m_tooLongMet[side] = std::move(tooLong);
    }

    // Whatever the end, the refresh left the links, what is outside the root and what the server
    // holds at a link's path as they were.
    const int failuresBefore = m_failuresSeen;
    checkLinksKept(before, standing(side), where);
    checkServerAtLinks(side, before, serverBefore, where);
    if (!run.killed && !run.crashed && !run.hung)
        releaseTakenIn(side);
    const auto outsideAfter = snapshotOf(elsewhere());
    if (outsideAfter != outsideBefore) {
        std::ostringstream changed;
        for (const auto &[path, what] : outsideAfter) {
            const auto was = outsideBefore.find(path);
            if (was == outsideBefore.end() || was->second != what)
                changed << "  " << path << (was == outsideBefore.end() ? " made" : " changed") << "\n";
        }
        for (const auto &[path, what] : outsideBefore) {
            if (!outsideAfter.count(path))
                changed << "  " << path << " gone\n";
        }
        fail("outside-written", where + " changed what is outside the root:\n" + changed.str());
    }
    checkNamesFit(where);
    bool passed = m_failuresSeen == failuresBefore;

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
        return passed;
    if (fault.kind == Fault::StoreWrite && hit && isSuccess(run.status) && !faultLosesNothing(report)) {
        passed = false;
        fail("store-fault-success", where + " reported success (" + std::to_string(run.status)
                                        + ") although store write " + std::to_string(fault.index) + " failed ("
                                        + reportLine(report, "db-write").toStdString() + ")");
    }
    if (!excused) {
        if (!isSuccess(run.status)) {
            passed = false;
            // Once a cause went, its item syncs: an error then is of its handling too. The causes
            // of the items the errors name tell best which it is.
            std::set<Cause> gone;
            for (const auto &[path, met] : m_causePaths)
                gone.insert(met.begin(), met.end());
            const auto [named, namedGone] = causesInErrors(side, before, fault, logPart());
            const std::string stood = causes.empty() ? std::string() : " while these stood: " + causeList(causes);
            if (!named.empty())
                fail(classOf("left-out-error", named), where + " ended with status " + std::to_string(run.status) + stood
                                                           + " (the errors name: " + causeList(named) + ")");
            else if (!namedGone.empty())
                fail(classOf("left-out-error-after", namedGone), where + " ended with status " + std::to_string(run.status)
                                                                     + " after these went: " + causeList(namedGone));
            else if (!causes.empty())
                fail(classOf("left-out-error", causes), where + " ended with status " + std::to_string(run.status) + stood);
            else if (!gone.empty())
                fail(classOf("left-out-error-after", gone), where + " ended with status " + std::to_string(run.status)
                                                                 + " after these went: " + causeList(gone));
            else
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
            // Nor are items left out here, before or after, nor the server's items whose changes
            // wait with a file here that cannot be read, wherever the server has put them, nor a
            // file appended to in this refresh, which the next one sends.
            std::vector<std::string> apart = leftOutBefore;
            for (const std::string &path : pathsOnDisk(dev.root(), tooLongBefore))
                apart.push_back(path);
            for (const std::string &path : leftOutPaths(side, standing(side)))
                apart.push_back(path);
            for (const std::string &path : serverPathsOf(held))
                apart.push_back(path);
            // A waiting file goes along with the server's move of a folder above it in the
            // refresh that meets its change: it waits where it stands after it.
            for (const std::string &path : pathsOnDisk(dev.root(), waitingFiles)) {
                if (std::find(waiting.begin(), waiting.end(), path) == waiting.end())
                    waiting.push_back(path);
            }
            apart.insert(apart.end(), waiting.begin(), waiting.end());
            // The folder the server moved away from above such a file stays here with it, and
            // with what else it holds, until the change is sent.
            for (const std::string &path : waiting) {
                std::string stays;
                for (std::string up = parentOf(path); !up.empty(); up = parentOf(up)) {
                    if (!server.count(up))
                        stays = up;
                }
                if (!stays.empty())
                    apart.push_back(stays);
            }
            for (const std::string &path : leftBesideLinks(side, standing(side)))
                apart.push_back(path);
            if (appended)
                apart.push_back("/" + nfc(fault.path));
            dropAtOrBelow({&local, &server}, apart);
            for (const std::string &path : foldersBesideLinks(side, standing(side))) {
                if (local.count(path) && local[path].folder)
                    local.erase(path);
            }
            if (local != server) {
                passed = false;
                const std::set<Cause> met = causesOfDifferences({&server, &local});
                fail(met.empty() ? "success-while-different" : classOf("left-out-success-while-different", met),
                     where + " reported success, but" + (met.empty() ? "" : " where these stood: " + causeList(met))
                         + "\nserver:\n" + SyncScenario::describe(server) + sideName(side) + ":\n"
                         + SyncScenario::describe(local));
            }
        }
    }
    // What stands left out after a refresh that ended well is told, with its reason.
    if (isSuccess(run.status) && !inProcess) {
        const int failuresBeforeTold = m_failuresSeen;
        checkTold(side, where);
        passed = passed && m_failuresSeen == failuresBeforeTold;
    }
    if (!passed && m_failedLogs.size() < 3)
        m_failedLogs.push_back(where + ":\n" + logPart());
    return passed;
}

std::set<Cause> Runner::causesStanding(Side side, const Standing &standing, const Fault &fault)
{
    std::set<Cause> causes;
    if (!standing.links.empty())
        causes.insert(Cause::Link);
    if (!standing.unreadable.empty())
        causes.insert(Cause::Unreadable);
    if (fault.kind == Fault::AppendDuringUpload || m_appendedLast[side])
        causes.insert(Cause::Appended);
    for (Side holder : {side, Side::Server}) {
        for (const auto &[path, item] : listing(holder)) {
            if (fitBelow(device(side).root(), path) != Fit::Fits)
                causes.insert(Cause::LongName);
            else if (nameOf(path).size() >= nameAtTheLimit)
                causes.insert(item.folder ? Cause::LongName : Cause::LongConflictName);
            else if (isHidden(path))
                causes.insert(Cause::HiddenName);
        }
    }
    return causes;
}

std::pair<std::set<Cause>, std::set<Cause>> Runner::causesInErrors(Side side, const Standing &standing,
                                                                   const Fault &fault, const std::string &log)
{
    // The engine names paths in its log hashed a name at a time, the last keeping its extension.
    static const QRegularExpression hashed(QStringLiteral("[0-9a-f]{10}(/[0-9a-f]{10})+(\\.[^\\s/:;,]+)?"));
    std::set<std::string> named;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        if (line.find("[ERROR]") == std::string::npos)
            continue;
        auto match = hashed.globalMatch(QString::fromStdString(line));
        while (match.hasNext())
            named.insert(match.next().captured(0).toStdString());
    }
    const std::string &root = device(side).root();
    // Whether an error names the item or something below it.
    const auto inErrors = [&](const std::string &relative) {
        for (const std::string &spelling : {relative, nfc(relative), nfd(relative)}) {
            const std::string exact = Obfuscator::filePath(root + "/" + spelling);
            std::string folder = Obfuscator::filePath(root + "/" + spelling + "/x");
            folder = folder.substr(0, folder.rfind('/') + 1);
            for (const std::string &path : named) {
                if (path == exact || path.rfind(folder, 0) == 0)
                    return true;
            }
        }
        return false;
    };
    std::set<Cause> standingNamed, goneNamed;
    for (const auto &[path, link] : standing.links) {
        if (inErrors(path))
            standingNamed.insert(Cause::Link);
    }
    for (const std::string &path : standing.unreadable) {
        if (inErrors(path))
            standingNamed.insert(Cause::Unreadable);
    }
    for (Side holder : {side, Side::Server}) {
        for (const auto &[path, item] : listing(holder)) {
            if (!inErrors(path))
                continue;
            if (fitBelow(root, path) != Fit::Fits || (item.folder && nameOf(path).size() >= nameAtTheLimit))
                standingNamed.insert(Cause::LongName);
            else if (nameOf(path).size() >= nameAtTheLimit)
                standingNamed.insert(Cause::LongConflictName);
            else if (isHidden(path))
                standingNamed.insert(Cause::HiddenName);
        }
    }
    const bool appending = fault.kind == Fault::AppendDuringUpload || m_appendedLast[side];
    for (const auto &[path, causes] : m_causePaths) {
        if (!inErrors(path.substr(1)))
            continue;
        for (Cause cause : causes)
            (cause == Cause::Appended && appending ? standingNamed : goneNamed).insert(cause);
    }
    return {standingNamed, goneNamed};
}

std::vector<std::string> Runner::leftOutPaths(Side side, const Standing &standing)
{
    std::vector<std::string> paths;
    for (const auto &[path, link] : standing.links)
        paths.push_back("/" + nfc(path));
    for (const std::string &path : standing.unreadable)
        paths.push_back("/" + nfc(path));
    for (Side holder : {side, Side::Server}) {
        for (const auto &[path, item] : listing(holder)) {
            if (fitBelow(device(side).root(), path) != Fit::Fits)
                paths.push_back("/" + nfc(path));
        }
    }
    return paths;
}

std::vector<Runner::Record> Runner::leftTheirPaths(Side side)
{
    std::map<std::string, ino_t> onDisk;
    for (const auto &[path, item] : listDisk(device(side).root())) {
        struct stat info {};
        if (!item.folder && ::lstat(device(side).path(path).c_str(), &info) == 0 && S_ISREG(info.st_mode))
            onDisk["/" + nfc(path)] = info.st_ino;
    }
    std::vector<Record> left = m_unpaired[side];
    for (const auto &[inode, record] : m_records[side]) {
        const auto there = onDisk.find(record.path);
        if (there == onDisk.end() || there->second != inode)
            left.push_back(record);
    }
    return left;
}

void Runner::noteRecords(Side side, const std::vector<Record> &leftTheirPaths, const std::string &appended)
{
    SyncScenario::Device &dev = device(side);
    const std::vector<testserver::ServerState::TreeEntry> tree = state().tree(m_scenario->user());
    std::map<std::string, const testserver::ServerState::TreeEntry *> server;
    for (const auto &entry : tree) {
        if (!entry.trashed && !entry.folder)
            server[nfc(entry.path)] = &entry;
    }
    // A file that differs from the server's keeps the record it had: its change is not recorded
    // until it is synchronised.
    const std::map<ino_t, Record> &before = m_records[side];
    std::map<ino_t, Record> records;
    std::set<std::string> syncedAt;
    for (const auto &[path, item] : listDisk(dev.root())) {
        struct stat info {};
        if (item.folder || ::lstat(dev.path(path).c_str(), &info) != 0 || !S_ISREG(info.st_mode))
            continue;
        const std::string at = "/" + nfc(path);
        const auto synced = server.find(at);
        if (synced != server.end() && synced->second->md5 == item.md5) {
            records[info.st_ino] = {synced->second->id, item.md5, at};
            syncedAt.insert(at);
        } else if (!appended.empty() && at == "/" + nfc(appended) && synced != server.end() && !m_appends.empty()
                   && synced->second->md5 == m_appends.back().sent) {
            // Appended to while it went up: the engine holds it as the server item its upload
            // made or updated (a new one when the server had deleted the one it had), with an
            // edit still to send, which the server's changes wait for.
            records[info.st_ino] = {synced->second->id, synced->second->md5, at};
        } else if (const auto was = before.find(info.st_ino); was != before.end()) {
            records[info.st_ino] = was->second;
        } else if (const testserver::ServerState::TreeEntry *clashed = clashedServerFile(tree, at, item.md5)) {
            // A server file that came down beside a file of its name here: the engine holds it
            // under the clash name, which the server gets only from a refresh that can read the
            // file. Until then the file stands moved from the server's path.
            records[info.st_ino] = {clashed->id, item.md5, nfc(clashed->path)};
        }
    }
    // A record whose file left its path stays there with the engine while the engine's change of
    // it waits: its server item stands, synced with no file here. A file synced at that path
    // since ends it, as does its item synced here again or gone from the server.
    std::set<qint64> ids, onServer;
    for (const auto &[inode, record] : records)
        ids.insert(record.id);
    for (const auto &entry : tree) {
        if (!entry.trashed && !entry.folder)
            onServer.insert(entry.id);
    }
    std::map<std::string, Record> waiting = m_waitingRecords[side];
    for (const Record &record : leftTheirPaths)
        waiting[record.path] = record;
    for (auto it = waiting.begin(); it != waiting.end();) {
        const Record &record = it->second;
        const bool stays = onServer.count(record.id) && !ids.count(record.id) && !syncedAt.count(record.path);
        it = stays ? std::next(it) : waiting.erase(it);
    }
    std::set<ino_t> metAt;
    for (const auto &[path, item] : listDisk(dev.root())) {
        struct stat info {};
        if (item.folder || ::lstat(dev.path(path).c_str(), &info) != 0 || !S_ISREG(info.st_mode))
            continue;
        if (const auto recorded = records.find(info.st_ino);
            recorded != records.end() && recorded->second.path == "/" + nfc(path))
            metAt.insert(info.st_ino);
    }
    m_recordsMetAt[side] = std::move(metAt);
    m_records[side] = records;
    m_recordsMet[side] = std::move(records);
    m_unpaired[side].clear();
    m_waitingRecords[side] = std::move(waiting);

    std::map<std::string, qint64> serverFolders;
    for (const auto &entry : tree) {
        if (!entry.trashed && entry.folder)
            serverFolders[nfc(entry.path)] = entry.id;
    }
    const std::map<ino_t, qint64> &foldersBefore = m_folderRecords[side];
    std::map<ino_t, qint64> folders;
    for (const auto &[path, item] : listDisk(dev.root())) {
        struct stat info {};
        if (!item.folder || ::lstat(dev.path(path).c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
            continue;
        if (const auto synced = serverFolders.find("/" + nfc(path)); synced != serverFolders.end())
            folders[info.st_ino] = synced->second;
        else if (const auto was = foldersBefore.find(info.st_ino); was != foldersBefore.end())
            folders[info.st_ino] = was->second;
    }
    m_folderRecords[side] = std::move(folders);
}

qint64 Runner::heldBy(Side side, const std::string &path)
{
    SyncScenario::Device &dev = device(side);
    struct stat info {};
    if (::lstat(dev.path(path).c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return 0;
    const std::string at = "/" + nfc(path);
    const auto found = m_records[side].find(info.st_ino);
    const Record *record = found == m_records[side].end() ? nullptr : &found->second;
    // The engine pairs a file with the record at its path ahead of one it moved from.
    const auto waiting = m_waitingRecords[side].find(at);
    if (waiting != m_waitingRecords[side].end() && (!record || record->path != at))
        record = &waiting->second;
    if (!record)
        return 0;
    // Unchanged where the record has it, the file takes the server's changes as any other.
    if (SyncScenario::md5(dev.read(path)) == record->md5 && at == record->path)
        return 0;
    return record->id;
}

std::set<qint64> Runner::heldBy(Side side, const Standing &standing)
{
    std::set<qint64> ids;
    for (const std::string &path : standing.unreadable) {
        if (const qint64 id = heldBy(side, path))
            ids.insert(id);
    }
    return ids;
}

std::map<qint64, std::string> Runner::emptyOnServer()
{
    std::map<qint64, std::string> empty;
    for (const auto &entry : state().tree(m_scenario->user())) {
        if (!entry.trashed && !entry.folder && entry.size == 0)
            empty[entry.id] = nfc(entry.path);
    }
    return empty;
}

std::vector<std::string> Runner::waitingOnEmptied(Side side)
{
    const std::map<qint64, std::string> empty = emptyOnServer();
    std::set<qint64> emptied;
    // The paths the server's empty files left since: the record left out here still holds each.
    std::set<std::string> left;
    for (const auto &[id, path] : empty) {
        const auto met = m_emptyMet[side].find(id);
        if (met == m_emptyMet[side].end())
            emptied.insert(id);
        else if (met->second != path)
            left.insert(met->second);
    }
    std::vector<std::string> paths;
    if (emptied.empty() && left.empty())
        return paths;
    for (const auto &[path, item] : listDisk(device(side).root())) {
        if (item.folder)
            continue;
        const qint64 id = heldBy(side, path);
        if ((id && emptied.count(id)) || left.count("/" + nfc(path)))
            paths.push_back("/" + nfc(path));
    }
    return paths;
}

std::set<qint64> Runner::tooLongOnServer(Side side)
{
    std::set<qint64> ids;
    for (const auto &entry : state().tree(m_scenario->user())) {
        const std::string path = entry.path.substr(1);
        if (!entry.trashed && !entry.folder && (fitBelow(device(side).root(), path) != Fit::Fits || isHidden(path)))
            ids.insert(entry.id);
    }
    return ids;
}

std::vector<std::string> Runner::waitingOnTooLong(Side side)
{
    std::set<qint64> movedThere = tooLongOnServer(side);
    for (qint64 id : m_tooLongMet[side])
        movedThere.erase(id);
    std::vector<std::string> paths;
    if (movedThere.empty())
        return paths;
    // The record of a server file that was empty here, left out, keeps its path: a file made
    // there since is that file's change, whatever the server wrote into it before hiding it.
    std::set<std::string> emptyRecords;
    for (const auto &[id, path] : m_emptyMet[side]) {
        if (movedThere.count(id))
            emptyRecords.insert(path);
    }
    for (const auto &[path, item] : listDisk(device(side).root())) {
        if (item.folder)
            continue;
        const qint64 id = heldBy(side, path);
        if ((id && movedThere.count(id)) || emptyRecords.count("/" + nfc(path)))
            paths.push_back("/" + nfc(path));
    }
    return paths;
}

std::vector<std::string> Runner::serverPathsOf(const std::set<qint64> &ids)
{
    std::vector<std::string> paths;
    if (ids.empty())
        return paths;
    for (const auto &entry : state().tree(m_scenario->user())) {
        if (!entry.trashed && ids.count(entry.id))
            paths.push_back(nfc(entry.path));
    }
    return paths;
}

namespace {

// Where the links here stand, as the server's paths are written.
std::vector<std::string> linkPaths(const Standing &standing)
{
    std::vector<std::string> links;
    for (const auto &[path, link] : standing.links)
        links.push_back("/" + nfc(path));
    return links;
}

// Whether one of those links stands at the server's path or above it.
bool heldByLink(const std::vector<std::string> &links, const std::string &path)
{
    return std::any_of(links.begin(), links.end(),
                       [&](const std::string &link) { return path == link || isBelow(path, link); });
}

} // namespace

std::vector<std::string> Runner::leftBesideLinks(Side side, const Standing &standing)
{
    std::vector<std::string> paths;
    const std::vector<std::string> links = linkPaths(standing);
    if (links.empty())
        return paths;
    std::map<qint64, std::string> server;
    for (const auto &entry : state().tree(m_scenario->user())) {
        if (!entry.trashed && !entry.folder)
            server[entry.id] = nfc(entry.path);
    }
    SyncScenario::Device &dev = device(side);
    for (const auto &[path, item] : listDisk(dev.root())) {
        struct stat info {};
        if (item.folder || ::lstat(dev.path(path).c_str(), &info) != 0 || !S_ISREG(info.st_mode))
            continue;
        const std::string at = "/" + nfc(path);
        const auto recorded = m_records[side].find(info.st_ino);
        const Record *record = recorded == m_records[side].end() ? nullptr : &recorded->second;
        // The engine pairs a file with the record at its path ahead of one it moved from: one
        // written anew where a record waits is that record's file, its edit waiting with it.
        const auto waiting = m_waitingRecords[side].find(at);
        if (waiting != m_waitingRecords[side].end() && (!record || record->path != at))
            record = &waiting->second;
        if (!record)
            continue;
        const auto there = server.find(record->id);
        if (there != server.end() && heldByLink(links, there->second))
            paths.push_back(at);
    }
    return paths;
}

std::vector<std::string> Runner::foldersBesideLinks(Side side, const Standing &standing)
{
    std::vector<std::string> paths;
    const std::vector<std::string> links = linkPaths(standing);
    if (links.empty())
        return paths;
    std::map<qint64, std::string> server;
    std::set<std::string> serverFolders;
    for (const auto &entry : state().tree(m_scenario->user())) {
        if (!entry.trashed && entry.folder) {
            server[entry.id] = nfc(entry.path);
            serverFolders.insert(nfc(entry.path));
        }
    }
    SyncScenario::Device &dev = device(side);
    for (const auto &[path, item] : listDisk(dev.root())) {
        struct stat info {};
        if (!item.folder || ::lstat(dev.path(path).c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
            continue;
        const std::string at = "/" + nfc(path);
        const auto recorded = m_folderRecords[side].find(info.st_ino);
        if (recorded == m_folderRecords[side].end() || serverFolders.count(at))
            continue;
        const auto there = server.find(recorded->second);
        if (there != server.end() && heldByLink(links, there->second))
            paths.push_back(at);
    }
    return paths;
}

// The contents that meet a cause now: they may be lost by a fault of its handling.
void Runner::noteCauses()
{
    const Listing server = listing(Side::Server);
    std::map<Side, Listing> local{{Side::A, listing(Side::A)}, {Side::B, listing(Side::B)}};
    for (Side side : {Side::A, Side::B}) {
        const Standing here = standing(side);
        for (const std::string &path : here.unreadable)
            m_contentCauses[SyncScenario::md5(device(side).read(path))].insert(Cause::Unreadable);
        const std::set<qint64> held = heldBy(side, here);
        if (!held.empty()) {
            for (const auto &entry : state().tree(m_scenario->user())) {
                if (!entry.trashed && !entry.folder && held.count(entry.id))
                    m_contentCauses[entry.md5].insert(Cause::Unreadable);
            }
        }
        for (const auto &[link, info] : here.links) {
            const std::string at = nfc(link);
            const Listing &other = local[side == Side::A ? Side::B : Side::A];
            for (const Listing *holder : std::initializer_list<const Listing *>{&server, &other}) {
                for (const auto &[path, item] : *holder) {
                    if (!item.folder && (nfc(path) == at || isBelow(nfc(path), at)))
                        m_contentCauses[item.md5].insert(Cause::Link);
                }
            }
        }
    }
    for (const Listing *holder : std::initializer_list<const Listing *>{&server, &local[Side::A], &local[Side::B]}) {
        for (const auto &[path, item] : *holder) {
            if (item.folder)
                continue;
            if (fitBelow(m_a->root(), path) != Fit::Fits || fitBelow(m_b->root(), path) != Fit::Fits)
                m_contentCauses[item.md5].insert(Cause::LongName);
            else if (nameOf(path).size() >= nameAtTheLimit)
                m_contentCauses[item.md5].insert(Cause::LongConflictName);
            else if (isHidden(path))
                m_contentCauses[item.md5].insert(Cause::HiddenName);
        }
    }
    // What a device holds where the server gave an item a name hidden here, or took it away.
    for (Side side : {Side::A, Side::B}) {
        for (const auto &[path, item] : local[side]) {
            if (item.folder)
                continue;
            const std::string at = "/" + nfc(path);
            for (const auto &[where, causes] : m_causePaths) {
                if (causes.count(Cause::HiddenName) && (at == where || isBelow(at, where)))
                    m_contentCauses[item.md5].insert(Cause::HiddenName);
            }
        }
    }
}

std::set<Cause> Runner::causesAt(const std::string &path, bool folder) const
{
    std::set<Cause> found;
    for (const auto &[where, causes] : m_causePaths) {
        if (path == where || isBelow(path, where))
            found.insert(causes.begin(), causes.end());
    }
    for (std::string at = path; at.size() > 1; at = parentOf(at)) {
        if (nameOf(at).size() >= nameAtTheLimit)
            found.insert(at == path && !folder ? Cause::LongConflictName : Cause::LongName);
    }
    return found;
}

// The causes that stood where the trees differ; none when a difference lies where none stood.
std::set<Cause> Runner::causesOfDifferences(const std::vector<const SyncScenario::Tree *> &trees) const
{
    std::set<std::string> paths;
    for (const SyncScenario::Tree *tree : trees) {
        for (const auto &[path, entry] : *tree)
            paths.insert(path);
    }
    const auto at = [](const SyncScenario::Tree &tree, const std::string &path) {
        const auto found = tree.find(path);
        return found == tree.end() ? std::optional<SyncScenario::Entry>() : std::optional(found->second);
    };
    std::set<Cause> causes;
    for (const std::string &path : paths) {
        const auto same = [&](const SyncScenario::Tree *tree) { return at(*tree, path) == at(*trees.front(), path); };
        if (std::all_of(trees.begin(), trees.end(), same))
            continue;
        const bool folder = std::any_of(trees.begin(), trees.end(), [&](const SyncScenario::Tree *tree) {
            const auto entry = at(*tree, path);
            return entry && entry->folder;
        });
        const std::set<Cause> met = causesAt(path, folder);
        if (met.empty())
            return {};
        causes.insert(met.begin(), met.end());
    }
    return causes;
}

void Runner::failLost(const std::vector<std::string> &contents, const std::string &description)
{
    std::set<Cause> causes;
    bool allMetOne = true;
    for (const std::string &md5 : contents) {
        const auto met = m_contentCauses.find(md5);
        if (met == m_contentCauses.end() || met->second.empty())
            allMetOne = false;
        else
            causes.insert(met->second.begin(), met->second.end());
    }
    const std::string failureClass = allMetOne ? classOf("left-out-lost", causes) : "lost";
    if (m_outcome.failures.count(failureClass))
        return;
    fail(failureClass, description + (allMetOne ? "(they met: " + causeList(causes) + ")\n" : ""));
    m_lostLogs = m_roundLogs;
}

void Runner::checkLinksKept(const Standing &before, const Standing &after, const std::string &where)
{
    // A link the engine's move of a server folder carried under a name hidden here, or back, is
    // where its folder is, untouched.
    std::map<ino_t, std::pair<std::string, LocalLink>> byInode;
    for (const auto *links : {&after.links, &after.hiddenLinks}) {
        for (const auto &[path, link] : *links)
            byInode[link.inode] = {path, link};
    }
    std::map<std::string, LocalLink> all = before.links;
    all.insert(before.hiddenLinks.begin(), before.hiddenLinks.end());
    std::ostringstream touched;
    for (const auto &[path, link] : all) {
        const auto found = byInode.find(link.inode);
        if (found == byInode.end())
            touched << "  " << path << " -> " << link.target << ": deleted or replaced\n";
        else if (nameOf(found->second.first) != nameOf(path) || found->second.second.parent != link.parent)
            touched << "  " << path << " -> " << link.target << ": moved to " << found->second.first << "\n";
        else if (found->second.second.target != link.target)
            touched << "  " << path << " -> " << link.target << ": now leads to " << found->second.second.target << "\n";
    }
    if (!touched.str().empty())
        fail("link-touched", where + " changed links:\n" + touched.str());
}

void Runner::releaseTakenIn(Side side)
{
    // A server item that was at a link's path when the link was made, moved by the server away
    // from every link and now held here at its new path as an item of its own, is an item like
    // any other: an edit of it made here goes up.
    std::vector<std::string> links;
    for (const auto &[path, link] : standing(side).links)
        links.push_back("/" + nfc(path));
    const auto underALink = [&](const std::string &path) {
        return std::any_of(links.begin(), links.end(),
                           [&](const std::string &link) { return path == link || isBelow(path, link); });
    };
    std::map<std::string, Item> here;
    for (const auto &[path, item] : listing(side))
        here["/" + nfc(path)] = item;
    std::map<qint64, std::pair<std::string, std::string>> server;
    for (const auto &entry : state().tree(m_scenario->user())) {
        if (!entry.trashed)
            server[entry.id] = {nfc(entry.path), entry.md5};
    }
    for (auto &[path, record] : m_links[side]) {
        for (auto id = record.serverIds.begin(); id != record.serverIds.end();) {
            const auto found = server.find(*id);
            const auto held = found == server.end() ? here.end() : here.find(found->second.first);
            const bool taken = held != here.end() && !underALink(found->second.first)
                && (held->second.folder || held->second.md5 == found->second.second);
            id = taken ? record.serverIds.erase(id) : std::next(id);
        }
    }
}

void Runner::checkServerAtLinks(Side side, const Standing &before,
                                const std::vector<testserver::ServerState::TreeEntry> &server, const std::string &where)
{
    if (before.links.empty())
        return;
    std::vector<std::string> links;
    for (const auto &[path, link] : before.links)
        links.push_back("/" + nfc(path));
    // Also what the server had there when the link was made, wherever it is now: a folder renamed
    // here above the link no longer has the server's path.
    std::set<qint64> heldIds;
    for (const auto &[path, record] : m_links[side]) {
        if (before.links.count(path))
            heldIds.insert(record.serverIds.begin(), record.serverIds.end());
    }
    const auto held = [&](const testserver::ServerState::TreeEntry &entry) {
        const std::string path = nfc(entry.path);
        const auto atOrBelow = [&](const std::string &link) { return path == link || isBelow(path, link); };
        return !entry.trashed && entry.path != "/" && std::any_of(links.begin(), links.end(), atOrBelow);
    };
    std::map<qint64, const testserver::ServerState::TreeEntry *> was;
    for (const auto &entry : server) {
        if (held(entry) || (!entry.trashed && heldIds.count(entry.id)))
            was[entry.id] = &entry;
    }
    const std::vector<testserver::ServerState::TreeEntry> now = state().tree(m_scenario->user());
    std::map<qint64, const testserver::ServerState::TreeEntry *> nowById;
    for (const auto &entry : now)
        nowById[entry.id] = &entry;
    std::ostringstream changed;
    for (const auto &[id, entry] : was) {
        const auto found = nowById.find(id);
        if (found == nowById.end() || found->second->trashed)
            changed << "  " << entry->path << " deleted\n";
        else if (found->second->parentId != entry->parentId || nameOf(found->second->path) != nameOf(entry->path))
            changed << "  " << entry->path << " moved to " << found->second->path << "\n";
        else if (found->second->md5 != entry->md5)
            changed << "  " << entry->path << " overwritten\n";
    }
    // An item the refresh left in its folder, name and content is no change of it, though a move
    // of a folder above it (the user's, made here) carried it to the link's path.
    std::map<qint64, const testserver::ServerState::TreeEntry *> earlier;
    for (const auto &entry : server)
        earlier[entry.id] = &entry;
    const auto carried = [&](const testserver::ServerState::TreeEntry &entry) {
        const auto found = earlier.find(entry.id);
        return found != earlier.end() && !found->second->trashed && found->second->parentId == entry.parentId
               && nameOf(found->second->path) == nameOf(entry.path) && found->second->md5 == entry.md5;
    };
    for (const auto &entry : now) {
        if (held(entry) && !was.count(entry.id) && !carried(entry))
            changed << "  " << entry.path << " made or moved there\n";
    }
    if (!changed.str().empty())
        fail("link-server-change", where + " changed the server where this device has links:\n" + changed.str());
}

void Runner::checkTold(Side side, const std::string &where)
{
    std::map<std::string, std::set<std::string>> reasonsOf;
    const auto told = m_listeners[side]->excluded();
    for (const auto &[reason, name] : told)
        reasonsOf[name].insert(reason);
    const auto reasonsFor = [&](const std::string &path) {
        const auto found = reasonsOf.find(nfc(nameOf(path)));
        return found == reasonsOf.end() ? std::set<std::string>() : found->second;
    };
    const auto listOf = [](const std::set<std::string> &reasons) {
        std::string list;
        for (const std::string &reason : reasons)
            list += (list.empty() ? "" : ", ") + reason;
        return list;
    };
    const auto isLinkReason = [](const std::string &reason) { return reason.rfind("Link", 0) == 0; };
    // The reasons that tell something else than a file that cannot be read.
    const std::set<std::string> otherReasons = {"Link",        "LinkInPlace",     "LinkOutsideRoot", "NameTooLong",
                                                "PathTooLong", "InvalidChar",     "InvalidCharPath", "InvalidSize",
                                                "MovedSharedFolder", "HiddenName", "ReservedName"};
    SyncScenario::Device &dev = device(side);
    const Standing here = standing(side);
    std::map<std::string, Item> server;
    for (const auto &[path, item] : listing(Side::Server))
        server[nfc(path)] = item;
    std::set<std::string> localFolders;
    for (const auto &[path, item] : listing(side)) {
        if (item.folder)
            localFolders.insert(nfc(path));
    }
    std::map<Cause, std::string> untold, wrong;
    std::set<std::string> standingNames;
    // A local item too long here is told as it stands, whatever the server has.
    for (const auto &[path, item] : listing(side)) {
        if (fitBelow(dev.root(), path) != Fit::Fits)
            standingNames.insert(nfc(nameOf(path)));
    }

    for (const auto &[path, link] : here.links) {
        standingNames.insert(nfc(nameOf(path)));
        const std::set<std::string> reasons = reasonsFor(path);
        if (reasons.empty())
            untold[Cause::Link] += "  " + path + " -> " + link.target + "\n";
        else if (std::none_of(reasons.begin(), reasons.end(), isLinkReason))
            wrong[Cause::Link] += "  " + path + " told as " + listOf(reasons) + "\n";
    }
    for (const std::string &path : here.unreadable) {
        standingNames.insert(nfc(nameOf(path)));
        // One the server holds as it is here needs no reading.
        const std::string content = dev.read(path);
        const auto onServer = server.find(nfc(path));
        if (content.empty() || (onServer != server.end() && onServer->second.md5 == SyncScenario::md5(content)))
            continue;
        // Nor a clash copy: the name the engine gave here to a server file whose own name another
        // item here holds, beside it in its folder, while that file is as it is here.
        const std::string md5 = SyncScenario::md5(content);
        const std::string folder = parentOf(nfc(path));
        if (conflictCopies({{path, SyncScenario::Entry{}}})
            && std::any_of(server.begin(), server.end(), [&](const auto &entry) {
                   return !entry.second.folder && entry.second.md5 == md5 && parentOf(entry.first) == folder;
               }))
            continue;
        const std::set<std::string> reasons = reasonsFor(path);
        if (reasons.empty())
            untold[Cause::Unreadable] += "  " + path + "\n";
        else if (std::all_of(reasons.begin(), reasons.end(), [&](const auto &reason) { return otherReasons.count(reason); }))
            wrong[Cause::Unreadable] += "  " + path + " told as " + listOf(reasons) + "\n";
    }
    for (const auto &[path, item] : server) {
        const Fit fit = fitBelow(dev.root(), path);
        if (fit == Fit::Fits)
            continue;
        standingNames.insert(nameOf(path));
        // The topmost item too long here is told, once its folder stands here and no link holds
        // its path.
        bool asked = fit == Fit::Over && (parentOf(path).empty() || localFolders.count(parentOf(path)));
        for (std::string up = parentOf(path); asked && !up.empty(); up = parentOf(up))
            asked = fitBelow(dev.root(), up) == Fit::Fits;
        for (const auto &[link, info] : here.links)
            asked = asked && !(path == nfc(link) || isBelow(path, nfc(link)));
        if (!asked)
            continue;
        const std::set<std::string> reasons = reasonsFor(path);
        const std::string shown = path.size() > 120 ? "..." + path.substr(path.size() - 120) : path;
        // A name too long is told so; a path too long, as such or as a name too long.
        const bool nameTooLong = nameOf(path).size() > nameMax;
        if (reasons.empty())
            untold[Cause::LongName] += "  " + shown + " (" + std::to_string(path.size()) + " bytes)\n";
        else if (!reasons.count("NameTooLong") && (nameTooLong || !reasons.count("PathTooLong")))
            wrong[Cause::LongName] += "  " + shown + " told as " + listOf(reasons) + "\n";
    }
    // A server item under a name hidden here, or in a folder of such a name, is told as the
    // topmost such item, once its folder stands here and no link holds its path; a name too long
    // is told for its length above.
    std::set<std::string> hiddenNames;
    for (const auto &[path, item] : server) {
        const std::string top = hiddenTop(path);
        if (top.empty())
            continue;
        hiddenNames.insert(nameOf(top));
        if (top != path || fitBelow(dev.root(), path) != Fit::Fits)
            continue;
        bool asked = parentOf(path).empty() || localFolders.count(parentOf(path));
        for (const auto &[link, info] : here.links)
            asked = asked && !(path == nfc(link) || isBelow(path, nfc(link)));
        if (!asked)
            continue;
        const std::string expected = nameOf(path) == metadataName ? "ReservedName" : "HiddenName";
        const std::set<std::string> reasons = reasonsFor(path);
        if (reasons.empty())
            untold[Cause::HiddenName] += "  " + path + (item.folder ? " (folder)\n" : "\n");
        else if (!reasons.count(expected))
            wrong[Cause::HiddenName] += "  " + path + " told as " + listOf(reasons) + ", not " + expected + "\n";
    }
    std::string stale;
    for (const auto &[reason, name] : told) {
        const bool tooLong = reason == "NameTooLong" || reason == "PathTooLong";
        const bool hidden = reason == "HiddenName" || reason == "ReservedName";
        if (((isLinkReason(reason) || tooLong) && !standingNames.count(name)) || (hidden && !hiddenNames.count(name)))
            stale += "  " + reason + " " + name + "\n";
    }
    for (const auto &[cause, items] : untold)
        fail(std::string("left-out-untold-") + causeName(cause),
             where + " did not tell these items left out:\n" + items);
    for (const auto &[cause, items] : wrong)
        fail(std::string("left-out-wrong-reason-") + causeName(cause),
             where + " told these with another reason:\n" + items);
    if (!stale.empty())
        fail("left-out-told-stale", where + " told as left out what no longer stands so:\n" + stale);
}

void Runner::checkNamesFit(const std::string &where)
{
    std::string made;
    for (const auto &[path, item] : listing(Side::Server)) {
        const std::string name = nfc(nameOf(path));
        if (name.size() > nameMax && !m_longNames.count(name))
            made += "  " + path + "\n";
    }
    if (!made.empty())
        fail("conflict-name-too-long",
             where + " made names longer than " + std::to_string(nameMax) + " bytes:\n" + made);
}

void Runner::removeCauses()
{
    for (Side side : {Side::A, Side::B}) {
        const Standing here = standing(side);
        for (const std::string &path : leftBesideLinks(side, here))
            m_causePaths[path].insert(Cause::Link);
        for (const std::string &path : foldersBesideLinks(side, here))
            m_causePaths[path].insert(Cause::Link);
        for (const auto *links : {&here.links, &here.hiddenLinks}) {
            for (const auto &[path, link] : *links) {
                ::unlink(device(side).path(path).c_str());
                forgetLinks(side, path, false);
                m_causePaths["/" + nfc(path)].insert(Cause::Link);
            }
        }
        for (const std::string &path : serverPathsOf(heldBy(side, here)))
            m_causePaths[path].insert(Cause::Unreadable);
        for (const auto *files : {&here.unreadable, &here.hiddenUnreadable}) {
            for (const std::string &path : *files) {
                ::chmod(device(side).path(path).c_str(), 0644);
                m_causePaths["/" + nfc(path)].insert(Cause::Unreadable);
            }
        }
    }
    // The server's names too long here, and its folders of paths too deep, are made short.
    const std::string &user = m_scenario->user();
    std::set<qint64> renamed;
    for (const auto &entry : state().tree(user)) {
        const std::string name = nameOf(entry.path);
        const bool tooLong = name.size() > nameMax || (entry.folder && name.size() >= nameAtTheLimit);
        if (entry.trashed || entry.path == "/" || !tooLong)
            continue;
        const auto dot = name.rfind('.');
        const bool extension = !entry.folder && dot != std::string::npos && name.size() - dot <= 5;
        const std::string shortName = "cut" + std::to_string(++m_shortNames) + (extension ? name.substr(dot) : "");
        if (state().renameItem(user, entry.id, shortName).ok())
            renamed.insert(entry.id);
    }
    for (const auto &entry : state().tree(user)) {
        if (renamed.count(entry.id))
            m_causePaths[nfc(entry.path)].insert(Cause::LongName);
    }
    // Half of the server's items under names hidden here, chosen by name so that a replay
    // chooses alike, are shown again: they come down whole. The rest stay, left out.
    std::set<qint64> shown;
    for (const auto &entry : state().tree(user)) {
        const std::string path = entry.path.substr(1);
        const std::string name = nameOf(path);
        if (entry.trashed || entry.path == "/" || hiddenTop(path) != path || name.size() > nameMax)
            continue;
        std::uint64_t hash = 1469598103934665603ULL;
        for (char c : name)
            hash = (hash ^ std::uint8_t(c)) * 1099511628211ULL;
        if (hash % 2)
            continue;
        const auto dot = name.rfind('.');
        const bool extension = !entry.folder && dot != std::string::npos && dot > 0 && name.size() - dot <= 5;
        const std::string shownName = "shown" + std::to_string(++m_shortNames) + (extension ? name.substr(dot) : "");
        if (state().renameItem(user, entry.id, shownName).ok()) {
            shown.insert(entry.id);
            m_causePaths["/" + nfc(path)].insert(Cause::HiddenName);
        }
    }
    for (const auto &entry : state().tree(user)) {
        if (shown.count(entry.id))
            m_causePaths[nfc(entry.path)].insert(Cause::HiddenName);
    }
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
    // What the engine's moves of the server's folders took under a name hidden here is still the
    // device's, though no listing shows it; the final check counts it too.
    for (Side side : {Side::A, Side::B}) {
        for (const auto &[path, entry] : device(side).tree())
            present.insert(entry.md5);
    }
    std::ostringstream lost;
    std::vector<std::string> lostContents;
    for (const auto &[md5, where] : m_kept) {
        if (!m_excused.count(md5) && !present.count(md5) && !m_reportedLost.count(md5)) {
            lost << "  " << md5.substr(0, 8) << " (" << m_tokenOf[md5] << ") last seen " << where << "\n";
            lostContents.push_back(md5);
            m_reportedLost.insert(md5);
        }
    }
    if (!lostContents.empty())
        failLost(lostContents, "contents no user deleted are gone by step " + std::to_string(m_outcome.steps.size())
                                   + ":\n" + lost.str());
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
    noteCauses();
}

void Runner::execute(const Step &step)
{
    m_outcome.steps.push_back(step);
    switch (step.type) {
    case Step::Apply: {
        std::string why;
        Operation op = step.op;
        if (!resolveWildcard(step.side, &op.path, &why) || !apply(step.side, op, &why))
            m_outcome.steps.back().note = "skipped: " + why;
        else if (op.path != step.op.path)
            m_outcome.steps.back().note = "as " + op.path;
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

bool Runner::resolveWildcard(Side side, std::string *path, std::string *why)
{
    const std::string name = nameOf(*path);
    if (side == Side::Server || name.find('*') == std::string::npos)
        return true;
    const std::string folder = parentOf(*path);
    const QRegularExpression pattern(
        QRegularExpression::wildcardToRegularExpression(QString::fromStdString(nfc(name))));
    std::vector<std::string> matches;
    for (const auto &[at, item] : listDisk(device(side).root())) {
        if (parentOf(at) == folder && pattern.match(QString::fromStdString(nfc(nameOf(at)))).hasMatch())
            matches.push_back(at);
    }
    if (matches.size() != 1) {
        *why = matches.empty() ? "no such item" : "more than one item matches";
        return false;
    }
    *path = matches.front();
    return true;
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

// One of the things that cannot be synchronised here for a while, or its end.
void Runner::planLeftOut(Side side)
{
    const Listing items = listing(side);
    std::vector<std::string> files, folders{""};
    for (const auto &[path, item] : items)
        (item.folder ? folders : files).push_back(path);
    auto anyFolder = [&] { return chance(0.4) ? std::string() : folders[pick(int(folders.size()))]; };
    Operation op;
    op.token = token();
    // A name at the limit, which a conflict copy must shorten to fit.
    auto nameAtLimit = [&] { return sizedName(op.token, nameAtTheLimit + 10 + pick(16), chance(0.5), ".txt"); };
    if (side == Side::Server) {
        std::vector<std::string> tooLong;
        for (const auto &[path, item] : items) {
            const std::size_t length = nameOf(path).size();
            if (length > nameMax || (item.folder && length >= nameAtTheLimit))
                tooLong.push_back(path);
        }
        if (!tooLong.empty() && chance(0.5)) {
            // The cause goes: the server names it short.
            op.kind = Operation::Rename;
            op.path = tooLong[pick(int(tooLong.size()))];
            op.target = items.at(op.path).folder ? folderNames[pick(std::size(folderNames))]
                                                 : fileNames[pick(std::size(fileNames))];
            applyPlanned(side, op);
            return;
        }
        switch (pick(4)) {
        case 0: {
            // A folder whose name is too long here, with a file in it.
            op.kind = Operation::Mkdir;
            op.path = join(anyFolder(), sizedName(op.token, nameMax + 3 + pick(45), chance(0.5), ""));
            applyPlanned(side, op);
            Operation file;
            file.kind = Operation::Write;
            file.token = token();
            file.path = join(op.path, fileNames[pick(std::size(fileNames))]);
            file.size = contentSize();
            applyPlanned(side, file);
            return;
        }
        case 1:
            op.kind = Operation::Write;
            op.path = join(anyFolder(), sizedName(op.token, nameMax + 3 + pick(45), chance(0.5), ".txt"));
            op.size = contentSize();
            break;
        case 2: {
            // A path deeper than the system takes: seventeen folders whose names fit, the last of
            // which and its file cannot be made here, and a file in the one above it, which can.
            std::string path;
            for (int level = 1; level <= 17; ++level) {
                op.kind = Operation::Mkdir;
                op.path = path = join(path, sizedName(op.token + "d" + std::to_string(level), 240, false, ""));
                applyPlanned(side, op);
                if (level >= 16) {
                    Operation file;
                    file.kind = Operation::Write;
                    file.token = token();
                    file.path = join(path, fileNames[pick(std::size(fileNames))]);
                    file.size = contentSize();
                    applyPlanned(side, file);
                }
            }
            return;
        }
        default:
            op.kind = Operation::Write;
            op.path = join(anyFolder(), nameAtLimit());
            op.size = contentSize();
            break;
        }
        applyPlanned(side, op);
        return;
    }

    const Standing here = standing(side);
    std::vector<std::string> links, unreadable, readable;
    for (const auto &[path, link] : here.links)
        links.push_back(path);
    for (const std::string &path : files)
        (here.unreadable.count(path) ? unreadable : readable).push_back(path);
    const int roll = pick(100);
    if (roll < 15 && !links.empty()) {
        op.kind = Operation::Unlink;
        op.path = links[pick(int(links.size()))];
    } else if (roll < 25 && !unreadable.empty()) {
        op.kind = Operation::Readable;
        op.path = unreadable[pick(int(unreadable.size()))];
    } else if (roll < 40 && !readable.empty()) {
        op.kind = Operation::Unreadable;
        op.path = readable[pick(int(readable.size()))];
    } else if (roll < 50) {
        op.kind = Operation::Write;
        op.path = join(anyFolder(), nameAtLimit());
        op.size = contentSize();
    } else {
        // A link beside the items or in place of one, to anything.
        std::vector<std::string> all = files;
        all.insert(all.end(), folders.begin() + 1, folders.end());
        op.kind = Operation::Link;
        if (roll < 75 && !all.empty()) {
            op.path = all[pick(int(all.size()))];
        } else {
            std::string name = op.token;
            std::replace(name.begin(), name.end(), '.', '_');
            op.path = join(anyFolder(), "link-" + name);
        }
        std::vector<std::string> targets = files;
        targets.insert(targets.end(), folders.begin(), folders.end());
        switch (pick(5)) {
        case 0:
            op.target = "in:" + targets[pick(int(targets.size()))];
            break;
        case 1:
            op.target = "rel:" + targets[pick(int(targets.size()))];
            break;
        case 2:
            op.target = "out:file";
            break;
        case 3:
            op.target = "out:folder";
            break;
        default:
            op.target = "dangling";
            break;
        }
    }
    applyPlanned(side, op);
}

// A file written here, then appended to while the refresh uploads it.
void Runner::planAppend()
{
    const Side side = chance(0.5) ? Side::A : Side::B;
    std::vector<std::string> files;
    for (const auto &[path, item] : listing(side)) {
        if (!item.folder)
            files.push_back(path);
    }
    Operation write;
    write.kind = Operation::Write;
    write.token = token();
    write.path = !files.empty() && chance(0.5) ? files[pick(int(files.size()))]
                                               : spell(side, fileNames[pick(std::size(fileNames))]);
    write.size = 65536 + pick(1 << 20);
    applyPlanned(side, write);
    Step step;
    step.type = Step::Refresh;
    step.side = side;
    step.fault.kind = Fault::AppendDuringUpload;
    step.fault.path = write.path;
    step.fault.bytes = 1 + pick(262144);
    step.fault.token = token();
    execute(step);
}

// The server gives an item a name hidden here (a leading dot, a system file's name, the folders'
// metadata file's name), writes into a folder of such a name, or shows the name again; rarely, a
// name many kilobytes long, hidden or not.
void Runner::planHidden()
{
    const Listing items = listing(Side::Server);
    std::vector<std::string> shownItems, shownFolders{""}, hiddenTops, hiddenFolders;
    for (const auto &[path, item] : items) {
        if (fitBelow(m_a->root(), path) != Fit::Fits)
            continue;
        if (!isHidden(path)) {
            shownItems.push_back(path);
            if (item.folder)
                shownFolders.push_back(path);
            continue;
        }
        if (hiddenTop(path) == path)
            hiddenTops.push_back(path);
        if (item.folder)
            hiddenFolders.push_back(path);
    }
    auto shownFolder = [&] { return chance(0.4) ? std::string() : shownFolders[pick(int(shownFolders.size()))]; };
    auto fileName = [&] { return std::string(fileNames[pick(std::size(fileNames))]); };
    auto folderName = [&] { return std::string(folderNames[pick(std::size(folderNames))]); };
    Operation op;
    op.token = token();
    const int roll = pick(100);
    if (roll < 8) {
        // A name of many kilobytes, which no file system here takes.
        op.kind = Operation::Write;
        const std::size_t bytes = chance(0.7) ? 5000 + pick(20000) : 25000 + pick(175000);
        op.path = join(shownFolder(), (chance(0.5) ? "." : "") + sizedName(op.token, bytes, false, ".txt"));
        op.size = contentSize();
    } else if (roll < 28 && !hiddenTops.empty()) {
        // The name is shown again.
        op.kind = Operation::Rename;
        op.path = hiddenTops[pick(int(hiddenTops.size()))];
        op.target = items.at(op.path).folder ? folderName() : fileName();
    } else if (roll < 50 && !shownItems.empty()) {
        // A synced item renamed hidden.
        op.kind = Operation::Rename;
        op.path = shownItems[pick(int(shownItems.size()))];
        const bool folder = items.at(op.path).folder;
        const int how = pick(10);
        if (how == 0 && !folder && !parentOf(op.path).empty())
            op.target = metadataName;
        else if (how == 1 && !folder)
            op.target = ".DS_Store";
        else
            op.target = "." + nameOf(op.path);
    } else if (roll < 58 && !shownItems.empty() && !hiddenFolders.empty()) {
        // A synced item moved into a hidden folder.
        op.kind = Operation::Move;
        op.path = shownItems[pick(int(shownItems.size()))];
        op.target = hiddenFolders[pick(int(hiddenFolders.size()))];
    } else if (roll < 72 && !hiddenFolders.empty()) {
        // A file written in a hidden folder.
        op.kind = Operation::Write;
        op.path = join(hiddenFolders[pick(int(hiddenFolders.size()))], fileName());
        op.size = contentSize();
    } else if (roll < 88) {
        // A hidden file beside the synced ones.
        op.kind = Operation::Write;
        const std::string folder = shownFolder();
        const int how = pick(10);
        std::string name = how < 3 ? ".hidden" : how < 5 ? ".DS_Store" : "." + fileName();
        if (how == 9 && !folder.empty())
            name = metadataName;
        op.path = join(folder, name);
        op.size = contentSize();
    } else {
        // A hidden folder with a file in it.
        op.kind = Operation::Mkdir;
        op.path = join(shownFolder(), "." + folderName());
        applyPlanned(Side::Server, op);
        const std::string folder = op.path;
        op = Operation();
        op.kind = Operation::Write;
        op.token = token();
        op.path = join(folder, fileName());
        op.size = contentSize();
    }
    applyPlanned(Side::Server, op);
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
    // Names at the limit are edited on two sides more often: their conflict copies must fit.
    if (m_options.leftOut && !folders && chance(0.5)) {
        std::vector<std::pair<std::string, std::string>> long_;
        for (const auto &pair : shared) {
            if (nameOf(pair.first).size() >= nameAtTheLimit)
                long_.push_back(pair);
        }
        if (!long_.empty())
            shared = long_;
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
    for (int kind = Fault::HttpError; kind < Fault::AppendDuringUpload; ++kind) {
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
        if (m_options.leftOut && chance(0.12)) {
            planLeftOut(side);
            continue;
        }
        Operation op;
        if (planOperation(side, &op))
            applyPlanned(side, op);
    }
    if (chance(0.3))
        planPair();
    if (m_options.leftOut && chance(0.08))
        planAppend();
    if (m_options.leftOut && chance(0.1))
        planHidden();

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
        bool waited = false;
        for (Side side : {Side::A, Side::B}) {
            allSucceeded = refresh(side, Fault()) && allSucceeded;
            waited = waited || m_changesWaited[side];
        }
        // Changes that waited in a refresh go in the next one, though nothing changed in this.
        if (allSucceeded && !waited && before == std::make_tuple(m_a->tree(), m_b->tree(), m_scenario->serverTree()))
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
        const std::set<Cause> causes = causesOfDifferences({&server, &a, &b});
        fail(causes.empty() ? "convergence" : classOf("left-out-convergence", causes),
             "trees differ" + (causes.empty() ? std::string() : " where these stood: " + causeList(causes))
                 + "\nserver:\n" + SyncScenario::describe(server) + "A:\n" + SyncScenario::describe(a) + "B:\n"
                 + SyncScenario::describe(b));
    }
    std::ostringstream lost;
    std::vector<std::string> lostContents;
    for (const auto &[md5, where] : m_kept) {
        if (!m_excused.count(md5) && !present.count(md5) && !m_reportedLost.count(md5)) {
            lost << "  " << md5.substr(0, 8) << " (" << m_tokenOf[md5] << ") last seen " << where << "\n";
            lostContents.push_back(md5);
        }
    }
    if (!lostContents.empty())
        failLost(lostContents, "contents no user deleted are gone after the settle:\n" + lost.str());
    const int copies = conflictCopies(server);
    const int allowed = countConflictsAllowed(m_lineageWriters, m_pathWriters);
    if (copies > allowed)
        fail("conflict-copies", std::to_string(copies) + " conflict copies where at most " + std::to_string(allowed)
                                    + " conflicting edits were made");
    // A file appended to while it uploaded is sent again under its own name, never named aside
    // with what it holds then, unless another side wrote it after or held a file of its own there.
    static const QRegularExpression stamp(
        QStringLiteral("-[^-/]{2,9}-\\d\\d-\\d\\d-\\d{4}-\\d\\d-\\d\\d-\\d\\d(_\\d+)?"));
    const auto uncontested = [&](const Append &append) {
        if (append.clashElsewhere)
            return false;
        const auto &paths = m_pathWriters[append.pathKey];
        const auto &lineage = m_lineageWriters[append.lineage];
        for (std::size_t i = append.pathWrites; i < paths.size(); ++i) {
            if (paths[i].first != append.side)
                return false;
        }
        for (std::size_t i = append.lineageWrites; i < lineage.size(); ++i) {
            if (lineage[i] != append.side)
                return false;
        }
        return true;
    };
    std::string aside;
    for (const auto &[path, entry] : server) {
        if (entry.folder || !conflictCopies({{path, entry}}))
            continue;
        const std::string name = nfc(QString::fromStdString(nameOf(path)).remove(stamp).toStdString());
        const auto namedAside = [&](const Append &a) { return a.name == name && a.md5 == entry.md5 && uncontested(a); };
        if (std::any_of(m_appends.begin(), m_appends.end(), namedAside))
            aside += "  " + path + "\n";
    }
    if (!aside.empty())
        fail("append-conflict-copy", "files appended to while they uploaded were named aside:\n" + aside);
}

void Runner::finish()
{
    if (m_outcome.failures.count("setup"))
        return;
    removeCauses();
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
            if (f.kind == Fault::DropUpload || f.kind == Fault::DropDownload || f.kind == Fault::AppendDuringUpload)
                out << " bytes=" << f.bytes;
            if (f.millis)
                out << " millis=" << f.millis;
            if (f.index)
                out << " index=" << f.index;
            if (f.watchdogMillis)
                out << " watchdog=" << f.watchdogMillis;
            if (!f.token.empty())
                out << " token=" << f.token;
        }
        break;
    case Step::Apply: {
        const Operation &op = step.op;
        out << sideName(step.side) << " " << opNames[op.kind] << " " << op.path;
        if (op.kind == Operation::Rename || op.kind == Operation::Link)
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
                    else if (key == "token")
                        step.fault.token = value;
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
            const Operation::Kind opKind = step.op.kind;
            if (opKind == Operation::Rename || opKind == Operation::Move || opKind == Operation::Link) {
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

bool faultReported(const std::string &reportFile, const char *kind)
{
    return !reportLine(reportFile, kind).isEmpty();
}

std::string readText(const std::string &path)
{
    QFile in(QString::fromStdString(path));
    return in.open(QIODevice::ReadOnly) ? in.readAll().trimmed().toStdString() : std::string();
}

bool faultLosesNothing(const std::string &reportFile)
{
    const QByteArray line = reportLine(reportFile, "db-write");
    return !line.isEmpty() && (line.endsWith(".db") || line.endsWith(".db-shm"));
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
