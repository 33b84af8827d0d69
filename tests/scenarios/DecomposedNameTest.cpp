/*
 * Runs sync scenarios between a server and two devices, where device A spells accented names
 * differently on disk from everyone else. DecomposedDevice sets up the start, with the items made
 * either on A or on the server. The tests then change one side, refresh A and check the other
 * side, and mostly let the whole scenario settle afterwards. Directory entries are counted from
 * their raw names, because a second copy in the other spelling would look the same in print.
 */
#include "support/SyncScenario.h"

#include <gtest/gtest.h>

#include <QString>

#include <dirent.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

// Names that a device keeps decomposed on disk (as some file systems and tools write them):
// the server and every other device know them composed, and every change on either side still
// reaches the other.

namespace {

// Composed form: a letter and its combining accent become one character where Unicode has one, so
// "e" plus U+0301 becomes "é".
std::string nfc(const std::string &text)
{
    return QString::fromStdString(text).normalized(QString::NormalizationForm_C).toStdString();
}

// Decomposed form, the reverse. "é" takes two bytes in UTF-8, but "e" plus U+0301 takes three, so
// a file system that compares bytes sees two different names.
std::string nfd(const std::string &text)
{
    return QString::fromStdString(text).normalized(QString::NormalizationForm_D).toStdString();
}

// The end of a device's engine log, for a failure message.
std::string logTail(const SyncScenario::Device &device)
{
    const std::string log = device.log();
    // The size test also keeps the subtraction from wrapping round when the log is shorter than
    // 4000 bytes.
    return log.size() > 4000 ? log.substr(log.size() - 4000) : log;
}

// The bytes of every name in a folder, as the disk keeps them.
std::vector<std::string> rawNames(const std::string &folder)
{
    std::vector<std::string> names;
    // A folder that cannot be opened gives an empty list, so a count of 0 can also mean that the
    // folder itself is absent.
    if (DIR *directory = opendir(folder.c_str())) {
        while (const dirent *entry = readdir(directory)) {
            const std::string name = entry->d_name;
            if (name != "." && name != ".." && name != ".syncmetadata")
                names.push_back(name);
        }
        closedir(directory);
    }
    return names;
}

// How many entries of the folder carry the name once composed.
int entriesNamed(const std::string &folder, const std::string &name)
{
    int count = 0;
    // Both names are composed before comparing, so "Café.txt" present in both spellings counts as
    // 2. That is how a duplicate is noticed.
    for (const std::string &raw : rawNames(folder))
        count += nfc(raw) == nfc(name) ? 1 : 0;
    return count;
}

// These three must stay composed in the source. If an editor saved them decomposed, cafe and
// nfd(cafe) would be equal and the tests would no longer deal with two spellings.
const std::string cafe = "Café.txt";
const std::string resume = "Résumé";
const std::string naive = "naïve.txt";

// Devices A and B of one account; A's folder keeps the names decomposed.
struct DecomposedDevice
{
    SyncScenario scenario;
    // Both are null until addDevices() has run, which the two start methods do themselves.
    SyncScenario::Device *a = nullptr;
    SyncScenario::Device *b = nullptr;

    void addDevices()
    {
        a = scenario.addDevice("A");
        b = scenario.addDevice("B");
        // A failed ASSERT leaves just this function, not the test. Callers therefore wrap the
        // helpers in ASSERT_NO_FATAL_FAILURE, so that they do not go on with null devices.
        ASSERT_TRUE(a && b);
    }

    // The items are made on A, decomposed, and A's first refresh sends them.
    void startFromA()
    {
        ASSERT_NO_FATAL_FAILURE(addDevices());
        a->write(nfd(cafe), "coffee");
        a->write(nfd(resume) + "/plain.txt", "plain inside");
        a->write(nfd(resume) + "/" + nfd(naive), "naive inside");
        ASSERT_TRUE(isSuccess(scenario.refresh(*a))) << logTail(*a);
    }

    // The items come from the server; then a tool respells their names on A decomposed, which
    // changes nothing for the sync.
    void startFromServer()
    {
        ASSERT_NO_FATAL_FAILURE(addDevices());
        scenario.serverWrite(cafe, "coffee");
        scenario.serverMkdir(resume);
        scenario.serverWrite(resume + "/plain.txt", "plain inside");
        scenario.serverWrite(resume + "/" + naive, "naive inside");
        // A must have received the items before they can be respelled on its disk.
        ASSERT_TRUE(scenario.settle()) << scenario.converged();
        a->rename(cafe, nfd(cafe));
        // The folder is respelled before the file inside it, so the next path already starts with
        // nfd(resume).
        a->rename(resume, nfd(resume));
        a->rename(nfd(resume) + "/" + naive, nfd(resume) + "/" + nfd(naive));
        // Proves that the respelling took effect: one entry, and no longer found under the
        // composed name. Where the file system treats both spellings as one name, the next check
        // ends the test here.
        ASSERT_EQ(entriesNamed(a->root(), cafe), 1);
        ASSERT_FALSE(a->exists(cafe));
        ASSERT_TRUE(isSuccess(scenario.refresh(*a))) << logTail(*a);
        ASSERT_TRUE(scenario.converged());
    }
};

} // namespace

