#include "support/EngineFrames.h"
#include "support/SyncScenario.h"
#include "support/TestFiles.h"
#include "support/WaitFor.h"

#include <gtest/gtest.h>

#include <QFile>

#include <cstdio>
#include <functional>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Items this device cannot synchronise as they are (conflict names longer than the file system
// takes, files that cannot be read, folders whose name is not text, files written while they
// go up) never stop the account: no refresh fails twice in a row, the item is told with its
// true reason, the files beside it keep syncing, and once the cause goes both devices hold what
// the server holds, with no version lost.

namespace {

// A name of 255 bytes, the most the file system takes, and one of 244 bytes in a script written
// with 3 bytes a character: with a conflict stamp, neither fits as it is.
const std::string name255 = std::string(251, 'L') + ".txt";
std::string name244()
{
    std::string name;
    for (int i = 0; i < 80; ++i)
        name += "\xe6\x97\xa5";
    return name + ".txt";
}

const qint64 MiB = 1024 * 1024;

std::string bytes(qint64 size, char seed)
{
    std::string text(size_t(size), seed);
    for (size_t i = 0; i < text.size(); i += 4096)
        text[i] = char('a' + (i / 4096) % 26);
    return text;
}

// Written byte for byte: a name that is not text must reach the disk as it is.
void writeRaw(const std::string &path, const std::string &content)
{
    FILE *file = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(file) << path;
    ASSERT_EQ(std::fwrite(content.data(), 1, content.size(), file), content.size());
    ASSERT_EQ(std::fclose(file), 0);
}

void append(const std::string &path, const std::string &more)
{
    QFile file(QString::fromStdString(path));
    ASSERT_TRUE(file.open(QIODevice::Append));
    ASSERT_EQ(file.write(more.data(), qint64(more.size())), qint64(more.size()));
}

struct Hostile
{
    SyncScenario scenario;
    SyncScenario::Device *a = nullptr;
    SyncScenario::Device *b = nullptr;
    std::optional<EngineFrames> frames;
    // A's runs, in order: true for a success.
    std::vector<bool> runs;
    std::vector<std::string> told;
    // Contents that must be on the server, and on both devices, at the end.
    std::vector<std::string> kept;
    // A's engine cannot read what its mode forbids, as a user's cannot: the tests may run as
    // root, whom the mode does not stop.
    QStringList unprivileged;

    ::testing::AssertionResult start()
    {
        a = scenario.addDevice("A");
        b = scenario.addDevice("B");
        if (!a || !b)
            return ::testing::AssertionFailure() << "no devices";
        frames.emplace(*a);
        if (!frames->listening())
            return ::testing::AssertionFailure() << "nothing listens for A's progress";
        if (::geteuid() == 0)
            unprivileged = QStringList{"setpriv", "--bounding-set=-dac_override,-dac_read_search", "--"};
        return ::testing::AssertionSuccess();
    }

    int refreshA(const std::function<void()> &meanwhile = {})
    {
        const int status = frames->refresh(scenario, *a, unprivileged, meanwhile);
        runs.push_back(isSuccess(status));
        told = frames->excluded();
        return status;
    }

    // No two runs of A in a row failed.
    ::testing::AssertionResult neverFailedTwice() const
    {
        for (size_t i = 1; i < runs.size(); ++i) {
            if (!runs[i - 1] && !runs[i])
                return ::testing::AssertionFailure() << "runs " << i - 1 << " and " << i << " of A failed\n"
                                                     << a->log();
        }
        return ::testing::AssertionSuccess();
    }

    // A's last run told an item of this reason whose name holds the text.
    bool toldAs(const std::string &reason, const std::string &name) const
    {
        for (const std::string &line : told) {
            if (line.rfind(reason + " ", 0) == 0 && line.find(name) != std::string::npos)
                return true;
        }
        return false;
    }

