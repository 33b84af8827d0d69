#include "support/EngineFrames.h"
#include "support/SyncScenario.h"
#include "support/TestFiles.h"

#include "common/orvium/store/StoreTestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <unistd.h>

#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

// An account whose server holds items that cannot land here (names too long, a folder whose name
// is too long with a file in it) beside items left out for other reasons (a file the type filter
// refuses, a file here whose name is not text). A refresh with nothing to do reads the cache
// without what never stands on this disk; every other kind of refresh must go exactly as it goes
// without them: what it changes reaches the other side, nothing is deleted or made twice, the
// item that fits comes down, and the set told is the one that stands, told alike by the quiet
// refresh that follows, whole or as the digest of the set the tray holds.

namespace {

const std::string longA = "a" + std::string(299, 'n') + ".txt";
const std::string longB = "b" + std::string(299, 'n') + ".txt";
const std::string longC = "c" + std::string(299, 'n') + ".txt";
const std::string longFolder = std::string(280, 'd');
const std::string badName = "bad\xff.txt";

std::string tooLong(const std::string &name)
{
    return "NameTooLong " + name;
}

// "REASON NAME" of each item told in the last run.
std::multiset<std::string> told(const EngineFrames &frames)
{
    std::multiset<std::string> items;
    for (const std::string &line : frames.excluded()) {
        const auto afterReason = line.find(' ');
        items.insert(line.substr(0, line.find(' ', afterReason + 1)));
    }
    return items;
}

// What the server holds that cannot stand here, and what stands here that never goes up.
bool notOnBothSides(const std::string &path)
{
    for (std::size_t start = 1; start < path.size();) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        if (end - start > 255)
            return true;
        start = end + 1;
    }
    return path == "/x.tmp" || path.find("\xef\xbf\xbd") != std::string::npos || path.find("link") != std::string::npos;
}

SyncScenario::Tree withoutItemsLeftOut(SyncScenario::Tree tree)
{
    for (auto it = tree.begin(); it != tree.end();)
        it = notOnBothSides(it->first) ? tree.erase(it) : std::next(it);
    return tree;
}

struct World
{
    HeardDevice heard;
    SyncScenario &scenario() { return heard.scenario; }
    SyncScenario::Device &a() { return *heard.device; }
    EngineFrames &frames() { return *heard.frames; }

    // The user's cache folder.
    std::string userCache()
    {
        const QDir cache(QString::fromStdString(a().configFolder() + "/cache"));
        return cache.filePath(cache.entryList(QDir::Dirs | QDir::NoDotAndDotDot).value(0)).toStdString();
    }
    // Its cache of folders, as the tray writes it.
    std::string folderCache() { return userCache() + "/folder_items.db"; }
};

// The set that stands before any row acts.
const std::multiset<std::string> kStanding = {tooLong(longA), tooLong(longB), tooLong(longC), tooLong(longFolder),
                                               "ExcludedType x.tmp", "InvalidChar bad\xef\xbf\xbd.txt"};

struct Step
{
    std::string what;
    std::function<void(World &)> act;
    // What stands left out after it.
    std::multiset<std::string> standing;
    // What else must hold once it is made.
    std::function<void(World &)> after;
    // Whether both sides hold the same then, but for what is left out.
    bool sidesEqual = true;
};

struct Row
{
    std::string name;
    std::vector<Step> steps;
};

void PrintTo(const Row &row, std::ostream *out)
{
    *out << row.name;
}

std::multiset<std::string> standingWith(std::vector<std::string> more, std::vector<std::string> less = {})
{
    std::multiset<std::string> set = kStanding;
    for (const std::string &item : less)
        set.erase(item);
    set.insert(more.begin(), more.end());
    return set;
}

std::function<void(World &)> serverHas(const std::string &path, const std::string &content)
{
    return [=](World &w) { EXPECT_EQ(w.scenario().serverRead(path), content) << path; };
}

std::function<void(World &)> hereHas(const std::string &path, const std::string &content)
{
    return [=](World &w) {
        ASSERT_TRUE(w.a().exists(path)) << path;
        EXPECT_EQ(w.a().read(path), content) << path;
    };
}

void plantLink(World &w, const std::string &path)
{
    const std::string target = w.heard.elsewhere.path().toStdString() + "/target";
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(target)));
    TestFiles::write(target + "/own.txt", "the link's own");
    ASSERT_EQ(::symlink(target.c_str(), w.a().path(path).c_str()), 0);
}

