#include "support/EngineFrames.h"
#include "support/SyncScenario.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

// A symbolic link in the root folder holds its path, whatever it leads to: it is one item left
// out and told, nothing is read, written or deleted through it, it is never renamed or replaced,
// and nothing of the server's at or below its path is deleted, renamed, moved or overwritten
// because of it; the server's changes there wait, and come down once the link goes.
//
// Each kind of link is one scenario; its rows live side by side in one root folder, each under a
// name of its own ("r07"), so that every refresh of the scenario serves all of them.

namespace {

enum class Kind { FolderInside, FolderOutside, FileInside, FileOutside, Dangling };
// What stood at the row's path before the link; or, with nothing there, a synced neighbour
// beside it that the server moves to the path.
enum class Before { Nothing, File, Folder, FileBeside, FolderBeside };

// What the other device does at or below the row's path while the link stands: in the refresh
// that first meets the link, and in a later one.
using ServerSteps = std::function<void(SyncScenario &, const std::string &path)>;
// What the user does here, beside the link: before the refresh that first meets it, or later.
using HereSteps = std::function<void(SyncScenario::Device &, const std::string &path)>;

struct Row
{
    const char *what;
    Before before;
    ServerSteps first;
    ServerSteps later;
    HereSteps here = {};
    HereSteps hereLater = {};
};

void folderWithFile(SyncScenario &server, const std::string &path)
{
    server.serverMkdir(path);
    server.serverWrite(path + "/x.txt", "the server's x");
}

// Another device sends a new file of the synced file's name, which the server keeps beside it.
void secondFileOfItsName(SyncScenario &s, const std::string &path)
{
    auto &state = s.server().state();
    ASSERT_TRUE(state.createFile(s.user(), state.rootFolderId(s.user()), path, "the server's second file").ok());
}

// The synced file of the two at the path: the older.
qint64 syncedOfTwo(SyncScenario &s, const std::string &path)
{
    qint64 id = 0;
    for (const auto &entry : s.server().state().tree(s.user())) {
        if (!entry.trashed && entry.path == "/" + path && (!id || entry.id < id))
            id = entry.id;
    }
    return id;
}

// The synced neighbour of a row's path.
std::string besideOf(const std::string &path)
{
    return path + "-b";
}

void moveBesideIntoFolderAt(SyncScenario &server, const std::string &path)
{
    server.serverMkdir(path);
    server.serverMove(besideOf(path), path);
}

void moveBesideTo(SyncScenario &server, const std::string &path)
{
    server.serverRename(besideOf(path), path);
}

void removeBeside(SyncScenario::Device &device, const std::string &path)
{
    device.remove(besideOf(path));
}

const std::vector<Row> &rows()
{
    static const std::vector<Row> table = {
        {"nothing before, server quiet", Before::Nothing, {}, {}},
        {"nothing before, server adds a folder with content", Before::Nothing, folderWithFile, {}},
        {"nothing before, server adds a file", Before::Nothing,
         [](SyncScenario &s, const std::string &p) { s.serverWrite(p, "the server's file"); }, {}},
        {"nothing before, server adds a file then edits it", Before::Nothing,
         [](SyncScenario &s, const std::string &p) { s.serverWrite(p, "first version"); },
         [](SyncScenario &s, const std::string &p) { s.serverWrite(p, "second version"); }},
        {"nothing before, server adds a folder then deletes below it", Before::Nothing, folderWithFile,
         [](SyncScenario &s, const std::string &p) { s.serverTrash(p + "/x.txt"); }},
        {"nothing before, server adds a folder then renames it", Before::Nothing, folderWithFile,
         [](SyncScenario &s, const std::string &p) { s.serverRename(p, p + "-renamed"); }},

        {"synced file, server quiet", Before::File, {}, {}},
        {"synced file, server edits it", Before::File,
         [](SyncScenario &s, const std::string &p) { s.serverWrite(p, "edited on the server"); }, {}},
        {"synced file, server edits it later", Before::File, {},
         [](SyncScenario &s, const std::string &p) { s.serverWrite(p, "edited on the server"); }},
        {"synced file, server deletes it", Before::File,
         [](SyncScenario &s, const std::string &p) { s.serverTrash(p); }, {}},
        {"synced file, server renames it", Before::File,
         [](SyncScenario &s, const std::string &p) { s.serverRename(p, p + "-renamed"); }, {}},
        {"synced file, server adds a second file of its name, then renames the synced one", Before::File,
         secondFileOfItsName,
         [](SyncScenario &s, const std::string &p) {
             ASSERT_TRUE(s.server().state().renameItem(s.user(), syncedOfTwo(s, p), p + "-renamed").ok());
         }},
        {"synced file, server adds a second file of its name, then deletes the synced one", Before::File,
         secondFileOfItsName,
         [](SyncScenario &s, const std::string &p) {
             ASSERT_TRUE(s.server().state().trashItem(s.user(), syncedOfTwo(s, p)).ok());
         }},
        {"synced file, server renames it and adds a new file of its name", Before::File,
         [](SyncScenario &s, const std::string &p) {
             s.serverRename(p, p + "-renamed");
             s.serverWrite(p, "the server's new file");
         },
         {}},
        {"synced file, server puts a folder in its place", Before::File,
         [](SyncScenario &s, const std::string &p) { s.serverTrash(p); }, folderWithFile},

        {"synced folder, server quiet", Before::Folder, {}, {}},
        {"synced folder, server adds below it", Before::Folder,
         [](SyncScenario &s, const std::string &p) { s.serverWrite(p + "/new.txt", "added on the server"); }, {}},
        {"synced folder, server edits below it", Before::Folder,
         [](SyncScenario &s, const std::string &p) { s.serverWrite(p + "/a.txt", "edited on the server"); }, {}},
        {"synced folder, server edits below it later", Before::Folder, {},
         [](SyncScenario &s, const std::string &p) { s.serverWrite(p + "/a.txt", "edited on the server"); }},
        {"synced folder, server deletes below it", Before::Folder,
         [](SyncScenario &s, const std::string &p) { s.serverTrash(p + "/a.txt"); }, {}},
        {"synced folder, server deletes it", Before::Folder,
         [](SyncScenario &s, const std::string &p) { s.serverTrash(p); }, {}},
        {"synced folder, server renames below it", Before::Folder,
         [](SyncScenario &s, const std::string &p) { s.serverRename(p + "/d/b.txt", "b2.txt"); }, {}},
        {"synced folder, server renames it", Before::Folder,
         [](SyncScenario &s, const std::string &p) { s.serverRename(p, p + "-renamed"); }, {}},

        {"synced file beside, server moves it into a folder at the path, deleted here", Before::FileBeside,
         moveBesideIntoFolderAt, {}, removeBeside},
        {"synced file beside, server moves it to the path, edited here", Before::FileBeside, moveBesideTo, {},
         [](SyncScenario::Device &d, const std::string &p) { d.write(besideOf(p), "edited here " + p); }},
        {"synced file beside, server moves it into a folder at the path, renamed here", Before::FileBeside,
         moveBesideIntoFolderAt, {},
         [](SyncScenario::Device &d, const std::string &p) { d.rename(besideOf(p), p + "-renamed-here"); }},
        {"synced folder beside, server moves it to the path, deleted here", Before::FolderBeside, moveBesideTo, {},
         removeBeside},
        {"synced folder beside, server moves it into a folder at the path, its file edited here",
         Before::FolderBeside, moveBesideIntoFolderAt, {},
         [](SyncScenario::Device &d, const std::string &p) { d.write(besideOf(p) + "/in.txt", "edited here " + p); }},
        {"synced folder beside, server moves it to the path, a file added in it here", Before::FolderBeside,
         moveBesideTo, {},
         [](SyncScenario::Device &d, const std::string &p) { d.write(besideOf(p) + "/new.txt", "added here " + p); }},
        {"synced file beside, server moves it into a folder at the path, deleted here later", Before::FileBeside,
         moveBesideIntoFolderAt, {}, {}, removeBeside},
        {"synced folder beside, server moves it to the path, its file edited here later", Before::FolderBeside,
         moveBesideTo, {}, {},
         [](SyncScenario::Device &d, const std::string &p) { d.write(besideOf(p) + "/in.txt", "edited here " + p); }},
    };
    return table;
}

std::string rowName(std::size_t index)
{
    return (index < 10 ? "r0" : "r") + std::to_string(index);
}

std::string md5(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex().toStdString();
}

// Everything below a folder as it is on disk, links not followed: kind, content and time.
std::map<std::string, std::string> snapshot(const std::string &folder)
{
    std::map<std::string, std::string> entries;
    QDirIterator it(QString::fromStdString(folder), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const std::string path = it.next().toStdString();
        struct stat status;
        if (::lstat(path.c_str(), &status) != 0)
            continue;
        std::ostringstream entry;
        entry << std::oct << status.st_mode << std::dec << " " << status.st_mtim.tv_sec << "." << status.st_mtim.tv_nsec;
        if (S_ISREG(status.st_mode)) {
            QFile file(QString::fromStdString(path));
            file.open(QIODevice::ReadOnly);
            entry << " " << md5(file.readAll());
        }
        entries[path.substr(folder.size())] = entry.str();
    }
    return entries;
}

// The content of a file's snapshot entry; empty for anything else.
std::string contentOf(const std::string &entry)
{
    const std::size_t space = entry.rfind(' ');
    return entry.find(' ') != space ? entry.substr(space + 1) : std::string();
}

// Where the link at the path leads; empty when no link is there.
std::string linkTarget(const std::string &path)
{
    struct stat status;
    if (::lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode))
        return {};
    std::vector<char> buffer(4096);
    const ssize_t length = ::readlink(path.c_str(), buffer.data(), buffer.size());
    return length > 0 ? std::string(buffer.data(), std::size_t(length)) : std::string();
}