    // Holds A's next request of the kind at the server until the test lets it go.
    void hold(const std::string &path, const std::string &action)
    {
        scenario.server().faults().stallNext({{path, action}, 1, 120});
    }
    bool held() { return scenario.server().faults().stalledRequests() > 0; }
    void letGo()
    {
        scenario.server().faults().interrupt();
        waitFor([&] { return !held(); });
        scenario.server().faults().resume();
    }
};

struct Row
{
    const char *name;
    // Made on A, and on the server as another device, once both devices are in sync.
    std::function<void(Hostile &)> make;
    // The reason A tells the item by, and a part of its name; none when nothing is left out.
    const char *reason;
    const char *toldName;
    // Takes the cause away; nothing to do for some.
    std::function<void(Hostile &)> remedy;
    // Runs A's refreshes while the cause stands; by default two plain ones.
    std::function<void(Hostile &)> whileItStands;
    // Conflict copies at the end: a version of each side of a conflict, none where there is none.
    int copies = 0;
};

// Paths that carry a conflict stamp ("-Thu-10-12-2026-03-26-16").
int conflictCopies(const SyncScenario::Tree &tree)
{
    static const std::regex stamp("-[A-Z][a-z]{2}-[0-9]{2}-[0-9]{2}-[0-9]{4}-[0-9]{2}-[0-9]{2}-[0-9]{2}");
    int copies = 0;
    for (const auto &[path, entry] : tree)
        copies += std::regex_search(path, stamp) ? 1 : 0;
    return copies;
}

void PrintTo(const Row &row, std::ostream *out)
{
    *out << row.name;
}

class HostileItems : public ::testing::TestWithParam<Row>
{};

TEST_P(HostileItems, NeverStopTheAccountAndSyncOnceTheCauseGoes)
{
    const Row &row = GetParam();
    Hostile h;
    ASSERT_TRUE(h.start());
    h.a->write("plain.txt", "a normal file");
    h.kept.push_back("a normal file");
    ASSERT_TRUE(h.scenario.settle()) << h.a->log();

    row.make(h);
    // A normal file beside it on each side.
    h.a->write("beside-a.txt", "new beside it on A");
    h.b->write("beside-b.txt", "new beside it on B");
    h.kept.push_back("new beside it on A");
    h.kept.push_back("new beside it on B");

    if (row.whileItStands) {
        row.whileItStands(h);
    } else {
        h.refreshA();
        h.refreshA();
    }
    EXPECT_TRUE(h.neverFailedTwice());
    if (*row.reason)
        EXPECT_TRUE(h.toldAs(row.reason, row.toldName)) << ::testing::PrintToString(h.told);
    EXPECT_TRUE(isSuccess(h.runs.back())) << h.a->log();
    EXPECT_EQ(h.scenario.serverRead("beside-a.txt"), "new beside it on A");
    EXPECT_TRUE(isSuccess(h.scenario.refresh(*h.b))) << h.b->log();
    EXPECT_EQ(h.b->read("beside-a.txt"), "new beside it on A");

    if (row.remedy)
        row.remedy(h);
    for (int round = 0; round < 3; ++round) {
        h.refreshA();
        h.scenario.refresh(*h.b);
    }
    EXPECT_TRUE(h.neverFailedTwice());
    EXPECT_TRUE(isSuccess(h.runs.back())) << h.a->log();
    // Once the cause went, nothing is told any more.
    EXPECT_TRUE(h.told.empty()) << ::testing::PrintToString(h.told);
    EXPECT_TRUE(h.scenario.converged());
    EXPECT_EQ(conflictCopies(h.scenario.serverTree()), row.copies) << SyncScenario::describe(h.scenario.serverTree());
    std::set<std::string> onServer;
    for (const auto &[path, entry] : h.scenario.serverTree())
        onServer.insert(entry.md5);
    for (const std::string &content : h.kept)
        EXPECT_TRUE(onServer.count(SyncScenario::md5(content)))
            << "lost: " << content.substr(0, 40) << "\n" << SyncScenario::describe(h.scenario.serverTree());
}

// Both sides edit a file: the local version goes aside under a conflict name that fits.
void editedOnBothSides(Hostile &h, const std::string &name)
{
    h.a->write(name, "first version");
    ASSERT_TRUE(h.scenario.settle());
    h.a->write(name, "edited on A");
    h.scenario.serverWrite(name, "edited on the server");
    h.kept.push_back("edited on A");
    h.kept.push_back("edited on the server");
}

// A name that another device's file system takes and this one does not: 96 characters of a
// script written with 3 bytes each.
std::string nameTooLongHere()
{
    std::string name;
    for (int i = 0; i < 96; ++i)
        name += "\xe6\x97\xa5";
    return name + ".txt";
}

// Another device edits a synchronised file and gives it a name too long for this file system,
// while this side edits or deletes it: the server's version is never overwritten or deleted
// for it; it waits, told as too long, and the change made here goes up beside it.
void changedWhileAnotherDeviceNamesItTooLong(Hostile &h, const std::function<void(Hostile &)> &here)
{
    h.a->write("doc.txt", "first version");
    ASSERT_TRUE(h.scenario.settle());
    auto &state = h.scenario.server().state();
    const qint64 id = state.findItem(h.scenario.user(), "/doc.txt");
    ASSERT_TRUE(state.modifyFile(h.scenario.user(), id, "edited on the server").ok());
    ASSERT_TRUE(state.renameItem(h.scenario.user(), id, nameTooLongHere()).ok());
    h.kept.push_back("edited on the server");
    here(h);
}

void nameItShort(Hostile &h)
{
    auto &state = h.scenario.server().state();
    const qint64 id = state.findItem(h.scenario.user(), "/" + nameTooLongHere());
    ASSERT_TRUE(state.renameItem(h.scenario.user(), id, "short.txt").ok());
}

void editHere(Hostile &h)
{
    h.a->write("doc.txt", "edited on A");
    h.kept.push_back("edited on A");
}

// A's 1 MiB file goes up while a program appends another MiB to it, once the files beside it
// went: the upload held is its own.
void uploadWhileAppended(Hostile &h)
{
    h.refreshA();
    h.a->write("a-grow.bin", bytes(MiB, 'g'));
    h.hold("/sapi/upload/*", "save");
    h.refreshA([&] {
        ASSERT_TRUE(waitFor([&] { return h.held(); }, 60000));
        append(h.a->path("a-grow.bin"), bytes(MiB, 'h'));
        h.letGo();
    });
}

// A's file goes up while a program appends to it, and B's user makes an empty file of its name
// just as B fetches it: the empty file may be a save under way, so the server's file waits for a
// later refresh rather than take a name of its own on every device. `then` is what B's user does
// with the empty file afterwards.
void appendedWhileAnotherDeviceEmptiesAFileOfItsName(Hostile &h, const std::function<void(Hostile &)> &then)
{
    uploadWhileAppended(h);
    EngineFrames onB(*h.b);
    h.hold("/sapi/download/*", "get");
    const int status = onB.refresh(h.scenario, *h.b, {}, [&] {
        ASSERT_TRUE(waitFor([&] { return h.held(); }, 60000));
        h.b->write("a-grow.bin", "");
        h.letGo();
    });
    EXPECT_TRUE(isSuccess(status)) << h.b->log();
    then(h);
    h.refreshA();
    EXPECT_EQ(h.scenario.serverRead("a-grow.bin"), bytes(MiB, 'g') + bytes(MiB, 'h'));
}

// The empty file left alone: dated back, as by the time that passes.
void leftEmpty(Hostile &h)
{
    const std::string path = h.b->path("a-grow.bin");
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    const timespec times[2] = {{0, UTIME_OMIT}, {info.st_mtim.tv_sec - 60, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

const Row rows[] = {
    {"EditedOnBothSidesName255", [](Hostile &h) { editedOnBothSides(h, name255); }, "", "", {}, {}, 1},
    {"EditedOnBothSidesName244InAThreeByteScript", [](Hostile &h) { editedOnBothSides(h, name244()); }, "", "", {},
     {}, 1},
    {"EditedHereWhileAnotherDeviceEditsAndNamesItTooLong",
     [](Hostile &h) { changedWhileAnotherDeviceNamesItTooLong(h, editHere); }, "NameTooLong", "\xe6\x97\xa5",
     nameItShort},
    {"DeletedHereWhileAnotherDeviceEditsAndNamesItTooLong",
     [](Hostile &h) { changedWhileAnotherDeviceNamesItTooLong(h, [](Hostile &h) { h.a->remove("doc.txt"); }); },
     "NameTooLong", "\xe6\x97\xa5", nameItShort},
    {"TwoServerFilesOfOneName255",
     [](Hostile &h) {
         for (const char *content : {"first of two", "second of two"}) {
             const auto made = h.scenario.server().state().createFile(
                 h.scenario.user(), h.scenario.server().state().rootFolderId(h.scenario.user()), name255, content);
             ASSERT_TRUE(made.ok()) << made.error;
             h.kept.push_back(content);
         }
     },
     "", "", {}, {}, 1},
    {"NewFileThatCannotBeRead",
     [](Hostile &h) {
         h.a->write("secret.bin", "cannot be read yet");
         ASSERT_EQ(::chmod(h.a->path("secret.bin").c_str(), 0), 0);
         h.kept.push_back("cannot be read yet");
     },
     "Unreadable", "secret.bin",
     [](Hostile &h) { ASSERT_EQ(::chmod(h.a->path("secret.bin").c_str(), 0644), 0); }, {}},
    {"FileEditedThenMadeUnreadableWhileTheServerEditsIt",
     [](Hostile &h) {
         h.a->write("doc.txt", "first version");
         ASSERT_TRUE(h.scenario.settle());
         h.a->write("doc.txt", "edited on A, then closed to all");
         ASSERT_EQ(::chmod(h.a->path("doc.txt").c_str(), 0), 0);
         h.scenario.serverWrite("doc.txt", "edited on the server");
         h.kept.push_back("edited on A, then closed to all");
         h.kept.push_back("edited on the server");
     },
     "Unreadable", "doc.txt", [](Hostile &h) { ASSERT_EQ(::chmod(h.a->path("doc.txt").c_str(), 0644), 0); }, {}, 1},
    {"FolderWhoseNameIsNotText",
     [](Hostile &h) {
         ASSERT_EQ(::mkdir(h.a->path("bad\xff").c_str(), 0755), 0);
         writeRaw(h.a->path("bad\xff/in.txt"), "inside a folder whose name is not text");
         h.kept.push_back("inside a folder whose name is not text");
     },
     // The folder stands for what it holds.
     "InvalidChar", "bad", [](Hostile &h) { h.a->rename("bad\xff", "good"); }, {}, 0},
    {"FileAppendedWhileItUploads",
     [](Hostile &h) { h.kept.push_back(bytes(MiB, 'g') + bytes(MiB, 'h')); }, "", "", {},
     [](Hostile &h) {
         // The files beside it go first: the upload held is its own.
         uploadWhileAppended(h);
         h.refreshA();
         EXPECT_EQ(h.scenario.serverRead("a-grow.bin"), bytes(MiB, 'g') + bytes(MiB, 'h'));
     }},
    {"FileStillBeingWrittenAcrossRefreshes",
     [](Hostile &h) { h.kept.push_back(bytes(MiB, 'g') + bytes(MiB, 'h') + bytes(MiB, 'i') + bytes(MiB, 'j')); },
     "StillBeingWritten", "a-grow.bin", {},
     [](Hostile &h) {
         h.refreshA();
         h.a->write("a-grow.bin", bytes(MiB, 'g'));
         // A program appends while each upload is on its way, then while the next refresh waits
         // for the server's changes, before it uploads.
         for (char more : {'h', 'i'}) {
             h.hold("/sapi/upload/*", "save");
             h.refreshA([&] {
                 ASSERT_TRUE(waitFor([&] { return h.held(); }, 60000));
                 append(h.a->path("a-grow.bin"), bytes(MiB, more));
                 h.letGo();
             });
         }
         // Written to since the scan, it is left for a later refresh.
         const std::string before = h.scenario.serverRead("a-grow.bin");
         h.hold("/sapi/profile/changes", "get");
         h.refreshA([&] {
             ASSERT_TRUE(waitFor([&] { return h.held(); }, 60000));
             append(h.a->path("a-grow.bin"), bytes(MiB, 'j'));
             h.letGo();
         });
         EXPECT_EQ(h.scenario.serverRead("a-grow.bin"), before);
     }},
    {"FileAppendedWhileItUploadsWhereAnotherDeviceJustMadeAnEmptyFileOfItsName",
     [](Hostile &h) { h.kept.push_back(bytes(MiB, 'g') + bytes(MiB, 'h')); }, "", "", {},
     [](Hostile &h) { appendedWhileAnotherDeviceEmptiesAFileOfItsName(h, leftEmpty); }},
    // Written to, the file is B's own: it meets A's as a file of one name made on two devices.
    {"FileAppendedWhileItUploadsWhereAnotherDeviceMakesAFileOfItsName",
     [](Hostile &h) {
         h.kept.push_back(bytes(MiB, 'g') + bytes(MiB, 'h'));
         h.kept.push_back("made on B");
     },
     "", "", {},
     [](Hostile &h) {
         appendedWhileAnotherDeviceEmptiesAFileOfItsName(h, [](Hostile &h) { h.b->write("a-grow.bin", "made on B"); });
     },
     1},
};

INSTANTIATE_TEST_SUITE_P(Engine, HostileItems, ::testing::ValuesIn(rows),
                         [](const ::testing::TestParamInfo<Row> &info) { return std::string(info.param.name); });

} // namespace