const Row rows[] = {
    {"AFileAddedHere", {{"a file added here", [](World &w) { w.a().write("p/new.txt", "made here"); }, kStanding,
                         serverHas("p/new.txt", "made here")}}},
    {"AFileEditedHere", {{"a file edited here", [](World &w) { w.a().write("p/edit.txt", "edited here"); }, kStanding,
                          serverHas("p/edit.txt", "edited here")}}},
    {"AFileDeletedHere",
     {{"a file deleted here", [](World &w) { w.a().remove("p/gone.txt"); }, kStanding,
       [](World &w) { EXPECT_EQ(w.scenario().serverTree().count("/p/gone.txt"), 0u); }}}},
    {"AFileAddedOnTheServer",
     {{"a file added on the server", [](World &w) { w.scenario().serverWrite("p/server.txt", "made there"); },
       kStanding, hereHas("p/server.txt", "made there")}}},
    {"AFileEditedOnTheServer",
     {{"a file edited on the server", [](World &w) { w.scenario().serverWrite("p/edit.txt", "edited there"); },
       kStanding, hereHas("p/edit.txt", "edited there")}}},
    {"AServerRenameMakesOneFit",
     {{"one renamed short by the server", [](World &w) { w.scenario().serverRename("p/" + longA, "fits.txt"); },
       standingWith({}, {tooLong(longA)}), hereHas("p/fits.txt", "a")}}},
    {"AServerRenameMakesAFolderFit",
     {{"the folder renamed short by the server", [](World &w) { w.scenario().serverRename(longFolder, "short"); },
       standingWith({}, {tooLong(longFolder)}), hereHas("short/f.txt", "in a folder too long")}}},
    {"AServerTrashOfOne",
     {{"one trashed by the server", [](World &w) { w.scenario().serverTrash("p/" + longA); },
       standingWith({}, {tooLong(longA)}),
       [](World &w) { EXPECT_EQ(w.scenario().serverTree().count("/p/" + longA), 0u); }}}},
    {"AServerMoveOfOne",
     {{"one moved by the server into another folder",
       [](World &w) {
           w.scenario().serverMkdir("q");
           w.scenario().serverMove("p/" + longA, "q");
       },
       kStanding, serverHas("q/" + longA, "a")},
      {"then renamed short", [](World &w) { w.scenario().serverRename("q/" + longA, "a.txt"); },
       standingWith({}, {tooLong(longA)}), hereHas("q/a.txt", "a")}}},
    {"TheServerMovesTheFolderHoldingSome",
     {{"the folder holding two of them moved by the server",
       [](World &w) {
           w.scenario().serverMkdir("q");
           w.scenario().serverMove("p", "q");
       },
       kStanding, hereHas("q/p/keep.txt", "keep")}}},
    {"TheFolderHoldingSomeRenamedHere",
     {{"the folder holding two of them renamed here", [](World &w) { w.a().rename("p", "r"); }, kStanding,
       [](World &w) {
           serverHas("r/" + longA, "a")(w);
           serverHas("r/keep.txt", "keep")(w);
       }},
      {"one of them renamed short by the server", [](World &w) { w.scenario().serverRename("r/" + longB, "b.txt"); },
       standingWith({}, {tooLong(longB)}), hereHas("r/b.txt", "b")}}},
    {"TheFolderHoldingSomeDeletedHere",
     {{"the folder holding two of them deleted here", [](World &w) { w.a().remove("p"); },
       // What the server holds that never stood here is not deleted with the folder: it comes back.
       kStanding,
       [](World &w) {
           serverHas("p/" + longA, "a")(w);
           EXPECT_EQ(w.scenario().serverTree().count("/p/keep.txt"), 0u);
       }}}},
    {"ALinkPlantedAndRemoved",
     {{"a link planted beside them", [](World &w) { plantLink(w, "p/link"); }, standingWith({"Link link"}),
       serverHas("p/keep.txt", "keep")},
      {"the link goes", [](World &w) { ASSERT_EQ(::unlink(w.a().path("p/link").c_str()), 0); }, kStanding, {}}}},
    {"ALinkInPlaceOfTheFolderHoldingSome",
     {{"the folder holding two of them replaced by a link",
       [](World &w) {
           w.a().remove("p");
           plantLink(w, "p");
       },
       standingWith({"LinkInPlace p"}, {tooLong(longA), tooLong(longB)}), serverHas("p/keep.txt", "keep"), false},
      {"the link goes", [](World &w) { ASSERT_EQ(::unlink(w.a().path("p").c_str()), 0); }, kStanding,
       hereHas("p/keep.txt", "keep")}}},
    {"TheFolderHoldingSomeLeftOutBySelectiveSync",
     {{"the folder holding two of them unticked in the selective sync",
       [](World &w) {
           StoreTest::Inspector cache(w.folderCache());
           ASSERT_TRUE(cache.execute("UPDATE folder_items SET status = 13 WHERE guid = '"
                                     + std::to_string(w.scenario().serverId("p")) + "'"));
       },
       // The server's names too long in it are still told: unticked, the folder is not one.
       kStanding,
       [](World &w) {
           EXPECT_FALSE(w.a().exists("p/keep.txt"));
           serverHas("p/keep.txt", "keep")(w);
           serverHas("p/" + longA, "a")(w);
       },
       false},
      {"ticked again",
       [](World &w) {
           StoreTest::Inspector cache(w.folderCache());
           ASSERT_TRUE(cache.execute("UPDATE folder_items SET status = 17 WHERE guid = '"
                                     + std::to_string(w.scenario().serverId("p")) + "'"));
       },
       kStanding, hereHas("p/keep.txt", "keep")}}},
};