// The links in the root folder: name -> target.
std::map<std::string, std::string> linksIn(const std::string &root)
{
    std::map<std::string, std::string> links;
    for (const QString &name :
         QDir(QString::fromStdString(root)).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot)) {
        const std::string target = linkTarget(root + "/" + name.toStdString());
        if (!target.empty())
            links[name.toStdString()] = target;
    }
    return links;
}

// The server's items whose path starts with the prefix, untrashed: path -> id, kind, content and
// version. Any change of the engine's to them shows.
std::map<std::string, std::string> serverItems(SyncScenario &scenario, const std::string &prefix)
{
    std::map<std::string, std::string> items;
    for (const auto &item : scenario.server().state().tree(scenario.user())) {
        if (item.trashed || item.path.rfind(prefix, 0) != 0)
            continue;
        items[item.path] = std::to_string(item.id) + (item.folder ? " folder" : " " + item.md5 + " " + item.etag);
    }
    return items;
}

std::string describe(const std::map<std::string, std::string> &items)
{
    std::ostringstream out;
    for (const auto &[path, what] : items)
        out << "  " << path << " " << what << "\n";
    return out.str();
}

void PrintTo(Kind kind, std::ostream *out);

const char *kindName(Kind kind)
{
    switch (kind) {
    case Kind::FolderInside: return "FolderInside";
    case Kind::FolderOutside: return "FolderOutside";
    case Kind::FileInside: return "FileInside";
    case Kind::FileOutside: return "FileOutside";
    case Kind::Dangling: return "Dangling";
    }
    return "";
}

