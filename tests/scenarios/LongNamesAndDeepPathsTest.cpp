#include "support/EngineFrames.h"
#include "support/SyncScenario.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

// Names longer than the file system takes and paths deeper than the system opens, made on the
// server or here. Such an item is one item left out, with everything below it, and told with its
// true reason at every refresh; the rest of the account keeps syncing, no refresh fails twice in
// a row, no spool file stays behind, and once the server or the user shortens it, it syncs on
// every device with nothing lost and nothing made twice on the server.

namespace {

// A name of n characters of a script written with three bytes each.
std::string threeByteName(int characters)
{
    std::string name;
    for (int i = 0; i < characters; ++i)
        name += "\xe8\xaa\x9e"; // U+8A9E
    return name;
}

// The names of a chain of folders below the folder, 250 bytes each but the first: the path of
// the last but one leaves room for a file name, the last one's is longer than the system opens.
std::vector<std::string> chainPastThePathLimit(const std::string &folder)
{
    const long room = 64;
    const long target = long(PATH_MAX) - room - long(folder.size()) - 1; // below the folder, first slash out
    const long fullLevels = target / 251; // names after the first
    const long first = target - fullLevels * 251;
    std::vector<std::string> names{std::string(std::size_t(std::max(first, 1L)), 'a')};
    for (long level = 1; level <= fullLevels + 1; ++level)
        names.push_back(std::string(250, char('a' + level % 26)));
    return names;
}

std::string joined(const std::vector<std::string> &names, std::size_t count)
{
    std::string path;
    for (std::size_t i = 0; i < count && i < names.size(); ++i)
        path += (path.empty() ? "" : "/") + names[i];
    return path;
}

// Makes the folders one below the other and the file in the last one, through descriptors: the
// whole path is longer than a path can be.
::testing::AssertionResult makeDeepTree(const std::string &base, const std::vector<std::string> &names,
                                        const std::string &file, const std::string &content)
{
    int folder = ::open(base.c_str(), O_DIRECTORY | O_RDONLY);
    if (folder < 0)
        return ::testing::AssertionFailure() << "cannot open " << base;
    for (const std::string &name : names) {
        if (::mkdirat(folder, name.c_str(), 0755) != 0 && errno != EEXIST) {
            ::close(folder);
            return ::testing::AssertionFailure() << "mkdirat: " << std::strerror(errno);
        }
        const int next = ::openat(folder, name.c_str(), O_DIRECTORY | O_RDONLY | O_NOFOLLOW);
        ::close(folder);
        if (next < 0)
            return ::testing::AssertionFailure() << "openat: " << std::strerror(errno);
        folder = next;
    }
    const int out = ::openat(folder, file.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    ::close(folder);
    if (out < 0)
        return ::testing::AssertionFailure() << "openat " << file << ": " << std::strerror(errno);
    const bool written = ::write(out, content.data(), content.size()) == ssize_t(content.size());
    ::close(out);
    return written ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << "short write";
}

// Removes what the folder holds at any depth, through descriptors.
void removeContent(int folder)
{
    DIR *listing = ::fdopendir(::dup(folder));
    if (!listing)
        return;
    while (const dirent *entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        const int child = ::openat(folder, name.c_str(), O_DIRECTORY | O_RDONLY | O_NOFOLLOW);
        if (child >= 0) {
            removeContent(child);
            ::close(child);
            ::unlinkat(folder, name.c_str(), AT_REMOVEDIR);
        } else {
            ::unlinkat(folder, name.c_str(), 0);
        }
    }
    ::closedir(listing);
}

int spoolFiles(const SyncScenario::Device &device)
{
    int count = 0;
    QDirIterator it(QString::fromStdString(device.home()), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        count += it.next().contains("orvium_spool/") ? 1 : 0;
    return count;
}

// "REASON NAME" of each item told as left out in the last run.
std::multiset<std::string> told(const EngineFrames &frames)
{
    std::multiset<std::string> items;
    for (const std::string &line : frames.excluded()) {
        const auto afterReason = line.find(' ');
        items.insert(line.substr(0, line.find(' ', afterReason + 1)));
    }
    return items;
}

struct World
{
    SyncScenario scenario;
    SyncScenario::Device *a = nullptr;
    SyncScenario::Device *b = nullptr;
    std::unique_ptr<EngineFrames> framesA;
    std::unique_ptr<EngineFrames> framesB;
    // What the server and both devices hold at the end, each once ("p/d/f.txt" -> content).
    std::map<std::string, std::string> files;
};

struct Step
{
    std::string what;
    std::function<void(World &)> act;
    // "REASON NAME" of what each device tells after the step.
    std::multiset<std::string> toldByA;
    std::multiset<std::string> toldByB;
    // What must hold after the step's refreshes, when given.
    std::function<void(World &)> after;
};

struct Row
{
    std::string name;
    // The steps, and the files expected at the end.
    std::function<std::vector<Step>(World &)> steps;
};

void PrintTo(const Row &row, std::ostream *out)
{
    *out << row.name;
}

std::string tooLong(const std::string &name)
{
    return "NameTooLong " + name;
}

std::string tooDeep(const std::string &name)
{
    return "PathTooLong " + name;
}

// The chain with its two top folders named "s1" and "s2", as a shortening leaves it.
std::vector<std::string> topShortened(std::vector<std::string> names)
{
    names[0] = "s1";
    names[1] = "s2";
    return names;
}

// The chain made on the server below "p", with "deep.txt" in its last folder and, when given,
// "mid.txt" in the last one a path can hold.
void serverChain(World &w, const std::vector<std::string> &names, const char *mid)
{
    for (std::size_t level = 1; level <= names.size(); ++level)
        w.scenario.serverMkdir("p/" + joined(names, level));
    if (mid)
        w.scenario.serverWrite("p/" + joined(names, names.size() - 1) + "/mid.txt", mid);
    w.scenario.serverWrite("p/" + joined(names, names.size()) + "/deep.txt", "too deep");
}

// The server renames the chain's two top folders "s1" and "s2".
void serverShortensTop(World &w, const std::vector<std::string> &names)
{
    w.scenario.serverRename("p/" + names[0], "s1");
    w.scenario.serverRename("p/s1/" + names[1], "s2");
}

// A folder of the chain replaced here by a link to a folder outside the root (and, when asked,
// the folder above it renamed here), while the server moves that folder to the top, where the
// path too deep below it fits: it comes down there with everything below it, once.
std::vector<Step> linkWhereTheServerMovedAFolderOut(World &w, bool renameAbove)
{
    const std::vector<std::string> names = chainPastThePathLimit(w.a->path("p"));
    const std::vector<std::string> moved(names.begin() + 2, names.end());
    const std::string above = "p/" + names[0] + "/" + (renameAbove ? std::string("s2") : names[1]);
    const std::string link = above + "/" + names[2];
    w.files = {{"p/" + joined(moved, moved.size() - 1) + "/mid.txt", "fits"},
               {"p/" + joined(moved, moved.size()) + "/deep.txt", "too deep"}};
    return std::vector<Step>{
        {"folders of 250 bytes deeper than a path can be", [=](World &w) { serverChain(w, names, "fits"); },
         {tooDeep(names.back())},
         {tooDeep(names.back())}},
        {"a folder replaced here by a link to a folder outside, moved by the server to the top",
         [=](World &w) {
             const std::string outside = w.b->home() + "/outside";
             ASSERT_TRUE(QDir().mkpath(QString::fromStdString(outside)));
             if (renameAbove)
                 w.b->rename("p/" + joined(names, 2), above);
             w.b->remove(link);
             ASSERT_EQ(::symlink(outside.c_str(), w.b->path(link).c_str()), 0);
             w.scenario.serverMove("p/" + joined(names, 3), "p");
         },
         {},
         {"Link " + names[2]}},
        {"the link goes", [=](World &w) { ASSERT_EQ(::unlink(w.b->path(link).c_str()), 0); }, {}, {}},
    };
}

// The chain's last folder, too deep here, moved or renamed by the server to the names given
// (below "p"), where it fits: it comes down there with its file.
std::vector<Step> serverMovesTheFolderTooDeep(
    World &w, const std::function<std::vector<std::string>(const std::vector<std::string> &)> &placed)
{
    const std::vector<std::string> names = chainPastThePathLimit(w.a->path("p"));
    const std::vector<std::string> to = placed(names);
    w.files = {{"p/" + joined(names, names.size() - 1) + "/mid.txt", "fits"},
               {"p/" + joined(to, to.size()) + "/deep.txt", "too deep"}};
    return std::vector<Step>{
        {"folders of 250 bytes deeper than a path can be", [=](World &w) { serverChain(w, names, "fits"); },
         {tooDeep(names.back())},
         {tooDeep(names.back())}},
        {"the last moved by the server where it fits",
         [=](World &w) {
             const std::string from = "p/" + joined(names, names.size());
             if (joined(to, to.size() - 1) != joined(names, names.size() - 1))
                 w.scenario.serverMove(from, "p/" + joined(to, to.size() - 1));
             if (to.back() != names.back())
                 w.scenario.serverRename("p/" + joined(to, to.size() - 1) + "/" + names.back(), to.back());
         },
         {},
         {}},
    };
}

// The item has left both devices: it is not shown at a place the server no longer has it.
std::function<void(World &)> goneHere(const std::string &path)
{
    return [path](World &w) {
        for (SyncScenario::Device *device : {w.a, w.b})
            EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(device->path(path)))) << device->name() << " " << path;
    };
}

const std::string name300 = threeByteName(100);
const std::string name256 = std::string(256, 'x');
const std::string longFolder = std::string(300, 'y');
const std::string longFile = std::string(296, 'z') + ".txt";

// A folder of a name too long holding a folder and a file of a name too long, both renamed short
// by the server at once, the file emptied too when asked (an empty file is not fetched, and told
// so) and written again after: the file takes the server's name, and the old one is never told
// again.
std::vector<Step> serverShortensAFolderAndAFileBelowAtOnce(World &w, bool emptied)
{
    const std::string file = threeByteName(86) + ".txt";
    w.files = {{"p/short/sub/f.txt", emptied ? "written again" : "below two long names"}};
    std::vector<Step> steps{
        {"a folder of 100 three-byte characters, a file of 262 bytes in a folder in it",
         [=](World &w) {
             w.scenario.serverMkdir("p/" + name300);
             w.scenario.serverMkdir("p/" + name300 + "/sub");
             w.scenario.serverWrite("p/" + name300 + "/sub/" + file, "below two long names");
         },
         {tooLong(name300)},
         {tooLong(name300)}},
        {emptied ? "both renamed short by the server, the file emptied" : "both renamed short by the server",
         [=](World &w) {
             w.scenario.serverRename("p/" + name300, "short");
             w.scenario.serverRename("p/short/sub/" + file, "f.txt");
             if (emptied)
                 w.scenario.serverWrite("p/short/sub/f.txt", "");
         },
         emptied ? std::multiset<std::string>{"EmptyFile f.txt"} : std::multiset<std::string>{},
         emptied ? std::multiset<std::string>{"EmptyFile f.txt"} : std::multiset<std::string>{}},
    };
    if (emptied)
        steps.push_back({"written again by the server",
                         [](World &w) { w.scenario.serverWrite("p/short/sub/f.txt", "written again"); }, {}, {}});
    return steps;
}

// A folder of 250 bytes holding one of 250 bytes, each with a file: the server moves the outer
// one into a chain, where it fits and the folder below it would not, and in the same refresh
// moves the folder below out of it (to the top of the root, or beside it, its file edited here
// meanwhile when asked) or deletes it. Nothing is told, and the folder below ends where the server
// put it, with what was edited here in it, or gone.
enum class Leaves { ToTheTop, Beside, BesideEditedHere, Deleted };

std::vector<Step> folderBelowLeavesWhileTheOneAboveGoesDeeper(World &w, Leaves how)
{
    const std::vector<std::string> names = chainPastThePathLimit(w.a->path("p"));
    const std::string deepest = "p/" + joined(names, names.size() - 2);
    const std::string mover(250, 'm');
    const std::string below(250, 'c');
    const std::string to = how == Leaves::ToTheTop ? "" : "p";
    const std::string content = how == Leaves::BesideEditedHere ? "edited here" : "below";
    w.files = {{deepest + "/" + mover + "/g.txt", "moved"}};
    if (how != Leaves::Deleted)
        w.files.emplace((to.empty() ? "" : to + "/") + below + "/f.txt", content);
    return std::vector<Step>{
        {"a chain that fits, and a folder of 250 bytes holding one of 250 bytes with a file",
         [=](World &w) {
             for (std::size_t level = 1; level <= names.size() - 2; ++level)
                 w.scenario.serverMkdir("p/" + joined(names, level));
             w.scenario.serverMkdir("p/" + mover);
             w.scenario.serverWrite("p/" + mover + "/g.txt", "moved");
             w.scenario.serverMkdir("p/" + mover + "/" + below);
             w.scenario.serverWrite("p/" + mover + "/" + below + "/f.txt", "below");
         },
         {},
         {}},
        {"the folder below moved out or deleted by the server, the one above moved into the chain",
         [=](World &w) {
             if (how == Leaves::BesideEditedHere)
                 w.a->write("p/" + mover + "/" + below + "/f.txt", "edited here");
             if (how == Leaves::Deleted)
                 w.scenario.serverTrash("p/" + mover + "/" + below);
             else
                 w.scenario.serverMove("p/" + mover + "/" + below, to);
             w.scenario.serverMove("p/" + mover, deepest);
         },
         {},
         {},
         [=](World &w) {
             for (SyncScenario::Device *device : {w.a, w.b})
                 EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(device->path("p/" + mover))))
                     << device->name();
         }},
    };
}

