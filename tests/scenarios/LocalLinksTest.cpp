#include "common/orvium/store/StoreTestSupport.h"
#include "support/EngineFrames.h"
#include "support/SyncScenario.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The names in a folder outside every root, sorted, hidden ones included.
std::vector<std::string> namesIn(const std::string &folder)
{
    std::vector<std::string> names;
    for (const QString &name : QDir(QString::fromStdString(folder)).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name))
        names.push_back(name.toStdString());
    return names;
}

bool logHas(const SyncScenario::Device &device, const std::string &text)
{
    return device.log().find(text) != std::string::npos;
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

// A device's tree without the link at `link` (listed as a folder) and what lies below it.
SyncScenario::Tree withoutLink(SyncScenario::Tree tree, const std::string &link)
{
    for (auto it = tree.begin(); it != tree.end();)
        it = it->first == link || it->first.rfind(link + "/", 0) == 0 ? tree.erase(it) : std::next(it);
    return tree;
}

// A synced folder "sub" holding a.txt, replaced on the device by a link to a folder outside the
// root that holds a file of its own.
struct FolderReplacedByLink
{
    SyncScenario scenario;
    SyncScenario::Device *device = nullptr;
    QTemporaryDir elsewhere;
    std::string target;

    void SetUp(const std::vector<std::string> &moreFolders = {})
    {
        device = scenario.addDevice("A");
        ASSERT_TRUE(device);
        ASSERT_TRUE(elsewhere.isValid());
        device->write("sub/a.txt", "synced");
        for (const std::string &folder : moreFolders)
            device->mkdir(folder);
        ASSERT_TRUE(isSuccess(scenario.refresh(*device)));
        target = elsewhere.path().toStdString() + "/dir";
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(target)));
        TestFiles::write(target + "/own.txt", "the link's own");
        device->remove("sub");
        ASSERT_EQ(::symlink(target.c_str(), device->path("sub").c_str()), 0);
    }
    // The link and what it leads to are as the user left them.
    void expectLinkUntouched() const
    {
        EXPECT_EQ(linkTarget(device->path("sub")), target);
        EXPECT_EQ(namesIn(target), std::vector<std::string>{"own.txt"});
        // Not even tried: the guards of the actions refuse it, but a refusal fails the item.
        EXPECT_FALSE(logHas(*device, "leads through a symbolic link"));
    }
};

} // namespace

// A link to a folder is left out on both sides: nothing is written through it (not even the
// folder's id file), the server gets no folder for it, and a server folder of the same name
// puts nothing into the folder it leads to.
TEST(LocalLinksTest, FolderLinkIsLeftOutAndNothingIsWrittenThroughIt)
{
    SyncScenario scenario;
    SyncScenario::Device *a = scenario.addDevice("A");
    ASSERT_TRUE(a);
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    const std::string target = elsewhere.path().toStdString() + "/dir";
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(target)));
    TestFiles::write(target + "/g.txt", "kept where it is");
    a->write("plain.txt", "plain");
    ASSERT_EQ(::symlink(target.c_str(), a->path("linkdir").c_str()), 0);

    EXPECT_TRUE(isSuccess(scenario.refresh(*a)));
    EXPECT_TRUE(logHas(*a, "Link left out, nothing goes through it"));
    EXPECT_EQ(namesIn(target), std::vector<std::string>{"g.txt"});
    const SyncScenario::Tree server = scenario.serverTree();
    EXPECT_EQ(server.count("/linkdir"), 0u) << SyncScenario::describe(server);
    EXPECT_EQ(server.count("/plain.txt"), 1u) << SyncScenario::describe(server);

    // The same name on the server, from another device: nothing of it goes into the link's
    // target, and the server keeps its content.
    scenario.serverMkdir("linkdir");
    scenario.serverWrite("linkdir/x.txt", "from the server");
    EXPECT_TRUE(isSuccess(scenario.refresh(*a))) << a->log();
    EXPECT_TRUE(isSuccess(scenario.refresh(*a))) << a->log();
    EXPECT_EQ(namesIn(target), std::vector<std::string>{"g.txt"});
    size_t copies = 0;
    const SyncScenario::Tree after = scenario.serverTree();
    for (const auto &entry : after)
        copies += entry.first.size() > 6 && entry.first.compare(entry.first.size() - 6, 6, "/x.txt") == 0
                  && entry.second.md5 == SyncScenario::md5("from the server");
    EXPECT_EQ(copies, 1u) << SyncScenario::describe(after);
    EXPECT_EQ(after.count("/linkdir/g.txt"), 0u);
}