void PrintTo(Kind kind, std::ostream *out)
{
    *out << kindName(kind);
}

class LinkHoldsItsPathTest : public ::testing::TestWithParam<Kind>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_heard.start());
        m_device = m_heard.device;
        m_outside = m_heard.elsewhere.path().toStdString();
    }

    // One refresh through the engine, with what every refresh must show.
    void refresh(const std::string &when, bool linksStand)
    {
        SCOPED_TRACE(when);
        const std::size_t logBefore = m_device->log().size();
        const int status = m_heard.frames->refresh(m_heard.scenario, *m_device);
        if (!isSuccess(status)) {
            EXPECT_FALSE(m_failedLast) << "two refreshes in a row failed, the last with " << status << "\n"
                                       << problems(m_device->log().substr(logBefore));
        }
        m_failedLast = !isSuccess(status);
        EXPECT_EQ(snapshot(m_outside), m_outsideBefore) << "something outside the root was written";
        const std::vector<std::string> told = m_heard.frames->excluded();
        for (std::size_t index = 0; index < rows().size(); ++index) {
            const std::string name = rowName(index);
            const std::string row = name + " (" + rows()[index].what + "): ";
            const std::map<std::string, std::string> server = serverItems(m_heard.scenario, "/" + name);
            // Once the links went, what the user did here meanwhile goes up, as it would have
            // without them; nothing lost is asked at the end.
            if (!linksStand && (rows()[index].here || rows()[index].hereLater))
                continue;
            EXPECT_EQ(server, m_server[index]) << row << "the server's items were changed, the server has:\n"
                                               << describe(server) << "where it had:\n"
                                               << describe(m_server[index]);
            std::size_t times = 0;
            for (const std::string &line : told)
                times += line.find(" " + name + " ") != std::string::npos ? 1 : 0;
            EXPECT_EQ(times, linksStand ? 1u : 0u) << row << "told " << times << " times";
        }
        if (linksStand)
            EXPECT_EQ(linksIn(m_device->root()), m_links) << "a link was renamed, replaced or removed";
        for (const auto &[target, content] : m_insideTargets)
            EXPECT_EQ(TestFiles::read(target), content) << "a target inside the root was written: " << target;
    }

    // The warnings and errors of a run's log.
    static std::string problems(const std::string &log)
    {
        std::string lines;
        std::istringstream in(log);
        for (std::string line; std::getline(in, line);) {
            if (line.find("[ERROR]") != std::string::npos || line.find("[WARNING]") != std::string::npos)
                lines += line + "\n";
        }
        return lines;
    }

    void takeServer(std::size_t index) { m_server[index] = serverItems(m_heard.scenario, "/" + rowName(index)); }

    HeardDevice m_heard;
    SyncScenario::Device *m_device = nullptr;
    std::string m_outside;
    std::map<std::string, std::string> m_outsideBefore;
    std::map<std::string, std::string> m_links;
    std::map<std::string, std::string> m_insideTargets;
    std::map<std::size_t, std::map<std::string, std::string>> m_server;
    bool m_failedLast = false;
};