const Row rows[] = {
    {"NamesOf255BytesSync",
     [](World &w) {
         const std::string folder(255, 'f');
         const std::string file(251, 'g');
         w.files = {{"p/" + folder + "/" + file + ".txt", "fits"}};
         return std::vector<Step>{{"a folder and a file of 255 bytes",
                                   [=](World &w) {
                                       w.scenario.serverMkdir("p/" + folder);
                                       w.scenario.serverWrite("p/" + folder + "/" + file + ".txt", "fits");
                                   },
                                   {},
                                   {}}};
     }},
    {"MultibyteNamesThatFitSync",
     [](World &w) {
         w.files = {{"p/" + threeByteName(85) + "/" + threeByteName(83) + ".txt", "fits too"},
                    {"p/" + threeByteName(83) + ".txt", "made here"}};
         return std::vector<Step>{{"names of 85 and 83 three-byte characters, on each side",
                                   [](World &w) {
                                       w.scenario.serverMkdir("p/" + threeByteName(85));
                                       w.scenario.serverWrite("p/" + threeByteName(85) + "/" + threeByteName(83) + ".txt",
                                                              "fits too");
                                       w.a->write("p/" + threeByteName(83) + ".txt", "made here");
                                   },
                                   {},
                                   {}}};
     }},
    {"ServerFolderNameTooLongComesDownOnceRenamed",
     [](World &w) {
         w.files = {{"p/short/f.txt", "below a long name"}};
         return std::vector<Step>{
             {"a folder of 100 three-byte characters holding a file",
              [](World &w) {
                  w.scenario.serverMkdir("p/" + name300);
                  w.scenario.serverWrite("p/" + name300 + "/f.txt", "below a long name");
              },
              {tooLong(name300)},
              {tooLong(name300)}},
             {"renamed short by the server", [](World &w) { w.scenario.serverRename("p/" + name300, "short"); }, {},
              {}},
         };
     }},
    {"ServerFolderAndFileBelowNamesTooLongRenamedAtOnce",
     [](World &w) { return serverShortensAFolderAndAFileBelowAtOnce(w, false); }},
    {"ServerFolderAndFileBelowNamesTooLongRenamedAtOnceTheFileEmptied",
     [](World &w) { return serverShortensAFolderAndAFileBelowAtOnce(w, true); }},
    {"ServerFolderNameTooLongFollowsTwoRenames",
     [](World &w) {
         w.files = {{"p/short2/a.txt", "a"}, {"p/short2/sub/b.txt", "b"}, {"p/short2/local.txt", "added here"}};
         return std::vector<Step>{
             {"a folder of 256 bytes holding files and a folder",
              [](World &w) {
                  w.scenario.serverMkdir("p/" + name256);
                  w.scenario.serverWrite("p/" + name256 + "/a.txt", "a");
                  w.scenario.serverMkdir("p/" + name256 + "/sub");
                  w.scenario.serverWrite("p/" + name256 + "/sub/b.txt", "b");
              },
              {tooLong(name256)},
              {tooLong(name256)}},
             {"renamed short by the server", [](World &w) { w.scenario.serverRename("p/" + name256, "short"); }, {},
              {}},
             {"a file added here, the folder renamed again by the server",
              [](World &w) {
                  w.a->write("p/short/local.txt", "added here");
                  w.scenario.serverRename("p/short", "short2");
              },
              {},
              {}},
         };
     }},
    {"ServerFileNameTooLongInAFolderNameTooLong",
     [](World &w) {
         w.files = {{"p/dir/file.txt", "long in long"}, {"p/dir/f.txt", "short in long"}};
         return std::vector<Step>{
             {"a file of 300 bytes in a folder of 300 bytes",
              [](World &w) {
                  w.scenario.serverMkdir("p/" + longFolder);
                  w.scenario.serverWrite("p/" + longFolder + "/" + longFile, "long in long");
                  w.scenario.serverWrite("p/" + longFolder + "/f.txt", "short in long");
              },
              {tooLong(longFolder)},
              {tooLong(longFolder)}},
             {"the folder renamed by the server", [](World &w) { w.scenario.serverRename("p/" + longFolder, "dir"); },
              {tooLong(longFile)}, {tooLong(longFile)}},
             {"the file renamed by the server", [](World &w) { w.scenario.serverRename("p/dir/" + longFile, "file.txt"); },
              {}, {}},
         };
     }},
    {"ServerFileNameTooLongRenamedBeforeItsFolder",
     [](World &w) {
         w.files = {{"p/dir/file.txt", "long in long"}};
         return std::vector<Step>{
             {"a file of 300 bytes in a folder of 300 bytes",
              [](World &w) {
                  w.scenario.serverMkdir("p/" + longFolder);
                  w.scenario.serverWrite("p/" + longFolder + "/" + longFile, "long in long");
              },
              {tooLong(longFolder)},
              {tooLong(longFolder)}},
             {"the file renamed by the server",
              [](World &w) { w.scenario.serverRename("p/" + longFolder + "/" + longFile, "file.txt"); },
              {tooLong(longFolder)},
              {tooLong(longFolder)}},
             {"the folder renamed by the server", [](World &w) { w.scenario.serverRename("p/" + longFolder, "dir"); },
              {}, {}},
         };
     }},
    {"ServerFolderNameTooLongEmptiedAndTrashed",
     [](World &w) {
         w.files = {{"p/out.txt", "moved out"}};
         return std::vector<Step>{
             {"a folder of 300 bytes holding two files",
              [](World &w) {
                  w.scenario.serverMkdir("p/" + longFolder);
                  w.scenario.serverWrite("p/" + longFolder + "/out.txt", "moved out");
                  w.scenario.serverWrite("p/" + longFolder + "/gone.txt", "trashed with it");
              },
              {tooLong(longFolder)},
              {tooLong(longFolder)}},
             {"a file moved out by the server", [](World &w) { w.scenario.serverMove("p/" + longFolder + "/out.txt", "p"); },
              {tooLong(longFolder)}, {tooLong(longFolder)}},
             {"the folder trashed by the server", [](World &w) { w.scenario.serverTrash("p/" + longFolder); }, {}, {}},
         };
     }},
    {"ServerPathTooDeepComesDownOnceShortened",
     [](World &w) {
         const std::vector<std::string> names = chainPastThePathLimit(w.a->path("p"));
         const std::vector<std::string> shortened = topShortened(names);
         w.files = {{"p/" + joined(shortened, names.size() - 1) + "/mid.txt", "fits"},
                    {"p/" + joined(shortened, names.size()) + "/deep.txt", "too deep"}};
         return std::vector<Step>{
             {"folders of 250 bytes deeper than a path can be",
              [=](World &w) {
                  serverChain(w, names, "fits");
              },
              {tooDeep(names.back())},
              {tooDeep(names.back())}},
             {"two folders above renamed short by the server",
              [=](World &w) {
                  serverShortensTop(w, names);
              },
              {},
              {}},
         };
     }},
    // The folder too deep itself is moved or renamed by the server where it fits: it was never
    // made here, so it is made at its new place with what it holds.
    {"ServerPathTooDeepMovedUpWhereItFits",
     [](World &w) { return serverMovesTheFolderTooDeep(w, [](const std::vector<std::string> &names) {
         return std::vector<std::string>{names[0], names.back()};
     }); }},
    {"ServerPathTooDeepRenamedShortWhereItFits",
     [](World &w) { return serverMovesTheFolderTooDeep(w, [](const std::vector<std::string> &names) {
         std::vector<std::string> renamed = names;
         renamed.back() = "s";
         return renamed;
     }); }},
    // A folder above it moved up by the server, where it fits, while the server gives the folder
    // that one leaves a name hidden here and adds a file in it: it comes down where it fits, with
    // that file, the hidden folder left out.
    {"ServerPathTooDeepMovedUpWhileTheFolderItLeavesTakesAHiddenName",
     [](World &w) {
         const std::vector<std::string> names = chainPastThePathLimit(w.a->path("p"));
         const std::vector<std::string> moved(names.begin() + 2, names.end());
         const std::string last = "p/" + joined(moved, moved.size());
         w.files = {{"p/" + joined(moved, moved.size() - 1) + "/mid.txt", "fits"},
                    {last + "/deep.txt", "too deep"},
                    {last + "/added.txt", "added there"}};
         return std::vector<Step>{
             {"folders of 250 bytes deeper than a path can be", [=](World &w) { serverChain(w, names, "fits"); },
              {tooDeep(names.back())},
              {tooDeep(names.back())}},
             {"the third moved to the top by the server, the second renamed hidden, a file added in the last",
              [=](World &w) {
                  w.scenario.serverMove("p/" + joined(names, 3), "p");
                  w.scenario.serverRename("p/" + joined(names, 2), ".hidden");
                  w.scenario.serverWrite(last + "/added.txt", "added there");
              },
              {"HiddenName .hidden"},
              {"HiddenName .hidden"},
              [=](World &w) {
                  for (SyncScenario::Device *device : {w.a, w.b})
                      EXPECT_EQ(device->read(last + "/added.txt"), "added there") << device->name();
              }},
             {"the hidden folder shown again by the server",
              [=](World &w) { w.scenario.serverRename("p/" + names[0] + "/.hidden", "shown"); }, {}, {}},
         };
     }},
    // What lies deeper still, or a file whose own path is too deep, moved by the server where
    // it fits, alike.
    {"ServerFolderBelowAPathTooDeepMovedUpWhereItFits",
     [](World &w) {
         const std::vector<std::string> names = chainPastThePathLimit(w.a->path("p"));
         const std::string below = "p/" + joined(names, names.size()) + "/below";
         w.files = {{"p/" + joined(names, names.size() - 1) + "/mid.txt", "fits"},
                    {"p/" + names[0] + "/below/f.txt", "below the folder too deep"}};
         return std::vector<Step>{
             {"folders of 250 bytes deeper than a path can be, and one more below",
              [=](World &w) {
                  serverChain(w, names, "fits");
                  w.scenario.serverMkdir(below);
                  w.scenario.serverWrite(below + "/f.txt", "below the folder too deep");
              },
              {tooDeep(names.back())},
              {tooDeep(names.back())}},
             {"the one below moved up by the server", [=](World &w) { w.scenario.serverMove(below, "p/" + names[0]); },
              {tooDeep(names.back())},
              {tooDeep(names.back())}},
             {"the folder too deep trashed by the server",
              [=](World &w) { w.scenario.serverTrash("p/" + joined(names, names.size())); }, {}, {}},
         };
     }},
    {"ServerFilePathTooDeepMovedUpWhereItFits",
     [](World &w) {
         const std::vector<std::string> names = chainPastThePathLimit(w.a->path("p"));
         const std::string file = std::string(100, 'f') + ".txt";
         w.files = {{"p/" + joined(names, names.size() - 1) + "/mid.txt", "fits"},
                    {"p/" + file, "its path too deep"}};
         return std::vector<Step>{
             {"a file whose path is too deep in a folder that fits",
              [=](World &w) {
                  for (std::size_t level = 1; level < names.size(); ++level)
                      w.scenario.serverMkdir("p/" + joined(names, level));
                  w.scenario.serverWrite("p/" + joined(names, names.size() - 1) + "/mid.txt", "fits");
                  w.scenario.serverWrite("p/" + joined(names, names.size() - 1) + "/" + file, "its path too deep");
              },
              {tooDeep(file)},
              {tooDeep(file)}},
             {"moved up by the server",
              [=](World &w) { w.scenario.serverMove("p/" + joined(names, names.size() - 1) + "/" + file, "p"); },
              {},
              {}},
         };
     }},
    {"LocalPathTooDeepGoesUpOnceShortened",
     [](World &w) {
         const std::vector<std::string> names = chainPastThePathLimit(w.a->path("p"));
         const std::vector<std::string> shortened = topShortened(names);
         w.files = {{"p/" + joined(shortened, names.size() - 1) + "/mid.txt", "fits"},
                    {"p/" + joined(shortened, names.size()) + "/deep.txt", "made too deep"}};
         return std::vector<Step>{
             {"folders of 250 bytes made here deeper than a path can be",
              [=](World &w) {
                  std::vector<std::string> above(names.begin(), names.end() - 1);
                  ASSERT_TRUE(makeDeepTree(w.a->path("p"), above, "mid.txt", "fits"));
                  ASSERT_TRUE(makeDeepTree(w.a->path("p"), names, "deep.txt", "made too deep"));
              },
              {tooDeep(names.back())},
              {}},
             {"two folders above renamed short here",
              [=](World &w) {
                  w.a->rename("p/" + names[0], "p/s1");
                  w.a->rename("p/s1/" + names[1], "p/s1/s2");
              },
              {},
              {}},
         };
     }},
    // The server's rename comes down after the scan that left the folder out: it is not told
    // where it no longer stands, and goes up at the next refresh.
    {"LocalPathTooDeepGoesUpOnceTheServerShortensIt",
     [](World &w) {
         const std::vector<std::string> names = chainPastThePathLimit(w.a->path("p"));
         const std::vector<std::string> shortened = topShortened(names);
         w.files = {{"p/" + joined(shortened, names.size() - 1) + "/mid.txt", "fits"},
                    {"p/" + joined(shortened, names.size()) + "/deep.txt", "made too deep"}};
         return std::vector<Step>{
             {"folders of 250 bytes made here deeper than a path can be",
              [=](World &w) {
                  std::vector<std::string> above(names.begin(), names.end() - 1);
                  ASSERT_TRUE(makeDeepTree(w.a->path("p"), above, "mid.txt", "fits"));
                  ASSERT_TRUE(makeDeepTree(w.a->path("p"), names, "deep.txt", "made too deep"));
              },
              {tooDeep(names.back())},
              {}},
             {"two folders above renamed short by the server", [=](World &w) { serverShortensTop(w, names); }, {}, {}},
         };
     }},
    {"FolderDeletedHereKeepsTheServerNameTooLongBelowIt",
     [](World &w) {
         w.files = {{"p/keep/sub/file.txt", "left out below"}};
         return std::vector<Step>{
             {"a folder holding a known file and, below, a file of 300 bytes",
              [](World &w) {
                  w.scenario.serverMkdir("p/keep");
                  w.scenario.serverWrite("p/keep/known.txt", "known");
                  w.scenario.serverMkdir("p/keep/sub");
                  w.scenario.serverWrite("p/keep/sub/" + longFile, "left out below");
              },
              {tooLong(longFile)},
              {tooLong(longFile)}},
             {"the folder deleted here", [](World &w) { w.a->remove("p/keep"); }, {tooLong(longFile)},
              {tooLong(longFile)}},
             {"the file renamed by the server",
              [](World &w) { w.scenario.serverRename("p/keep/sub/" + longFile, "file.txt"); }, {}, {}},
         };
     }},
    {"FolderDeletedHereKeepsTheServerPathTooDeepBelowIt",
     [](World &w) {
         const std::vector<std::string> names = chainPastThePathLimit(w.a->path("p"));
         const std::vector<std::string> shortened = topShortened(names);
         w.files = {{"p/" + joined(shortened, names.size()) + "/deep.txt", "too deep"}};
         return std::vector<Step>{
             {"folders of 250 bytes deeper than a path can be",
              [=](World &w) {
                  serverChain(w, names, "known");
              },
              {tooDeep(names.back())},
              {tooDeep(names.back())}},
             {"the top folder deleted here", [=](World &w) { w.a->remove("p/" + names[0]); },
              {tooDeep(names.back())}, {tooDeep(names.back())}},
             {"two folders above renamed short by the server",
              [=](World &w) {
                  serverShortensTop(w, names);
              },
              {},
              {}},
         };
     }},
    {"FolderDeletedHereWhileTheServerBringsThePathTooDeepWithinReach",
     [](World &w) {
         const std::vector<std::string> names = chainPastThePathLimit(w.a->path("p"));
         std::vector<std::string> moved = names;
         moved.erase(moved.begin() + 1);
         w.files = {{"p/" + joined(moved, moved.size()) + "/deep.txt", "too deep"}};
         return std::vector<Step>{
             {"folders of 250 bytes deeper than a path can be",
              [=](World &w) {
                  serverChain(w, names, "known");
              },
              {tooDeep(names.back())},
              {tooDeep(names.back())}},
             {"the top folder deleted here, a folder below moved a level up by the server",
              [=](World &w) {
                  w.a->remove("p/" + names[0]);
                  w.scenario.serverMove("p/" + joined(names, 3), "p/" + names[0]);
              },
              {},
              {}},
         };
     }},
    {"FolderReplacedByALinkHereWhileTheServerBringsThePathTooDeepWithinReach",
     [](World &w) { return linkWhereTheServerMovedAFolderOut(w, false); }},
    {"FolderReplacedByALinkBelowAFolderRenamedHereWhileTheServerBringsThePathTooDeepWithinReach",
     [](World &w) { return linkWhereTheServerMovedAFolderOut(w, true); }},
    // The server's rename of the top folder brings the path too deep within reach, below a link
    // that replaced a folder of the chain here: the link goes along with the top folder, and the
    // folder too deep waits behind it until it goes.
    {"FolderReplacedByALinkBelowAFolderTheServerRenamesShort",
     [](World &w) {
         const std::vector<std::string> names = chainPastThePathLimit(w.a->path("p"));
         std::vector<std::string> renamed = names;
         renamed[0] = "s1";
         const std::string link = "p/s1/" + joined(std::vector<std::string>(names.begin() + 1, names.end()), 2);
         w.files = {{"p/" + joined(renamed, renamed.size() - 1) + "/mid.txt", "fits"},
                    {"p/" + joined(renamed, renamed.size()) + "/deep.txt", "too deep"}};
         return std::vector<Step>{
             {"folders of 250 bytes deeper than a path can be", [=](World &w) { serverChain(w, names, "fits"); },
              {tooDeep(names.back())},
              {tooDeep(names.back())}},
             {"a folder replaced here by a link to a folder outside, the top folder renamed short by the server",
              [=](World &w) {
                  const std::string outside = w.b->home() + "/outside";
                  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(outside)));
                  w.b->remove("p/" + joined(names, 3));
                  ASSERT_EQ(::symlink(outside.c_str(), w.b->path("p/" + joined(names, 3)).c_str()), 0);
                  w.scenario.serverRename("p/" + names[0], "s1");
              },
              {},
              {"LinkInPlace " + names[2]},
              // Not even tried: the actions' guards refuse it, but a refusal fails the refresh.
              [](World &w) { EXPECT_EQ(w.b->log().find("leads through a symbolic link"), std::string::npos); }},
             {"the link goes", [=](World &w) { ASSERT_EQ(::unlink(w.b->path(link).c_str()), 0); }, {}, {}},
         };
     }},
    {"FolderDeletedHereBelowAFolderRenamedOnEachSide",
     [](World &w) {
         const std::vector<std::string> names = chainPastThePathLimit(w.a->path("p"));
         const std::string longer(255, 'q');
         std::vector<std::string> renamed = names;
         renamed[1] = "s2";
         renamed[2] = longer;
         w.files = {{"p/" + joined(renamed, renamed.size()) + "/deep.txt", "too deep"}};
         return std::vector<Step>{
             {"folders of 250 bytes deeper than a path can be",
              [=](World &w) {
                  serverChain(w, names, "known");
              },
              {tooDeep(names.back())},
              {tooDeep(names.back())}},
             {"a folder renamed longer here and the one below it deleted, the one above renamed short by the server",
              [=](World &w) {
                  w.a->rename("p/" + joined(names, 3), "p/" + joined(names, 2) + "/" + longer);
                  w.a->remove("p/" + joined(names, 2) + "/" + longer + "/" + names[3]);
                  w.scenario.serverRename("p/" + joined(names, 2), "s2");
              },
              {},
              {}},
         };
     }},
    {"ServerPathTooDeepReplacedByAFolderOfTheSameNameOnceShortened",
     [](World &w) {
         const std::vector<std::string> names = chainPastThePathLimit(w.a->path("p"));
         const std::vector<std::string> shortened = topShortened(names);
         w.files = {{"p/" + joined(shortened, names.size()) + "/new.txt", "in the new folder"}};
         return std::vector<Step>{
             {"folders of 250 bytes deeper than a path can be",
              [=](World &w) {
                  serverChain(w, names, nullptr);
              },
              {tooDeep(names.back())},
              {tooDeep(names.back())}},
             {"two folders above renamed short, the deepest trashed and made anew by the server",
              [=](World &w) {
                  serverShortensTop(w, names);
                  w.scenario.serverTrash("p/" + joined(shortened, names.size()));
                  w.scenario.serverMkdir("p/" + joined(shortened, names.size()));
                  w.scenario.serverWrite("p/" + joined(shortened, names.size()) + "/new.txt", "in the new folder");
              },
              {},
              {}},
         };
     }},
    {"ServerFolderTrashedAndMadeAnewOfTheSameName",
     [](World &w) {
         w.files = {{"p/" + longFolder.substr(0, 250) + "/new.txt", "in the new folder"}};
         return std::vector<Step>{
             {"a folder of 250 bytes holding a file",
              [](World &w) {
                  w.scenario.serverMkdir("p/" + longFolder.substr(0, 250));
                  w.scenario.serverWrite("p/" + longFolder.substr(0, 250) + "/old.txt", "in the old folder");
              },
              {},
              {}},
             {"trashed and made anew by the server",
              [](World &w) {
                  w.scenario.serverTrash("p/" + longFolder.substr(0, 250));
                  w.scenario.serverMkdir("p/" + longFolder.substr(0, 250));
                  w.scenario.serverWrite("p/" + longFolder.substr(0, 250) + "/new.txt", "in the new folder");
              },
              {},
              {}},
         };
     }},
    // A synced item the server moves into a folder whose name is too long here goes with that
    // folder: it leaves this side, told with the folder, and what was made here inside it first
    // goes up into it where the server has it.
    {"ServerFolderMovedIntoAFolderNameTooLong",
     [](World &w) {
         w.files = {{"p/dir/sub/a.txt", "a"}, {"p/dir/sub/deeper/b.txt", "b"}};
         return std::vector<Step>{
             {"a synced folder holding a file and a folder",
              [](World &w) {
                  w.scenario.serverMkdir("p/sub");
                  w.scenario.serverWrite("p/sub/a.txt", "a");
                  w.scenario.serverMkdir("p/sub/deeper");
                  w.scenario.serverWrite("p/sub/deeper/b.txt", "b");
              },
              {},
              {}},
             {"moved by the server into a folder of 300 bytes",
              [](World &w) {
                  w.scenario.serverMkdir("p/" + longFolder);
                  w.scenario.serverMove("p/sub", "p/" + longFolder);
              },
              {tooLong(longFolder)},
              {tooLong(longFolder)},
              goneHere("p/sub")},
             {"the folder renamed short by the server", [](World &w) { w.scenario.serverRename("p/" + longFolder, "dir"); },
              {}, {}},
         };
     }},
    {"ServerFolderRenamedTooLong",
     [](World &w) {
         w.files = {{"p/back/a.txt", "a"}};
         return std::vector<Step>{
             {"a synced folder holding a file",
              [](World &w) {
                  w.scenario.serverMkdir("p/sub");
                  w.scenario.serverWrite("p/sub/a.txt", "a");
              },
              {},
              {}},
             {"renamed by the server to 300 bytes", [](World &w) { w.scenario.serverRename("p/sub", longFolder); },
              {tooLong(longFolder)}, {tooLong(longFolder)}, goneHere("p/sub")},
             {"renamed short by the server", [](World &w) { w.scenario.serverRename("p/" + longFolder, "back"); }, {},
              {}},
         };
     }},
    {"ServerFolderMovedBelowAPathTooDeep",
     [](World &w) {
         const std::vector<std::string> names = chainPastThePathLimit(w.a->path("p"));
         const std::vector<std::string> shortened = topShortened(names);
         w.files = {{"p/" + joined(shortened, names.size()) + "/deep.txt", "too deep"},
                    {"p/" + joined(shortened, names.size()) + "/sub/a.txt", "a"}};
         return std::vector<Step>{
             {"folders of 250 bytes deeper than a path can be, and a synced folder holding a file",
              [=](World &w) {
                  serverChain(w, names, nullptr);
                  w.scenario.serverMkdir("p/sub");
                  w.scenario.serverWrite("p/sub/a.txt", "a");
              },
              {tooDeep(names.back())},
              {tooDeep(names.back())}},
             {"the folder moved by the server into the deepest",
              [=](World &w) { w.scenario.serverMove("p/sub", "p/" + joined(names, names.size())); },
              {tooDeep(names.back())},
              {tooDeep(names.back())},
              goneHere("p/sub")},
             {"two folders above renamed short by the server", [=](World &w) { serverShortensTop(w, names); }, {}, {}},
         };
     }},
    {"ServerFolderMovedDeeperTakesTheFolderBelowItPastThePathLimit",
     [](World &w) {
         const std::vector<std::string> names = chainPastThePathLimit(w.a->path("p"));
         const std::string deepest = "p/" + joined(names, names.size() - 2);
         const std::string mover(250, 'm');
         const std::string below(250, 'c');
         w.files = {{"p/" + mover + "/" + below + "/f.txt", "below"}};
         return std::vector<Step>{
             {"a chain that fits, and a folder of 250 bytes holding one of 250 bytes with a file",
              [=](World &w) {
                  for (std::size_t level = 1; level <= names.size() - 2; ++level)
                      w.scenario.serverMkdir("p/" + joined(names, level));
                  w.scenario.serverMkdir("p/" + mover);
                  w.scenario.serverMkdir("p/" + mover + "/" + below);
                  w.scenario.serverWrite("p/" + mover + "/" + below + "/f.txt", "below");
              },
              {},
              {}},
             {"moved by the server into the chain, where it fits and the folder below it does not",
              [=](World &w) { w.scenario.serverMove("p/" + mover, deepest); },
              {tooDeep(below)},
              {tooDeep(below)}},
             {"moved back by the server", [=](World &w) { w.scenario.serverMove(deepest + "/" + mover, "p"); }, {}, {}},
         };
     }},
    // Below the moved folder the one below would be too deep, but it stands at the top: nothing is
    // told. (The top of the root, whose path comes before the chain's, so the folder leaves
    // before the other takes it deep.)
    {"ServerFolderMovedDeeperWhileTheFolderBelowItIsMovedOutToTheTop",
     [](World &w) { return folderBelowLeavesWhileTheOneAboveGoesDeeper(w, Leaves::ToTheTop); }},
    // Where the folder below goes comes after the chain in path order, or it is deleted: it
    // leaves before the folder above takes it past the limit, or it could never leave.
    {"ServerFolderMovedDeeperWhileTheFolderBelowItIsMovedOutBesideIt",
     [](World &w) { return folderBelowLeavesWhileTheOneAboveGoesDeeper(w, Leaves::Beside); }},
    {"ServerFolderMovedDeeperWhileTheFolderBelowItIsDeleted",
     [](World &w) { return folderBelowLeavesWhileTheOneAboveGoesDeeper(w, Leaves::Deleted); }},
    {"ServerFolderMovedDeeperWhileTheFolderBelowItIsMovedOutBesideItAndAFileInItEditedHere",
     [](World &w) { return folderBelowLeavesWhileTheOneAboveGoesDeeper(w, Leaves::BesideEditedHere); }},
    {"ServerFileMovedIntoAFolderNameTooLong",
     [](World &w) {
         w.files = {{"p/dir/f.txt", "moved"}};
         return std::vector<Step>{
             {"a synced file", [](World &w) { w.scenario.serverWrite("p/f.txt", "moved"); }, {}, {}},
             {"moved by the server into a folder of 300 bytes",
              [](World &w) {
                  w.scenario.serverMkdir("p/" + longFolder);
                  w.scenario.serverMove("p/f.txt", "p/" + longFolder);
              },
              {tooLong(longFolder)},
              {tooLong(longFolder)},
              goneHere("p/f.txt")},
             {"the folder renamed short by the server", [](World &w) { w.scenario.serverRename("p/" + longFolder, "dir"); },
              {}, {}},
         };
     }},
    {"ServerFolderMovedIntoAFolderNameTooLongWhileEditedHere",
     [](World &w) {
         w.files = {{"p/dir/sub/a.txt", "edited here"}, {"p/dir/sub/new.txt", "made here"}, {"p/dir/sub/c.txt", "c"}};
         return std::vector<Step>{
             {"a synced folder holding files",
              [](World &w) {
                  w.scenario.serverMkdir("p/sub");
                  w.scenario.serverWrite("p/sub/a.txt", "a");
                  w.scenario.serverWrite("p/sub/c.txt", "c");
              },
              {},
              {}},
             {"a file edited and one made in it here, the folder moved by the server into a folder of 300 bytes",
              [](World &w) {
                  w.a->write("p/sub/a.txt", "edited here");
                  w.a->write("p/sub/new.txt", "made here");
                  w.scenario.serverMkdir("p/" + longFolder);
                  w.scenario.serverMove("p/sub", "p/" + longFolder);
              },
              {tooLong(longFolder)},
              {tooLong(longFolder)},
              [](World &w) {
                  goneHere("p/sub")(w);
                  EXPECT_EQ(w.scenario.serverRead("p/" + longFolder + "/sub/a.txt"), "edited here");
                  EXPECT_EQ(w.scenario.serverRead("p/" + longFolder + "/sub/new.txt"), "made here");
              }},
             {"the folder renamed short by the server", [](World &w) { w.scenario.serverRename("p/" + longFolder, "dir"); },
              {}, {}},
         };
     }},
    // Among folders of long names, but of any names: the server's renames above and below a
    // folder moved here land below it where it moved, and the files the server adds there too.
    {"FolderMovedHereWhileTheServerRenamesFoldersAboveAndBelowIt",
     [](World &w) {
         const std::string chain = "p/" + longFolder.substr(0, 250) + "/d2/d3/d4/d5/d6/d7";
         w.files = {{"p/d2/d3/D4/d5/work/d7/f.txt", "deep"}, {"p/d2/d3/D4/new.txt", "new below"}};
         return std::vector<Step>{
             {"a chain of folders",
              [=](World &w) {
                  for (std::size_t slash = chain.find('/', 2); slash != std::string::npos; slash = chain.find('/', slash + 1))
                      w.scenario.serverMkdir(chain.substr(0, slash));
                  w.scenario.serverMkdir(chain);
                  w.scenario.serverWrite(chain + "/f.txt", "deep");
              },
              {},
              {}},
             {"moved up and one below renamed here, the top and one between renamed by the server, a file added",
              [=](World &w) {
                  const std::string top = "p/" + longFolder.substr(0, 250);
                  w.a->rename(top + "/d2/d3/d4/d5/d6", top + "/d2/d3/d4/d5/work");
                  w.a->rename(top + "/d2", "p/d2");
                  w.scenario.serverRename(top, "D1");
                  w.scenario.serverRename("p/D1/d2/d3/d4", "D4");
                  w.scenario.serverWrite("p/D1/d2/d3/D4/new.txt", "new below");
              },
              {},
              {}},
         };
     }},
};