// A link to a file is left out wherever it leads, into the root folder or out of it, and told:
// its target's content never reaches the server through it, also when it took the place of a file
// the server has, which keeps its content.
TEST(LocalLinksTest, FileLinkIsLeftOutWhereverItsTargetLies)
{
    HeardDevice heard;
    ASSERT_TRUE(heard.start());
    SyncScenario &scenario = heard.scenario;
    SyncScenario::Device *a = heard.device;
    const std::string secret = heard.elsewhere.path().toStdString() + "/id_key";
    TestFiles::write(secret, "private key");
    a->write("a.txt", "inside");
    a->write("kept.txt", "kept");
    ASSERT_TRUE(isSuccess(heard.frames->refresh(scenario, *a)));

    ASSERT_EQ(::symlink(a->path("a.txt").c_str(), a->path("in-link.txt").c_str()), 0);
    ASSERT_EQ(::symlink(secret.c_str(), a->path("out-link.txt").c_str()), 0);
    a->remove("kept.txt");
    ASSERT_EQ(::symlink(secret.c_str(), a->path("kept.txt").c_str()), 0);
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE("refresh " + std::to_string(run));
        EXPECT_TRUE(isSuccess(heard.frames->refresh(scenario, *a)));
        const std::vector<std::string> told = heard.frames->excluded();
        for (const char *name : {"in-link.txt", "out-link.txt", "kept.txt"}) {
            EXPECT_EQ(std::count_if(told.begin(), told.end(),
                                    [&](const std::string &line) {
                                        return line.find(std::string(" ") + name + " ") != std::string::npos;
                                    }),
                      1)
                << name << " " << ::testing::PrintToString(told);
        }
    }

    const SyncScenario::Tree server = scenario.serverTree();
    EXPECT_EQ(server.count("/in-link.txt"), 0u) << SyncScenario::describe(server);
    EXPECT_EQ(server.count("/out-link.txt"), 0u) << SyncScenario::describe(server);
    EXPECT_EQ(scenario.serverRead("kept.txt"), "kept");
    EXPECT_EQ(scenario.serverRead("a.txt"), "inside");
    for (const auto &entry : server)
        EXPECT_NE(entry.second.md5, SyncScenario::md5("private key")) << entry.first;
    EXPECT_TRUE(logHas(*a, "Link left out, nothing goes through it"));
    EXPECT_EQ(a->read("out-link.txt"), "private key");
    EXPECT_EQ(a->read("in-link.txt"), "inside");
}

// The server renames, or moves, a synced folder that a link has replaced here: nothing is written
// through the link (not even the folder's id file) and the link keeps its name and target. The
// server's folder is not here, so it comes down where the server put it, and the link is reported.
TEST(LocalLinksTest, ServerMoveOfAFolderALinkReplacedLeavesTheLinkAsItIs)
{
    struct Case
    {
        const char *name;
        bool move;
        const char *expected;
    };
    for (const Case &row : {Case{"renamed", false, "/sub2/a.txt"}, Case{"moved", true, "/other/sub/a.txt"}}) {
        SCOPED_TRACE(row.name);
        FolderReplacedByLink at;
        at.SetUp({"other"});
        if (HasFatalFailure())
            return;
        if (row.move)
            at.scenario.serverMove("sub", "other");
        else
            at.scenario.serverRename("sub", "sub2");

        EXPECT_TRUE(isSuccess(at.scenario.refresh(*at.device))) << at.device->log();
        at.expectLinkUntouched();
        const SyncScenario::Tree server = at.scenario.serverTree();
        EXPECT_EQ(server.count(row.expected), 1u) << SyncScenario::describe(server);
        EXPECT_EQ(SyncScenario::describe(withoutLink(at.device->tree(), "/sub")), SyncScenario::describe(server));
        EXPECT_EQ(at.device->read(std::string(row.expected).substr(1)), "synced");
        EXPECT_TRUE(logHas(*at.device, "Link left out, nothing goes through it"));
    }
}