TEST_P(LinkHoldsItsPathTest, TheServersItemsWaitUntilTheLinkGoes)
{
    const Kind kind = GetParam();
    SyncScenario &scenario = m_heard.scenario;
    SyncScenario::Device &device = *m_device;

    // What stood at each row's path, synced; the targets inside the root, synced as any item.
    for (std::size_t index = 0; index < rows().size(); ++index) {
        const std::string name = rowName(index);
        if (rows()[index].before == Before::File) {
            device.write(name, "synced file " + name);
        } else if (rows()[index].before == Before::Folder) {
            device.write(name + "/a.txt", "synced a " + name);
            device.write(name + "/d/b.txt", "synced b " + name);
        } else if (rows()[index].before == Before::FileBeside) {
            device.write(besideOf(name), "synced beside " + name);
        } else if (rows()[index].before == Before::FolderBeside) {
            device.write(besideOf(name) + "/in.txt", "synced in " + name);
        }
        if (kind == Kind::FileInside) {
            device.write("t" + name + ".txt", "target " + name);
            m_insideTargets[device.path("t" + name + ".txt")] = "target " + name;
        } else if (kind == Kind::FolderInside) {
            device.write("t" + name + "/in.txt", "target " + name);
            m_insideTargets[device.path("t" + name + "/in.txt")] = "target " + name;
        }
    }
    ASSERT_TRUE(isSuccess(m_heard.frames->refresh(scenario, device))) << device.log();
    std::set<std::string> syncedFromHere;
    for (const auto &[path, entry] : snapshot(device.root()))
        syncedFromHere.insert(contentOf(entry));

    // Each path becomes a link, while the other device acts there.
    for (std::size_t index = 0; index < rows().size(); ++index) {
        const std::string name = rowName(index);
        std::string target;
        switch (kind) {
        case Kind::FolderInside: target = device.path("t" + name); break;
        case Kind::FileInside: target = device.path("t" + name + ".txt"); break;
        case Kind::FolderOutside:
            target = m_outside + "/" + name;
            ASSERT_TRUE(QDir().mkpath(QString::fromStdString(target)));
            TestFiles::write(target + "/own.txt", "the link's own " + name);
            break;
        case Kind::FileOutside:
            target = m_outside + "/" + name + ".txt";
            TestFiles::write(target, "the link's own " + name);
            break;
        case Kind::Dangling: target = m_outside + "/missing-" + name; break;
        }
        if (rows()[index].before == Before::File || rows()[index].before == Before::Folder)
            device.remove(name);
        ASSERT_EQ(::symlink(target.c_str(), device.path(name).c_str()), 0);
        m_links[name] = target;
        if (rows()[index].first)
            rows()[index].first(scenario, name);
        if (rows()[index].here)
            rows()[index].here(device, name);
        takeServer(index);
    }
    m_outsideBefore = snapshot(m_outside);
    refresh("the first refresh that meets the links", true);
    refresh("a refresh with the links standing", true);

    // Later: a missing target appears outside as a file, and the other device acts again.
    if (kind == Kind::Dangling) {
        for (const auto &[name, target] : m_links)
            TestFiles::write(target, "appeared " + name);
        m_outsideBefore = snapshot(m_outside);
    }
    for (std::size_t index = 0; index < rows().size(); ++index) {
        if (rows()[index].later)
            rows()[index].later(scenario, rowName(index));
        if (rows()[index].hereLater)
            rows()[index].hereLater(device, rowName(index));
        takeServer(index);
    }
    refresh("a refresh after the server acted again", true);
    refresh("another one", true);

    // Every content the user has here at the rows' paths, the links not followed.
    std::map<std::size_t, std::set<std::string>> hadHere;
    for (const auto &[path, entry] : snapshot(device.root())) {
        const std::size_t row = path.size() > 3 && path[1] == 'r' ? std::stoul(path.substr(2, 2)) : rows().size();
        const bool metadata = path.find("/.syncmetadata") != std::string::npos;
        if (row < rows().size() && !contentOf(entry).empty() && !metadata)
            hadHere[row].insert(contentOf(entry));
    }

    // The links go: what the server has comes down, nothing of it lost.
    for (const auto &[name, target] : m_links)
        ASSERT_EQ(::unlink(device.path(name).c_str()), 0) << name;
    m_links.clear();
    const std::map<std::size_t, std::map<std::string, std::string>> standing = m_server;
    refresh("the refresh after the links went", false);
    refresh("the next one", false);
    EXPECT_TRUE(scenario.converged()) << problems(device.log());
    EXPECT_TRUE(isSuccess(m_heard.frames->refresh(scenario, device))) << device.log();

    // Nothing lost: what the other device put on the server while the links stood and what the
    // user had here are on the server, in its trash at worst where the user deleted something here.
    std::set<std::string> onServer;
    for (const auto &item : scenario.server().state().tree(scenario.user()))
        onServer.insert(item.md5);
    for (std::size_t index = 0; index < rows().size(); ++index) {
        std::set<std::string> kept = hadHere[index];
        for (const auto &[path, what] : standing.at(index)) {
            const std::string content = what.substr(what.find(' ') + 1, 32);
            if (what.find(" folder") == std::string::npos && !syncedFromHere.count(content))
                kept.insert(content);
        }
        for (const std::string &content : kept) {
            EXPECT_TRUE(onServer.count(content)) << rowName(index) << " (" << rows()[index].what << "): content "
                                                 << content << " lost, the server has:\n"
                                                 << describe(serverItems(scenario, "/" + rowName(index)));
        }
    }
}