TEST(DecomposedNameTest, LocallyCreatedDecomposedNamesAreUploadedComposed)
{
    DecomposedDevice d;
    ASSERT_NO_FATAL_FAILURE(d.startFromA());
    SyncScenario &s = d.scenario;

    EXPECT_EQ(s.serverRead(cafe), "coffee");
    EXPECT_EQ(s.serverRead(resume + "/plain.txt"), "plain inside");
    EXPECT_EQ(s.serverRead(resume + "/" + naive), "naive inside");
    // A second refresh has nothing left to send and nothing to complain about.
    EXPECT_TRUE(isSuccess(s.refresh(*d.a))) << logTail(*d.a);

    ASSERT_TRUE(s.settle()) << s.converged();
    EXPECT_EQ(d.b->read(cafe), "coffee");
    EXPECT_EQ(d.b->read(resume + "/" + naive), "naive inside");
    // The decomposed names stay as the user made them.
    EXPECT_EQ(d.a->read(nfd(cafe)), "coffee");
    // If the server's composed name came back to A as a new file, this count would be 2.
    EXPECT_EQ(entriesNamed(d.a->root(), cafe), 1);
    EXPECT_EQ(entriesNamed(d.a->root(), resume), 1);
}

TEST(DecomposedNameTest, ServerFilesLandInsideTheDecomposedFolder)
{
    DecomposedDevice d;
    ASSERT_NO_FATAL_FAILURE(d.startFromServer());
    SyncScenario &s = d.scenario;

    s.serverWrite(resume + "/from-server.txt", "from S");
    s.serverMkdir(resume + "/Sub");
    s.serverWrite(resume + "/Sub/deep.txt", "deep from S");
    s.serverWrite(resume + "/" + "été.txt", "summer");

    EXPECT_TRUE(isSuccess(s.refresh(*d.a))) << logTail(*d.a);
    EXPECT_EQ(entriesNamed(d.a->root(), resume), 1) << "a second folder of the same name";
    EXPECT_EQ(d.a->read(nfd(resume) + "/from-server.txt"), "from S");
    EXPECT_EQ(d.a->read(nfd(resume) + "/Sub/deep.txt"), "deep from S");
    // A name that is new to A is read back composed, as the server gave it, below a folder that
    // keeps its decomposed spelling.
    EXPECT_EQ(d.a->read(nfd(resume) + "/été.txt"), "summer");
    ASSERT_TRUE(s.settle()) << s.converged();
    // Counted again because settling refreshes further and could still bring a second folder.
    EXPECT_EQ(entriesNamed(d.a->root(), resume), 1);
}