class RefreshWithItemsLeftOut : public ::testing::TestWithParam<Row>
{
};

// Each step's refresh, then quiet ones: the set told whole when the tray does not hold it, and
// only as its digest when it does.
TEST_P(RefreshWithItemsLeftOut, GoesAsWithoutThemAndTellsTheSetThatStands)
{
    World w;
    ASSERT_TRUE(w.heard.start());
    SyncScenario &scenario = w.scenario();
    SyncScenario::Device &a = w.a();
    EngineFrames &frames = w.frames();
    scenario.serverMkdir("p");
    scenario.serverWrite("p/" + longA, "a");
    scenario.serverWrite("p/" + longB, "b");
    scenario.serverWrite(longC, "c");
    scenario.serverMkdir(longFolder);
    scenario.serverWrite(longFolder + "/f.txt", "in a folder too long");
    scenario.serverWrite("p/keep.txt", "keep");
    scenario.serverWrite("p/edit.txt", "edit");
    scenario.serverWrite("p/gone.txt", "gone");
    scenario.serverWrite("x.tmp", "refused by type");
    // Written by its bytes: a QString would make the byte that is not text a character that is.
    std::ofstream(a.path(badName)) << "a name that is not text";
    ASSERT_TRUE(isSuccess(frames.refresh(scenario, a))) << a.log();

    // Without the tray's copy of the set, the engine tells it whole.
    const auto forgetTheSet = [&] {
        QFile::remove(QString::fromStdString(Corvane::ItemsLeftOutFile::path(w.userCache())));
    };
    const auto quietRefreshes = [&](const std::multiset<std::string> &standing) {
        const std::vector<std::string> serverBefore = scenario.serverPaths();
        const SyncScenario::Tree hereBefore = a.tree();
        forgetTheSet();
        ASSERT_TRUE(isSuccess(frames.refresh(scenario, a))) << a.log();
        EXPECT_EQ(told(frames), standing) << "a quiet refresh the tray does not hold the set of";
        ASSERT_TRUE(frames.holdAsTray(a));
        ASSERT_TRUE(isSuccess(frames.refresh(scenario, a))) << a.log();
        EXPECT_TRUE(frames.excluded().empty());
        const std::vector<QJsonObject> ends = frames.setEnds();
        ASSERT_EQ(ends.size(), 1u);
        EXPECT_TRUE(ends.front().value("unchanged").toBool()) << "a quiet refresh the tray holds the set of";
        EXPECT_EQ(ends.front().value("count").toInt(), int(standing.size()));
        EXPECT_EQ(scenario.serverPaths(), serverBefore);
        EXPECT_EQ(a.tree(), hereBefore);
    };
    {
        SCOPED_TRACE("before");
        quietRefreshes(kStanding);
    }

    for (const Step &step : GetParam().steps) {
        SCOPED_TRACE(step.what);
        const std::vector<std::string> serverBefore = scenario.serverPaths();
        step.act(w);
        forgetTheSet();
        ASSERT_TRUE(isSuccess(frames.refresh(scenario, a))) << a.log();
        EXPECT_EQ(told(frames), step.standing);
        if (step.after)
            step.after(w);
        // Nothing on the server is made twice, and what never stood here stays there.
        const std::vector<std::string> serverAfter = scenario.serverPaths();
        EXPECT_EQ(std::set<std::string>(serverAfter.begin(), serverAfter.end()).size(), serverAfter.size())
            << ::testing::PrintToString(serverAfter);
        std::size_t longOnes = 0;
        for (const std::string &path : serverAfter)
            longOnes += notOnBothSides(path) && path != "/x.tmp" ? 1 : 0;
        std::size_t longBefore = 0;
        for (const std::string &path : serverBefore)
            longBefore += notOnBothSides(path) && path != "/x.tmp" ? 1 : 0;
        EXPECT_GE(longOnes + 2, longBefore) << "left out here, deleted there";
        // Both sides hold the same, but for what is left out.
        forgetTheSet();
        ASSERT_TRUE(isSuccess(frames.refresh(scenario, a))) << a.log();
        EXPECT_EQ(told(frames), step.standing) << "the refresh after";
        if (step.sidesEqual)
            EXPECT_EQ(withoutItemsLeftOut(a.tree()), withoutItemsLeftOut(scenario.serverTree()));
        quietRefreshes(step.standing);
    }
}

INSTANTIATE_TEST_SUITE_P(EachKindOfRefresh, RefreshWithItemsLeftOut, ::testing::ValuesIn(rows),
                         [](const ::testing::TestParamInfo<Row> &info) { return info.param.name; });

} // namespace