// A folder above a link is moved here: the server's folder follows it, and what the server had at
// the link's path goes along as it is, held by the link wherever its folder went, with what the
// server changes there meanwhile; nothing of it is deleted, and once the link goes it comes down
// where the folder went. Each row is a folder of its own in one root, so that every refresh
// serves all; the link goes after one refresh that met the move, or after two.
class LinkHoldsItsPathInAFolderMovedHere : public ::testing::TestWithParam<int>
{
};

TEST_P(LinkHoldsItsPathInAFolderMovedHere, TheServersItemsMoveWithTheFolderAndWaitUntilTheLinkGoes)
{
    using Move = std::function<void(SyncScenario::Device &, const std::string &row)>;
    using ServerStep = std::function<void(SyncScenario &, const std::string &held)>;
    const Move renameIn = [](SyncScenario::Device &d, const std::string &r) { d.rename(r + "/in", r + "/renamed"); };
    const Move moveIn = [](SyncScenario::Device &d, const std::string &r) { d.rename(r + "/in", r + "/other/in"); };
    struct MovedRow
    {
        const char *what;
        bool folder;      // the link replaced a folder with files, or a file
        std::string link; // below the row's folder
        Move move;
        std::string linkAfter; // where the link is after the move, below the row's folder
        ServerStep server;     // at the link's path, before the refresh that meets the move
    };
    const std::vector<MovedRow> table = {
        {"file, its folder renamed", false, "in/item", renameIn, "renamed/item", {}},
        {"folder, its folder renamed", true, "in/item", renameIn, "renamed/item", {}},
        {"file, its folder moved into another", false, "in/item", moveIn, "other/in/item", {}},
        {"folder, its folder moved into another", true, "in/item", moveIn, "other/in/item", {}},
        {"file, the folder above its folder renamed", false, "in/deep/item", renameIn, "renamed/deep/item", {}},
        {"folder, the folder above its folder renamed", true, "in/deep/item", renameIn, "renamed/deep/item", {}},
        {"file the server edits, its folder renamed", false, "in/item", renameIn, "renamed/item",
         [](SyncScenario &s, const std::string &p) { s.serverWrite(p, "edited on the server"); }},
        {"folder the server adds to, its folder moved into another", true, "in/item", moveIn, "other/in/item",
         [](SyncScenario &s, const std::string &p) { s.serverWrite(p + "/new.txt", "added on the server"); }},
        {"folder the server edits in, the folder above its folder renamed", true, "in/deep/item", renameIn,
         "renamed/deep/item", [](SyncScenario &s, const std::string &p) { s.serverWrite(p + "/d/b.txt", "edited"); }},
    };
    SyncScenario scenario;
    SyncScenario::Device *device = scenario.addDevice("A");
    ASSERT_TRUE(device);
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    for (std::size_t index = 0; index < table.size(); ++index) {
        const std::string row = rowName(index);
        const std::string item = row + "/" + table[index].link;
        device->mkdir(row + "/other");
        if (table[index].folder) {
            device->write(item + "/a.txt", "synced a " + row);
            device->write(item + "/d/b.txt", "synced b " + row);
        } else {
            device->write(item, "synced file " + row);
        }
    }
    ASSERT_TRUE(isSuccess(scenario.refresh(*device))) << device->log();

    // What the server has at and below each link's path, by id: where below it, in which folder,
    // with what content; "deleted" or "moved to" when it is no longer there.
    const auto heldAt = [&](std::size_t index, const std::string &below,
                            const std::map<qint64, std::string> *of) {
        std::map<qint64, std::string> items;
        const std::string at = "/" + rowName(index) + "/" + below;
        for (const auto &entry : scenario.server().state().tree(scenario.user())) {
            const bool there = entry.path == at || entry.path.rfind(at + "/", 0) == 0;
            if (of ? !of->count(entry.id) : entry.trashed || !there)
                continue;
            items[entry.id] = entry.trashed ? std::string("deleted")
                              : there ? entry.path.substr(at.size()) + " in " + std::to_string(entry.parentId) + " "
                                            + entry.md5
                                      : "moved to " + entry.path;
        }
        return items;
    };
    std::vector<std::map<qint64, std::string>> before;
    for (std::size_t index = 0; index < table.size(); ++index) {
        const std::string row = rowName(index);
        const std::string item = row + "/" + table[index].link;
        device->remove(item);
        const std::string target = elsewhere.path().toStdString() + "/missing-" + row;
        ASSERT_EQ(::symlink(target.c_str(), device->path(item).c_str()), 0);
        table[index].move(*device, row);
        if (table[index].server)
            table[index].server(scenario, item);
        before.push_back(heldAt(index, table[index].link, nullptr));
    }
    for (int refresh = 1; refresh <= GetParam(); ++refresh) {
        SCOPED_TRACE("refresh " + std::to_string(refresh) + " with the links standing");
        EXPECT_TRUE(isSuccess(scenario.refresh(*device))) << device->log();
        for (std::size_t index = 0; index < table.size(); ++index) {
            EXPECT_EQ(heldAt(index, table[index].linkAfter, &before[index]), before[index])
                << rowName(index) << " (" << table[index].what << ")";
            EXPECT_EQ(scenario.server().state().findItem(scenario.user(), "/" + rowName(index) + "/in"), 0)
                << rowName(index) << " (" << table[index].what << "): the folder did not move on the server";
        }
    }

    // The links go: what the server held comes down where the folders went, nothing of it lost.
    for (std::size_t index = 0; index < table.size(); ++index)
        ASSERT_EQ(::unlink(device->path(rowName(index) + "/" + table[index].linkAfter).c_str()), 0);
    for (const char *when : {"the refresh after the links went", "the next one"}) {
        SCOPED_TRACE(when);
        EXPECT_TRUE(isSuccess(scenario.refresh(*device))) << device->log();
        for (std::size_t index = 0; index < table.size(); ++index) {
            EXPECT_EQ(heldAt(index, table[index].linkAfter, &before[index]), before[index])
                << rowName(index) << " (" << table[index].what << ")";
        }
    }
    EXPECT_TRUE(scenario.converged());
}