TEST(DecomposedNameTest, LocalEditsRenamesAndDeletionsOfDecomposedItemsReachTheServer)
{
    DecomposedDevice d;
    ASSERT_NO_FATAL_FAILURE(d.startFromServer());
    SyncScenario &s = d.scenario;
    SyncScenario::Device &a = *d.a;

    struct Step
    {
        const char *what;
        std::function<void()> act;
        std::function<void()> check;
    };
    // The steps build on each other and must keep their order. "Crème.txt", deleted in the sixth
    // step, is the file renamed in the fourth, and "Ärger" is the folder renamed in the seventh.
    const std::vector<Step> steps = {
        {"new file inside a decomposed folder", [&] { a.write(nfd(resume) + "/" + nfd("neu-ä.txt"), "new"); },
         [&] { EXPECT_EQ(s.serverRead(resume + "/neu-ä.txt"), "new"); }},
        {"edit a decomposed file", [&] { a.write(nfd(cafe), "stronger coffee"); },
         [&] { EXPECT_EQ(s.serverRead(cafe), "stronger coffee"); }},
        {"edit a file inside a decomposed folder", [&] { a.write(nfd(resume) + "/" + nfd(naive), "less naive"); },
         [&] { EXPECT_EQ(s.serverRead(resume + "/" + naive), "less naive"); }},
        {"rename a decomposed file", [&] { a.rename(nfd(cafe), nfd("Crème.txt")); },
         [&] {
             EXPECT_EQ(s.serverRead("Crème.txt"), "stronger coffee");
             // An id of 0 means that the server has nothing at that path, so the rename left no
             // copy under the old name.
             EXPECT_EQ(s.serverId(cafe), 0);
         }},
        {"rename a file inside a decomposed folder",
         [&] { a.rename(nfd(resume) + "/plain.txt", nfd(resume) + "/" + nfd("übrig.txt")); },
         [&] {
             EXPECT_EQ(s.serverRead(resume + "/übrig.txt"), "plain inside");
             EXPECT_EQ(s.serverId(resume + "/plain.txt"), 0);
         }},
        {"delete a decomposed file", [&] { a.remove(nfd("Crème.txt")); },
         [&] { EXPECT_EQ(s.serverId("Crème.txt"), 0); }},
        {"rename a decomposed folder", [&] { a.rename(nfd(resume), nfd("Ärger")); },
         [&] {
             EXPECT_EQ(s.serverRead("Ärger/" + naive), "less naive");
             EXPECT_EQ(s.serverId(resume), 0);
         }},
        {"delete a file inside a decomposed folder", [&] { a.remove(nfd("Ärger") + "/" + nfd(naive)); },
         [&] {
             EXPECT_EQ(s.serverId("Ärger/" + naive), 0);
             // The neighbour must survive: deleting one file may not take the folder's other
             // content along.
             EXPECT_NE(s.serverId("Ärger/übrig.txt"), 0);
         }},
        {"delete a decomposed folder", [&] { a.remove(nfd("Ärger")); },
         [&] { EXPECT_EQ(s.serverId("Ärger"), 0); }},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        // The check comes before settle(), so the change has to arrive with this single refresh of
        // A. Settling first could hide a change that needed a second one.
        EXPECT_TRUE(isSuccess(s.refresh(a))) << logTail(a);
        step.check();
        EXPECT_TRUE(s.settle()) << s.converged();
    }
}

TEST(DecomposedNameTest, ServerEditsRenamesAndDeletionsReachDecomposedItems)
{
    DecomposedDevice d;
    ASSERT_NO_FATAL_FAILURE(d.startFromServer());
    SyncScenario &s = d.scenario;
    SyncScenario::Device &a = *d.a;

    struct Step
    {
        const char *what;
        std::function<void()> act;
        std::function<void()> check;
    };
    // These steps also depend on their order: "flat.txt" is the renamed "plain.txt", and it is
    // moved out before the folder itself is renamed.
    const std::vector<Step> steps = {
        {"new content for a decomposed file", [&] { s.serverWrite(cafe, "from S"); },
         [&] {
             // Reading through the decomposed path and counting one entry shows that the existing
             // file was updated, with no composed copy beside it.
             EXPECT_EQ(a.read(nfd(cafe)), "from S");
             EXPECT_EQ(entriesNamed(a.root(), cafe), 1);
         }},
        {"new content inside a decomposed folder", [&] { s.serverWrite(resume + "/" + naive, "naive from S"); },
         [&] {
             EXPECT_EQ(a.read(nfd(resume) + "/" + nfd(naive)), "naive from S");
             EXPECT_EQ(entriesNamed(a.path(nfd(resume)), naive), 1);
         }},
        {"rename a decomposed file", [&] { s.serverRename(cafe, "Tee.txt"); },
         [&] {
             EXPECT_EQ(a.read("Tee.txt"), "from S");
             // Counts both spellings, so neither form of the old name may remain.
             EXPECT_EQ(entriesNamed(a.root(), cafe), 0);
         }},
        {"rename a file inside a decomposed folder", [&] { s.serverRename(resume + "/plain.txt", "flat.txt"); },
         [&] {
             EXPECT_EQ(a.read(nfd(resume) + "/flat.txt"), "plain inside");
             EXPECT_FALSE(a.exists(nfd(resume) + "/plain.txt"));
             EXPECT_EQ(entriesNamed(a.root(), resume), 1);
         }},
        {"move a file out of a decomposed folder", [&] { s.serverMove(resume + "/flat.txt", ""); },
         [&] {
             // The empty target in serverMove is the root folder, so the file is looked for there.
             EXPECT_EQ(a.read("flat.txt"), "plain inside");
             EXPECT_FALSE(a.exists(nfd(resume) + "/flat.txt"));
         }},
        {"delete a file inside a decomposed folder", [&] { s.serverTrash(resume + "/" + naive); },
         [&] {
             EXPECT_EQ(entriesNamed(a.path(nfd(resume)), naive), 0);
             EXPECT_EQ(entriesNamed(a.root(), resume), 1);
         }},
        {"rename a decomposed folder", [&] {
             // Earlier steps moved or trashed the folder's files, so it gets a new one whose
             // content can be followed through the rename.
             s.serverWrite(resume + "/kept.txt", "kept");
             // A failure here leaves just the lambda; the loop still refreshes and runs the check.
             ASSERT_TRUE(s.settle()) << s.converged();
             s.serverRename(resume, "Zürich");
         },
         [&] {
             EXPECT_EQ(a.read("Zürich/kept.txt"), "kept");
             EXPECT_EQ(entriesNamed(a.root(), resume), 0);
         }},
        {"delete a decomposed folder", [&] {
             // The old folder has been renamed by now, so this step makes its own on A,
             // decomposed. It must settle before the server can trash it under the composed name.
             a.mkdir(nfd("Öl"));
             a.write(nfd("Öl") + "/x.txt", "x");
             ASSERT_TRUE(s.settle()) << s.converged();
             s.serverTrash("Öl");
         },
         [&] { EXPECT_EQ(entriesNamed(a.root(), "Öl"), 0); }},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        EXPECT_TRUE(isSuccess(s.refresh(a))) << logTail(a);
        step.check();
        EXPECT_TRUE(s.settle()) << s.converged();
    }
}