class LongNamesAndDeepPaths : public ::testing::TestWithParam<Row>
{
protected:
    void TearDown() override
    {
        // Trees deeper than a path can be are not removed by path.
        for (SyncScenario::Device *device : {world.a, world.b}) {
            if (!device)
                continue;
            const int root = ::open(device->root().c_str(), O_DIRECTORY | O_RDONLY);
            if (root >= 0) {
                removeContent(root);
                ::close(root);
            }
        }
    }

    // Refreshes each device in turn, twice; no device fails twice in a row, no spool file stays.
    void refreshBoth(const Step &step)
    {
        for (int round = 0; round < 2; ++round) {
            for (auto [device, frames, expected] :
                 {std::tuple{world.a, world.framesA.get(), &step.toldByA},
                  std::tuple{world.b, world.framesB.get(), &step.toldByB}}) {
                SCOPED_TRACE(device->name() + " round " + std::to_string(round));
                const std::size_t logStart = device->log().size();
                const int status = frames->refresh(world.scenario, *device);
                bool &failedBefore = device == world.a ? failedA : failedB;
                const bool failed = !isSuccess(status);
                EXPECT_FALSE(failed && failedBefore) << "two failed refreshes in a row, status " << status << "\n"
                                                     << device->log().substr(logStart);
                failedBefore = failed;
                EXPECT_EQ(told(*frames), *expected) << device->log().substr(logStart);
                EXPECT_EQ(spoolFiles(*device), 0) << device->log().substr(logStart);
            }
        }
    }