// The server adds a file to a synced folder that a link has replaced here: the file is left out
// and reported, the refresh succeeds and the next one does not try again. Nothing of the server's
// folder is lost, here or there: once the link goes, the folder comes down with both files.
TEST(LocalLinksTest, ServerFileInAFolderALinkReplacedWaitsUntilTheLinkGoes)
{
    FolderReplacedByLink at;
    at.SetUp();
    if (HasFatalFailure())
        return;
    at.scenario.serverWrite("sub/new.txt", "added on the server");

    EXPECT_TRUE(isSuccess(at.scenario.refresh(*at.device))) << at.device->log();
    at.expectLinkUntouched();
    EXPECT_TRUE(logHas(*at.device, "Link left out, nothing goes through it"));
    const std::size_t before = at.device->log().size();
    EXPECT_TRUE(isSuccess(at.scenario.refresh(*at.device)));
    EXPECT_NE(at.device->log().find("No items to sync", before), std::string::npos) << at.device->log().substr(before);
    at.expectLinkUntouched();
    const SyncScenario::Tree server = at.scenario.serverTree();
    EXPECT_EQ(server.count("/sub/a.txt"), 1u) << SyncScenario::describe(server);
    EXPECT_EQ(server.count("/sub/new.txt"), 1u) << SyncScenario::describe(server);

    ASSERT_EQ(::unlink(at.device->path("sub").c_str()), 0);
    EXPECT_TRUE(isSuccess(at.scenario.refresh(*at.device))) << at.device->log();
    EXPECT_TRUE(at.scenario.converged());
    EXPECT_EQ(at.device->read("sub/a.txt"), "synced");
    EXPECT_EQ(at.device->read("sub/new.txt"), "added on the server");
    EXPECT_EQ(namesIn(at.target), std::vector<std::string>{"own.txt"});
}

// The server deletes a synced folder that a link has replaced here: the link stays, and once it
// goes nothing of the folder comes back.
TEST(LocalLinksTest, ServerDeletionOfAFolderALinkReplacedLeavesTheLink)
{
    FolderReplacedByLink at;
    at.SetUp();
    if (HasFatalFailure())
        return;
    at.scenario.serverTrash("sub");

    EXPECT_TRUE(isSuccess(at.scenario.refresh(*at.device))) << at.device->log();
    at.expectLinkUntouched();
    ASSERT_EQ(::unlink(at.device->path("sub").c_str()), 0);
    EXPECT_TRUE(isSuccess(at.scenario.refresh(*at.device))) << at.device->log();
    EXPECT_TRUE(at.scenario.converged());
    EXPECT_FALSE(at.device->exists("sub"));
}