// A folder above a link is moved by the server while it adds or edits at the link's path: the
// folder moves here with the link in it, and what the server has at the link's new place waits
// for it as it would at the old one; nothing goes through the link, no refresh fails, and once
// the link goes it comes down. Each row is a folder of its own in one root.
TEST(LinkHoldsItsPathInAFolderTheServerMoves, TheServersItemsBelowItWaitUntilTheLinkGoes)
{
    using ServerStep = std::function<void(SyncScenario &, const std::string &row)>;
    const ServerStep renameIn = [](SyncScenario &s, const std::string &r) { s.serverRename(r + "/in", "renamed"); };
    const ServerStep moveIn = [](SyncScenario &s, const std::string &r) { s.serverMove(r + "/in", r + "/other"); };
    struct ServerMovedRow
    {
        const char *what;
        Before before;         // what the link replaced: nothing, a file, a folder with files
        std::string link;      // below the row's folder
        ServerStep move;
        std::string linkAfter; // where the server's move puts the link's path
        ServerStep atLink;     // the server's change at the link's new path, after the move
    };
    const ServerStep addFile = [](SyncScenario &s, const std::string &at) { s.serverWrite(at + "/new.txt", "new " + at); };
    const std::vector<ServerMovedRow> table = {
        {"folder, its folder renamed, a file added in it", Before::Folder, "in/item", renameIn, "renamed/item", addFile},
        {"folder, its folder moved into another, a folder with a file added in it", Before::Folder, "in/item", moveIn,
         "other/in/item",
         [](SyncScenario &s, const std::string &at) {
             s.serverMkdir(at + "/n");
             s.serverWrite(at + "/n/x.txt", "x " + at);
         }},
        {"folder, the folder above its folder renamed, a file added deep in it", Before::Folder, "in/deep/item",
         renameIn, "renamed/deep/item",
         [](SyncScenario &s, const std::string &at) { s.serverWrite(at + "/d/new.txt", "new " + at); }},
        {"folder, its folder renamed, a file in it edited", Before::Folder, "in/item", renameIn, "renamed/item",
         [](SyncScenario &s, const std::string &at) { s.serverWrite(at + "/a.txt", "edited " + at); }},
        {"file, its folder renamed, the file edited", Before::File, "in/item", renameIn, "renamed/item",
         [](SyncScenario &s, const std::string &at) { s.serverWrite(at, "edited " + at); }},
        {"nothing, its folder renamed, a folder with a file made at the link's path", Before::Nothing, "in/item",
         renameIn, "renamed/item",
         [](SyncScenario &s, const std::string &at) {
             s.serverMkdir(at);
             s.serverWrite(at + "/new.txt", "new " + at);
         }},
    };
    HeardDevice heard;
    ASSERT_TRUE(heard.start());
    SyncScenario &scenario = heard.scenario;
    SyncScenario::Device *device = heard.device;
    const std::string outside = heard.elsewhere.path().toStdString();
    for (std::size_t index = 0; index < table.size(); ++index) {
        const std::string row = rowName(index);
        const std::string item = row + "/" + table[index].link;
        device->mkdir(row + "/other");
        device->mkdir(item.substr(0, item.rfind('/')));
        if (table[index].before == Before::Folder) {
            device->write(item + "/a.txt", "synced a " + row);
            device->write(item + "/d/b.txt", "synced b " + row);
        } else if (table[index].before == Before::File) {
            device->write(item, "synced file " + row);
        }
    }
    ASSERT_TRUE(isSuccess(heard.frames->refresh(scenario, *device))) << device->log();

    std::map<std::string, std::string> links;
    for (std::size_t index = 0; index < table.size(); ++index) {
        const std::string row = rowName(index);
        const std::string item = row + "/" + table[index].link;
        if (table[index].before != Before::Nothing)
            device->remove(item);
        const std::string target = outside + "/" + row;
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(target)));
        TestFiles::write(target + "/own.txt", "the link's own " + row);
        ASSERT_EQ(::symlink(target.c_str(), device->path(item).c_str()), 0);
        links[row + "/" + table[index].linkAfter] = target;
        table[index].move(scenario, row);
        table[index].atLink(scenario, row + "/" + table[index].linkAfter);
    }
    // What the server has at and below the links' new paths, untouched while they stand.
    const auto held = [&] {
        std::map<std::string, std::string> items;
        for (const auto &[link, target] : links) {
            for (const auto &[path, what] : serverItems(scenario, "/" + link))
                items[path] = what;
        }
        return items;
    };
    const std::map<std::string, std::string> before = held();
    const std::map<std::string, std::string> outsideBefore = snapshot(outside);
    for (const char *when : {"the refresh that meets the move", "the next one"}) {
        SCOPED_TRACE(when);
        const std::size_t logBefore = device->log().size();
        EXPECT_TRUE(isSuccess(heard.frames->refresh(scenario, *device))) << device->log().substr(logBefore);
        EXPECT_EQ(device->log().find("leads through a symbolic link", logBefore), std::string::npos)
            << device->log().substr(logBefore);
        EXPECT_EQ(snapshot(outside), outsideBefore) << "something outside the root was written";
        EXPECT_EQ(held(), before) << "the server had:\n" << describe(before) << "and has:\n" << describe(held());
        for (const auto &[link, target] : links)
            EXPECT_EQ(linkTarget(device->path(link)), target) << link << " did not move with its folder";
    }

    // The links go: what the server holds there comes down, nothing of it lost.
    for (const auto &[link, target] : links)
        ASSERT_EQ(::unlink(device->path(link).c_str()), 0) << link;
    for (const char *when : {"the refresh after the links went", "the next one"}) {
        SCOPED_TRACE(when);
        EXPECT_TRUE(isSuccess(heard.frames->refresh(scenario, *device))) << device->log();
        EXPECT_EQ(held(), before) << "the server had:\n" << describe(before) << "and has:\n" << describe(held());
    }
    EXPECT_TRUE(scenario.converged());
}