TEST(DecomposedNameTest, TheSameNameMadeOnBothSidesInsideADecomposedFolderKeepsEveryVersion)
{
    struct Case
    {
        const char *what;
        std::string onA;
        std::string onServer;
    };
    const std::vector<Case> cases = {
        {"the same content", "same", "same"},
        {"different content", "made on A", "made elsewhere, longer"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from its own scenario, so files from the first cannot be counted in the
        // second.
        DecomposedDevice d;
        ASSERT_NO_FATAL_FAILURE(d.startFromServer());
        SyncScenario &s = d.scenario;
        SyncScenario::Device &a = *d.a;

        // Both sides write before A refreshes, so that one refresh meets two new files whose names
        // differ in spelling alone.
        a.write(nfd(resume) + "/" + nfd("both-é.txt"), c.onA);
        s.serverWrite(resume + "/both-é.txt", c.onServer);
        EXPECT_TRUE(isSuccess(s.refresh(a))) << logTail(a);
        EXPECT_TRUE(s.settle()) << s.converged();

        EXPECT_EQ(entriesNamed(a.root(), resume), 1);
        std::vector<std::string> contents;
        for (const auto &[path, entry] : s.serverTree()) {
            // Matches by the start of the path, so a version kept under a longer name is found
            // too. Tree paths begin with "/", which substr(1) removes for serverRead.
            if (!entry.folder && path.rfind("/" + resume + "/both", 0) == 0)
                contents.push_back(s.serverRead(path.substr(1)));
        }
        std::sort(contents.begin(), contents.end());
        std::vector<std::string> expected = {c.onA, c.onServer};
        std::sort(expected.begin(), expected.end());
        // Equal contents are expected once: "same" and "same" leave one entry, while the second
        // case leaves two. The list from the server is not reduced, so a needless copy of the same
        // content fails.
        expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
        EXPECT_EQ(contents, expected) << SyncScenario::describe(a.tree());
    }
}

TEST(DecomposedNameTest, AnInterruptedUploadOfADecomposedFileIsResumed)
{
    DecomposedDevice d;
    ASSERT_NO_FATAL_FAILURE(d.addDevices());
    SyncScenario &s = d.scenario;
    std::string content;
    // The numbered lines make the content differ from place to place, so a part joined at the
    // wrong position would show in the comparison.
    for (int i = 0; content.size() < 300000; ++i)
        content += "line " + std::to_string(i) + "\n";
    d.a->write(nfd(resume) + "/" + nfd("groß.bin"), content);

    s.server().faults().dropNextUploads(100000);
    // The result is not checked, because this refresh runs into the dropped upload. The next one
    // has to finish the work.
    s.refresh(*d.a);
    EXPECT_TRUE(isSuccess(s.refresh(*d.a))) << logTail(*d.a);
    EXPECT_EQ(s.serverRead(resume + "/groß.bin"), content);
    EXPECT_TRUE(s.settle()) << s.converged();
}

// The server deletes the decomposed folder while a file is added inside it here: the folder is
// kept and made again on the server with the new file, in the one refresh.
TEST(DecomposedNameTest, DecomposedFolderDeletedOnTheServerKeepsAFileAddedHere)
{
    DecomposedDevice d;
    ASSERT_NO_FATAL_FAILURE(d.startFromA());
    SyncScenario &s = d.scenario;

    s.serverTrash(resume);
    d.a->write(nfd(resume) + "/added.txt", "added here");
    EXPECT_TRUE(isSuccess(s.refresh(*d.a))) << logTail(*d.a);
    // Read before settle(), so A's one refresh must have done it all.
    EXPECT_EQ(s.serverRead(resume + "/added.txt"), "added here") << logTail(*d.a);
    ASSERT_TRUE(s.settle()) << s.converged();
    EXPECT_EQ(d.b->read(resume + "/added.txt"), "added here");
}