// A folder deleted here above a link that replaced a synced folder: what the server holds behind
// the link was never here to delete, so the folders above it stay on both sides, with or without
// new server content beside the link, and the server's file comes down once the link is gone.
TEST(LocalLinksTest, FolderDeletedHereAboveALinkKeepsWhatTheLinkHeld)
{
    for (const bool serverAdds : {false, true}) {
        SCOPED_TRACE(serverAdds ? "the server adds a file beside the link" : "nothing new on the server");
        SyncScenario scenario;
        SyncScenario::Device *a = scenario.addDevice("A");
        ASSERT_TRUE(a);
        QTemporaryDir elsewhere;
        ASSERT_TRUE(elsewhere.isValid());
        TestFiles::write(elsewhere.path().toStdString() + "/x.bin", "the link's target");
        a->write("top/mid/sub/a.txt", "synced");
        a->mkdir("top/mid/sub/deep");
        ASSERT_TRUE(isSuccess(scenario.refresh(*a))) << a->log();
        a->remove("top/mid/sub");
        const std::string target = elsewhere.path().toStdString() + "/x.bin";
        ASSERT_EQ(::symlink(target.c_str(), a->path("top/mid/sub").c_str()), 0);
        ASSERT_TRUE(isSuccess(scenario.refresh(*a))) << a->log();

        a->remove("top");
        if (serverAdds)
            scenario.serverWrite("top/new.txt", "added on the server");
        EXPECT_TRUE(isSuccess(scenario.refresh(*a))) << a->log();
        EXPECT_TRUE(scenario.converged()) << "server:\n"
                                          << SyncScenario::describe(scenario.serverTree()) << "here:\n"
                                          << SyncScenario::describe(a->tree());
        EXPECT_EQ(scenario.serverRead("top/mid/sub/a.txt"), "synced");
        EXPECT_EQ(a->read("top/mid/sub/a.txt"), "synced");
        EXPECT_TRUE(a->exists("top/mid/sub/deep"));
        EXPECT_EQ(TestFiles::read(target), "the link's target");
    }
}

namespace {

// The told lines of a reason for an item of that name.
std::size_t toldCount(const std::vector<std::string> &told, const std::string &reason, const std::string &name)
{
    std::size_t count = 0;
    for (const std::string &line : told)
        count += line.rfind(reason + " " + name + " ", 0) == 0 ? 1 : 0;
    return count;
}

std::string cacheDatabase(const SyncScenario::Device &device, const std::string &table)
{
    QDirIterator it(QString::fromStdString(device.configFolder()), {QString::fromStdString(table + ".db")},
                    QDir::Files, QDirIterator::Subdirectories);
    return it.hasNext() ? it.next().toStdString() : std::string();
}

} // namespace

// A link whose target is missing (a drive that is not mounted) where a synced folder was, while
// the server adds and edits files in that folder: nothing goes through the link, the link is told
// as standing in the server folder's place, and the refresh succeeds for the rest. Once the
// target is there the link is one to a folder as any other; once the link goes, the folder comes
// down with the server's changes.
TEST(LocalLinksTest, DanglingLinkWhereAFolderWasLeavesTheServersChangesBelowItWaiting)
{
    HeardDevice heard;
    ASSERT_TRUE(heard.start());
    SyncScenario &scenario = heard.scenario;
    SyncScenario::Device *a = heard.device;
    EngineFrames &frames = *heard.frames;
    const std::string target = heard.elsewhere.path().toStdString() + "/drive";
    a->write("sub/a.txt", "synced");
    a->write("plain.txt", "plain");
    ASSERT_TRUE(isSuccess(frames.refresh(scenario, *a))) << a->log();
    a->remove("sub");
    ASSERT_EQ(::symlink(target.c_str(), a->path("sub").c_str()), 0);
    scenario.serverWrite("sub/new.txt", "added on the server");
    scenario.serverWrite("sub/a.txt", "edited on the server");
    scenario.serverWrite("other.txt", "elsewhere");

    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE("refresh " + std::to_string(run));
        EXPECT_TRUE(isSuccess(frames.refresh(scenario, *a))) << a->log();
        EXPECT_EQ(toldCount(frames.excluded(), "LinkInPlace", "sub"), 1u) << ::testing::PrintToString(frames.excluded());
        EXPECT_EQ(linkTarget(a->path("sub")), target);
        EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(target)));
        EXPECT_FALSE(logHas(*a, "leads through a symbolic link"));
        EXPECT_EQ(a->read("other.txt"), "elsewhere");
    }
    const SyncScenario::Tree server = scenario.serverTree();
    EXPECT_EQ(server.count("/sub/a.txt"), 1u) << SyncScenario::describe(server);
    EXPECT_EQ(server.count("/sub/new.txt"), 1u) << SyncScenario::describe(server);

    // The drive is back: a link to a folder, left as it is.
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(target)));
    EXPECT_TRUE(isSuccess(frames.refresh(scenario, *a))) << a->log();
    EXPECT_EQ(toldCount(frames.excluded(), "LinkInPlace", "sub"), 1u) << ::testing::PrintToString(frames.excluded());
    EXPECT_EQ(namesIn(target), std::vector<std::string>{});

    // The link goes: the server's folder comes down as the server has it.
    ASSERT_EQ(::unlink(a->path("sub").c_str()), 0);
    EXPECT_TRUE(isSuccess(frames.refresh(scenario, *a))) << a->log();
    EXPECT_TRUE(frames.excluded().empty()) << ::testing::PrintToString(frames.excluded());
    EXPECT_EQ(a->read("sub/a.txt"), "edited on the server");
    EXPECT_EQ(a->read("sub/new.txt"), "added on the server");
    EXPECT_TRUE(scenario.converged());
}