// The refresh that meets a link fails at the server before it gets to its changes: it met the
// link all the same, so what the server has at the link's path waits for it as after a refresh
// that ended well, and comes down once the link goes instead of being taken for deleted here.
struct FailedAt
{
    const char *what;
    const char *path;
    const char *action;
    // What the server changes elsewhere first, so that the refresh has something to ask for.
    std::function<void(SyncScenario &)> serverBefore;
};

void PrintTo(const FailedAt &failed, std::ostream *out)
{
    *out << failed.what << " (" << failed.path << " " << failed.action << ")";
}

class LinkMetByARefreshThatFails : public ::testing::TestWithParam<FailedAt>
{
};

TEST_P(LinkMetByARefreshThatFails, TheServersItemsComeDownOnceTheLinkGoes)
{
    SyncScenario scenario;
    SyncScenario::Device *device = scenario.addDevice("A");
    ASSERT_TRUE(device);
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    // A file, a folder with content, and a file in a folder renamed here meanwhile.
    std::map<std::string, std::string> synced = {
        {"f.txt", "synced file"}, {"d/a.txt", "synced a"}, {"d/e/b.txt", "synced b"}, {"m/in/x.txt", "synced x"}};
    for (const auto &[path, content] : synced)
        device->write(path, content);
    ASSERT_TRUE(isSuccess(scenario.refresh(*device))) << device->log();
    std::map<std::string, qint64> ids;
    for (const auto &[path, content] : synced)
        ids[path] = scenario.serverId(path);

    if (GetParam().serverBefore)
        GetParam().serverBefore(scenario);
    device->rename("m/in", "m/renamed");
    synced["m/renamed/x.txt"] = synced["m/in/x.txt"];
    ids["m/renamed/x.txt"] = ids["m/in/x.txt"];
    synced.erase("m/in/x.txt");
    ids.erase("m/in/x.txt");
    const std::vector<std::string> links = {"f.txt", "d", "m/renamed/x.txt"};
    for (const std::string &link : links) {
        device->remove(link);
        const std::string target = elsewhere.path().toStdString() + "/missing-" + std::to_string(&link - links.data());
        ASSERT_EQ(::symlink(target.c_str(), device->path(link).c_str()), 0) << link;
    }
    scenario.server().faults().failNext({{GetParam().path, GetParam().action}, 1, 500, "", "", std::nullopt});
    const std::size_t logBefore = device->log().size();
    ASSERT_FALSE(isSuccess(scenario.refresh(*device))) << "the fault was not met:\n" << device->log().substr(logBefore);

    for (const std::string &link : links)
        ASSERT_EQ(::unlink(device->path(link).c_str()), 0) << link;
    for (const char *when : {"the refresh after the links went", "the next one"}) {
        SCOPED_TRACE(when);
        EXPECT_TRUE(isSuccess(scenario.refresh(*device))) << device->log();
        for (const auto &[path, content] : synced) {
            EXPECT_EQ(scenario.serverId(path), ids[path]) << path << " is no longer the server's item it was";
            EXPECT_EQ(scenario.serverRead(path), content) << path;
            EXPECT_EQ(TestFiles::read(device->path(path)), content) << path << " did not come down";
        }
    }
    EXPECT_TRUE(scenario.converged());
}