    World world;
    bool failedA = false;
    bool failedB = false;
};

TEST_P(LongNamesAndDeepPaths, LeftOutToldAndSyncedOnceTheCauseGoes)
{
    const Row &row = GetParam();
    world.a = world.scenario.addDevice("A");
    world.b = world.scenario.addDevice("B");
    ASSERT_TRUE(world.a && world.b);
    world.framesA = std::make_unique<EngineFrames>(*world.a);
    world.framesB = std::make_unique<EngineFrames>(*world.b);
    ASSERT_TRUE(world.framesA->listening() && world.framesB->listening());
    world.scenario.serverMkdir("p");
    ASSERT_TRUE(world.scenario.settle());

    const std::vector<Step> steps = row.steps(world);
    for (std::size_t index = 0; index < steps.size(); ++index) {
        const Step &step = steps[index];
        SCOPED_TRACE("step " + std::to_string(index) + ": " + step.what);
        // A normal file made on each side beside the item at each step.
        const std::string fromServer = "p/server-" + std::to_string(index) + ".txt";
        const std::string fromA = "p/local-" + std::to_string(index) + ".txt";
        world.scenario.serverWrite(fromServer, "from the server " + std::to_string(index));
        world.a->write(fromA, "from A " + std::to_string(index));
        ASSERT_NO_FATAL_FAILURE(step.act(world));
        refreshBoth(step);
        if (step.after)
            step.after(world);
        for (SyncScenario::Device *device : {world.a, world.b}) {
            EXPECT_EQ(device->read(fromServer), "from the server " + std::to_string(index)) << device->name();
            EXPECT_EQ(device->read(fromA), "from A " + std::to_string(index)) << device->name();
        }
    }

    // The cause gone, everything is everywhere, once.
    EXPECT_TRUE(world.scenario.settle());
    EXPECT_TRUE(world.scenario.converged());
    const std::vector<std::string> paths = world.scenario.serverPaths();
    EXPECT_EQ(std::set<std::string>(paths.begin(), paths.end()).size(), paths.size())
        << SyncScenario::describe(world.scenario.serverTree());
    ASSERT_FALSE(world.files.empty());
    // Nor anything a user deleted: the server holds the files expected and those made beside them.
    for (const auto &[path, entry] : world.scenario.serverTree()) {
        const bool beside = path.rfind("/p/server-", 0) == 0 || path.rfind("/p/local-", 0) == 0;
        EXPECT_TRUE(entry.folder || beside || world.files.count(path.substr(1))) << path;
    }
    for (const auto &[path, content] : world.files) {
        EXPECT_EQ(world.scenario.serverRead(path), content) << path;
        EXPECT_EQ(world.a->read(path), content) << path;
        EXPECT_EQ(world.b->read(path), content) << path;
    }
}

INSTANTIATE_TEST_SUITE_P(LongNamesAndDeepPaths, LongNamesAndDeepPaths, ::testing::ValuesIn(rows),
                         [](const ::testing::TestParamInfo<Row> &info) { return info.param.name; });

} // namespace