// A link here at the name of a new server item (a link to a file outside the root, a link whose
// target is missing) never renames, moves or deletes the server's item: it keeps its name on the
// server, is not placed here, and the link is told, by what it leads to. Once the link goes, the
// item comes down.
TEST(LocalLinksTest, LinkAtTheNameOfANewServerItemLeavesTheServersItemAlone)
{
    struct Case
    {
        const char *label;
        const char *name;
        bool dangling;
        bool folder;
        const char *reason;
    };
    for (const Case &row : {Case{"file link outside", "f.txt", false, false, "LinkOutsideRoot"},
                            Case{"dangling link, server file", "f.txt", true, false, "LinkInPlace"},
                            Case{"dangling link, server folder", "linkdir", true, true, "LinkInPlace"}}) {
        SCOPED_TRACE(row.label);
        HeardDevice heard;
        ASSERT_TRUE(heard.start());
        SyncScenario &scenario = heard.scenario;
        SyncScenario::Device *a = heard.device;
        EngineFrames &frames = *heard.frames;
        const std::string target = heard.elsewhere.path().toStdString() + (row.dangling ? "/missing" : "/secret.txt");
        if (!row.dangling)
            TestFiles::write(target, "outside the root");
        a->write("plain.txt", "plain");
        ASSERT_EQ(::symlink(target.c_str(), a->path(row.name).c_str()), 0);
        ASSERT_TRUE(isSuccess(frames.refresh(scenario, *a))) << a->log();

        qint64 id = 0;
        if (row.folder) {
            id = scenario.serverMkdir(row.name);
            scenario.serverWrite(std::string(row.name) + "/x.txt", "in the server's folder");
        } else {
            id = scenario.serverWrite(row.name, "the server's own");
        }
        ASSERT_NE(id, 0);
        for (int run = 0; run < 2; ++run) {
            SCOPED_TRACE("refresh " + std::to_string(run));
            EXPECT_TRUE(isSuccess(frames.refresh(scenario, *a))) << a->log();
            EXPECT_EQ(scenario.serverId(row.name), id);
            const std::vector<std::string> paths = scenario.serverPaths();
            EXPECT_EQ(paths.size(), row.folder ? 3u : 2u) << ::testing::PrintToString(paths);
            EXPECT_EQ(linkTarget(a->path(row.name)), target);
            EXPECT_EQ(toldCount(frames.excluded(), row.reason, row.name), 1u)
                << ::testing::PrintToString(frames.excluded());
            EXPECT_EQ(frames.excluded().size(), 1u) << ::testing::PrintToString(frames.excluded());
        }
        if (!row.dangling)
            EXPECT_EQ(scenario.serverRead(row.name), "the server's own");

        ASSERT_EQ(::unlink(a->path(row.name).c_str()), 0);
        EXPECT_TRUE(isSuccess(frames.refresh(scenario, *a))) << a->log();
        EXPECT_TRUE(scenario.converged());
        EXPECT_EQ(scenario.serverId(row.name), id);
        // And no record of the link stays behind to clash with the item's own.
        EXPECT_TRUE(isSuccess(frames.refresh(scenario, *a))) << a->log();
        EXPECT_FALSE(logHas(*a, "shares its path or GUID")) << a->log();
        EXPECT_TRUE(frames.excluded().empty()) << ::testing::PrintToString(frames.excluded());
    }
}