INSTANTIATE_TEST_SUITE_P(
    Faults, LinkMetByARefreshThatFails,
    ::testing::Values(FailedAt{"ChangeFeed", "/sapi/profile/changes", "get", {}},
                      FailedAt{"ChangedFiles", "/sapi/media", "get",
                               [](SyncScenario &s) { s.serverWrite("other.txt", "the other device's file"); }},
                      FailedAt{"ChangedFolders", "/sapi/media/folder", "get",
                               [](SyncScenario &s) { s.serverMkdir("other"); }}),
    [](const ::testing::TestParamInfo<FailedAt> &info) { return std::string(info.param.what); });

INSTANTIATE_TEST_SUITE_P(Refreshes, LinkHoldsItsPathInAFolderMovedHere, ::testing::Values(1, 2),
                         [](const ::testing::TestParamInfo<int> &info) {
                             return "LinkGoesAfter" + std::to_string(info.param);
                         });

INSTANTIATE_TEST_SUITE_P(Links, LinkHoldsItsPathTest,
                         ::testing::Values(Kind::FolderInside, Kind::FolderOutside, Kind::FileInside, Kind::FileOutside,
                                           Kind::Dangling),
                         [](const ::testing::TestParamInfo<Kind> &info) { return std::string(kindName(info.param)); });

} // namespace