// The records of a synced folder that a link replaced cannot be marked to wait for it (the cache
// refuses the write): the refresh does not end in success, and the next one, with the cache
// writable again, marks them; once the link goes nothing of the folder is lost on the server.
TEST(LocalLinksTest, RecordsALinkReplacedThatCannotBeMarkedFailTheRefresh)
{
    FolderReplacedByLink at;
    at.SetUp();
    if (HasFatalFailure())
        return;
    const std::string db = cacheDatabase(*at.device, "folder_items");
    ASSERT_FALSE(db.empty());
    {
        StoreTest::Inspector database(db);
        ASSERT_TRUE(database.execute("CREATE TRIGGER refuse BEFORE UPDATE ON folder_items WHEN NEW.status = 17 "
                                     "BEGIN SELECT RAISE(ABORT, 'disk full'); END"));
    }
    EXPECT_FALSE(isSuccess(at.scenario.refresh(*at.device))) << at.device->log();
    at.expectLinkUntouched();
    {
        StoreTest::Inspector database(db);
        ASSERT_TRUE(database.execute("DROP TRIGGER refuse"));
    }
    EXPECT_TRUE(isSuccess(at.scenario.refresh(*at.device))) << at.device->log();
    at.expectLinkUntouched();

    ASSERT_EQ(::unlink(at.device->path("sub").c_str()), 0);
    EXPECT_TRUE(isSuccess(at.scenario.refresh(*at.device))) << at.device->log();
    EXPECT_EQ(at.scenario.serverRead("sub/a.txt"), "synced");
    EXPECT_EQ(at.device->read("sub/a.txt"), "synced");
    EXPECT_TRUE(at.scenario.converged());
}

// An item moved away here with a link to it left in its place (as tools that relocate a folder
// do): the server's item moves too, with what it holds, and nothing of it is sent again; the link
// is left out and holds the old name, where the server then has nothing.
TEST(LocalLinksTest, ItemMovedAwayWithALinkLeftInItsPlaceMovesOnTheServer)
{
    struct Case
    {
        const char *label;
        bool folder;
    };
    for (const Case &row : {Case{"file", false}, Case{"folder", true}}) {
        SCOPED_TRACE(row.label);
        SyncScenario scenario;
        SyncScenario::Device *a = scenario.addDevice("A");
        ASSERT_TRUE(a);
        if (row.folder) {
            a->write("item/a.txt", "a");
            a->write("item/d/b.txt", "b");
        } else {
            a->write("item", "the file");
        }
        ASSERT_TRUE(isSuccess(scenario.refresh(*a)));
        const qint64 id = scenario.serverId("item");
        const qint64 inner = row.folder ? scenario.serverId("item/d/b.txt") : 0;
        a->rename("item", "moved");
        ASSERT_EQ(::symlink(a->path("moved").c_str(), a->path("item").c_str()), 0);

        for (int run = 0; run < 2; ++run) {
            SCOPED_TRACE("refresh " + std::to_string(run));
            EXPECT_TRUE(isSuccess(scenario.refresh(*a))) << a->log();
            EXPECT_EQ(linkTarget(a->path("item")), a->path("moved"));
            EXPECT_EQ(scenario.serverId("moved"), id);
            EXPECT_EQ(scenario.serverId("item"), 0);
            if (row.folder)
                EXPECT_EQ(scenario.serverId("moved/d/b.txt"), inner);
            const SyncScenario::Tree server = scenario.serverTree();
            EXPECT_EQ(SyncScenario::describe(withoutLink(a->tree(), "/item")), SyncScenario::describe(server));
        }
        ASSERT_EQ(::unlink(a->path("item").c_str()), 0);
        EXPECT_TRUE(isSuccess(scenario.refresh(*a))) << a->log();
        EXPECT_TRUE(scenario.converged());
    }
}
