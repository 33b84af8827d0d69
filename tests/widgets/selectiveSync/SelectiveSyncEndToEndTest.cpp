// Selective sync with the real engine against the test server: the dialog driven as a person
// does, the choice written through the manager into the device's folder cache.
#include "common/orvium/store/OVFolderItemsStore.h"
#include "common/orvium/store/OVStoreLocalPathDecorator.h"
#include "components/selectiveSyncManager/SelectiveSyncManager.h"
#include "components/utils/RefreshState.h"
#include "core/selectiveSync/FoldersStoreDataHandler.h"
#include "support/SyncScenario.h"
#include "support/TestBrand.h"
#include "widgets/selectiveSync/SelectiveSyncDialog.h"

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QPushButton>
#include <QTest>
#include <QTreeView>

#include <set>
#include <string>
#include <vector>

namespace {

std::string folderCache(const SyncScenario::Device &device)
{
    QDirIterator it(QString::fromStdString(device.configFolder()), {"folder_items.db"}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (!path.contains("incoming"))
            return path.toStdString();
    }
    return std::string();
}

// The device's folder cache as the settings panel reads and writes it.
class FolderCache
{
public:
    explicit FolderCache(const SyncScenario::Device &device)
        : m_store(std::make_unique<Corvane::OVFolderItemsStore>("folder_items", folderCache(device)), device.root(),
                  "local_item_path")
        , m_manager(std::make_unique<FoldersStoreDataHandler>(&m_store))
    {
    }
    SelectiveSyncManager &manager() { return m_manager; }

private:
    Corvane::OVStoreLocalPathDecorator m_store;
    SelectiveSyncManager m_manager;
};

using Paths = std::set<std::string>;

// Paths below the root, as "d4/d3".
Paths relative(const SyncScenario::Device &device, const std::vector<std::string> &paths)
{
    Paths result;
    for (const std::string &path : paths)
        result.insert(path.compare(0, device.root().size() + 1, device.root() + "/") == 0 ? path.substr(device.root().size() + 1) : path);
    return result;
}

std::string text(const Paths &paths)
{
    std::string result;
    for (const std::string &path : paths)
        result += (result.empty() ? "" : ", ") + path;
    return "{" + result + "}";
}

// The dialog shown with the device's choice, as the settings panel shows it; OK saves the new
// choice the way the panel does.
class DialogSession
{
public:
    explicit DialogSession(const SyncScenario::Device &device)
        : m_cache(device)
        , m_dialog(testBrand(), m_refresh)
    {
        m_read = m_cache.manager().readCache(false);
        m_dialog.setup(device.root(), m_cache.manager().getEnabledEntriesPath(), m_cache.manager().getDisabledEntriesPath(),
                       m_cache.manager().getInvalidEntriesPath());
        QObject::connect(&m_dialog, &SelectiveSyncDialog::syncFoldersChanged, [this] {
            m_applied = true;
            m_cache.manager().setEnabledEntriesByPath(m_dialog.getEnabledDirList());
            m_cache.manager().setDisabledEntriesByPath(m_dialog.getDisabledDirList());
            m_cache.manager().saveCache(false);
        });
        m_dialog.show();
        // Every level opened, as the user unfolds the tree.
        tree()->expandAll();
    }

    bool read() const { return m_read; }
    bool applied() const { return m_applied; }
    QTreeView *tree() const { return m_dialog.findChild<QTreeView *>("m_foldersTreeView"); }
    QPushButton *button(const char *name) const { return m_dialog.findChild<QPushButton *>(name); }

    // The row of a folder by its path below the root.
    QModelIndex find(const std::string &path) const
    {
        QModelIndex current;
        for (const QString &name : QString::fromStdString(path).split('/')) {
            const QModelIndexList hits = tree()->model()->match(tree()->model()->index(0, 0, current), Qt::DisplayRole,
                                                                name, 1, Qt::MatchExactly);
            if (hits.isEmpty())
                return QModelIndex();
            current = hits.first();
        }
        return current;
    }

    // The folder's check box clicked with the mouse: found from the left of its row.
    ::testing::AssertionResult click(const std::string &path) const
    {
        const QModelIndex index = find(path);
        if (!index.isValid())
            return ::testing::AssertionFailure() << "no row " << path;
        const int before = index.data(Qt::CheckStateRole).toInt();
        tree()->scrollTo(index);
        const QRect row = tree()->visualRect(index);
        for (int x = row.left() + 2; x < row.left() + 40 && index.data(Qt::CheckStateRole).toInt() == before; x += 3)
            QTest::mouseClick(tree()->viewport(), Qt::LeftButton, {}, QPoint(x, row.center().y()));
        if (index.data(Qt::CheckStateRole).toInt() == before)
            return ::testing::AssertionFailure() << "the check box of " << path << " did not change";
        return ::testing::AssertionSuccess();
    }

    // The folders shown, and those shown ticked, by path below the root.
    Paths shown(bool tickedOnly) const
    {
        Paths result;
        QList<QModelIndex> pending{QModelIndex()};
        while (!pending.isEmpty()) {
            const QModelIndex parent = pending.takeLast();
            for (int row = 0; row < tree()->model()->rowCount(parent); ++row) {
                const QModelIndex index = tree()->model()->index(row, 0, parent);
                pending.append(index);
                if (!tickedOnly || index.data(Qt::CheckStateRole).toInt() == Qt::Checked)
                    result.insert(path(index));
            }
        }
        return result;
    }

private:
    std::string path(const QModelIndex &index) const
    {
        std::string result = index.data().toString().toStdString();
        for (QModelIndex up = index.parent(); up.isValid(); up = up.parent())
            result = up.data().toString().toStdString() + "/" + result;
        return result;
    }

    FolderCache m_cache;
    RefreshState m_refresh;
    SelectiveSyncDialog m_dialog;
    bool m_read = false;
    bool m_applied = false;
};

// Opens the dialog on the device's folder cache, clicks the folder's check box and OK.
void toggleInDialog(const SyncScenario::Device &device, const QString &name)
{
    DialogSession dialog(device);
    ASSERT_TRUE(dialog.read());
    ASSERT_TRUE(dialog.click(name.toStdString()));
    QTest::mouseClick(dialog.button("m_okButton"), Qt::LeftButton);
    ASSERT_TRUE(dialog.applied());
}

TEST(SelectiveSyncEndToEnd, UncheckedFolderLeavesThisComputerOnlyAndComesBackWhole)
{
    SyncScenario scenario;
    for (const char *folder : {"A", "B", "C"})
        scenario.serverMkdir(folder);
    scenario.serverWrite("A/a.txt", "alpha");
    scenario.serverMkdir("B/inner");
    scenario.serverWrite("B/b.txt", "bravo");
    scenario.serverWrite("B/inner/deep.txt", "deep");
    scenario.serverWrite("C/c.txt", "charlie");
    SyncScenario::Device *device = scenario.addDevice("laptop");
    ASSERT_NE(device, nullptr);
    ASSERT_EQ(scenario.refresh(*device), 1);
    ASSERT_TRUE(scenario.converged());
    const SyncScenario::Tree serverBefore = scenario.serverTree();

    // Written here just before B is switched off: not yet on the server.
    device->write("B/new-here.txt", "mine");
    ASSERT_NO_FATAL_FAILURE(toggleInDialog(*device, "B"));
    ASSERT_EQ(scenario.refresh(*device), 1) << device->log();

    // Nothing of B is deleted on the server, and the file made here reached it.
    SyncScenario::Tree expectedServer = serverBefore;
    expectedServer["/B/new-here.txt"] = {false, 4, SyncScenario::md5("mine")};
    EXPECT_EQ(scenario.serverTree(), expectedServer) << SyncScenario::describe(scenario.serverTree());
    EXPECT_EQ(scenario.serverRead("B/new-here.txt"), "mine");
    // B is gone here; A and C stay.
    EXPECT_FALSE(device->exists("B")) << SyncScenario::describe(device->tree());
    EXPECT_EQ(device->read("A/a.txt"), "alpha");
    EXPECT_EQ(device->read("C/c.txt"), "charlie");
    // A second refresh leaves it so.
    ASSERT_EQ(scenario.refresh(*device), 1);
    EXPECT_FALSE(device->exists("B"));
    EXPECT_EQ(scenario.serverTree(), expectedServer);

    ASSERT_NO_FATAL_FAILURE(toggleInDialog(*device, "B"));
    ASSERT_EQ(scenario.refresh(*device), 1) << device->log();
    EXPECT_EQ(device->read("B/b.txt"), "bravo");
    EXPECT_EQ(device->read("B/inner/deep.txt"), "deep");
    EXPECT_EQ(device->read("B/new-here.txt"), "mine");
    EXPECT_TRUE(scenario.converged());
    EXPECT_EQ(scenario.serverTree(), expectedServer);
}

// A file in the folder that did not reach the server (its upload failed) is not in sync: it is
// kept here, with its folder, and goes up once the server takes it.
TEST(SelectiveSyncEndToEnd, UnsyncedEditInAnUncheckedFolderIsKept)
{
    SyncScenario scenario;
    scenario.serverMkdir("B");
    scenario.serverWrite("B/b.txt", "bravo");
    SyncScenario::Device *device = scenario.addDevice("laptop");
    ASSERT_NE(device, nullptr);
    ASSERT_EQ(scenario.refresh(*device), 1);

    device->write("B/b.txt", "bravo edited here");
    ASSERT_NO_FATAL_FAILURE(toggleInDialog(*device, "B"));
    scenario.server().faults().failNext({{"/sapi/upload/*", ""}, 1000, 500, "", "", std::nullopt});
    scenario.refresh(*device);
    EXPECT_EQ(scenario.serverRead("B/b.txt"), "bravo");
    EXPECT_TRUE(device->exists("B/b.txt")) << "an edit the server never got was removed\n" << device->log();
    if (device->exists("B/b.txt"))
        EXPECT_EQ(device->read("B/b.txt"), "bravo edited here");

    scenario.server().faults().clear();
    ASSERT_EQ(scenario.refresh(*device), 1) << device->log();
    EXPECT_EQ(scenario.serverRead("B/b.txt"), "bravo edited here");
}

// One use of the dialog: the check boxes clicked in turn and OK; then the folders the user
// left out.
struct Visit
{
    std::vector<std::string> clicks;
    Paths leftOut;
};

struct Choices
{
    const char *name;
    std::vector<Visit> visits;
};

void PrintTo(const Choices &choices, std::ostream *out)
{
    *out << choices.name;
}

const Paths allOfD4 = {"d4", "d4/d3", "d4/d3/d2", "d4/d6"};

const Choices choicesTable[] = {
    {"FolderTickedBringsBackItsSubfolders", {{{"d4"}, allOfD4}, {{"d4"}, {}}}},
    {"SubfolderUntickedAfterItsFolderStaysOut",
     {{{"d4"}, allOfD4}, {{"d4", "d4/d3"}, {"d4/d3", "d4/d3/d2"}}, {{"d4/d3"}, {}}}},
    {"SubfolderLeftOutEarlierComesBackWithItsFolder",
     {{{"d4/d3"}, {"d4/d3", "d4/d3/d2"}}, {{"d4"}, allOfD4}, {{"d4"}, {}}}},
    {"DeepFolderTickedBringsBackItsParentsOnly", {{{"d4"}, allOfD4}, {{"d4/d3/d2"}, {"d4/d6"}}, {{"d4/d6"}, {}}}},
    {"SiblingsKeepTheirOwnChoice",
     {{{"d5", "d4/d6"}, {"d5", "d4/d6"}}, {{"d5"}, {"d4/d6"}}, {{"d4"}, allOfD4}, {{"d4"}, {}}}},
    {"ThreeLevelsTickedAndUntickedInOneVisit",
     {{{"d4/d3"}, {"d4/d3", "d4/d3/d2"}}, {{"d4/d3/d2", "d4/d3/d2"}, {"d4/d3/d2"}}, {{"d4/d3/d2"}, {}}}},
};

class SelectiveSyncChoices : public ::testing::TestWithParam<Choices>
{
};

bool atOrBelowAny(const std::string &key, const Paths &folders)
{
    for (const std::string &folder : folders) {
        if (key == "/" + folder || key.compare(0, folder.size() + 2, "/" + folder + "/") == 0)
            return true;
    }
    return false;
}

// After each use of the dialog, what it showed ticked, what the folder cache holds, what the next
// refresh leaves on disk and what the dialog shows when opened again are one and the same.
TEST_P(SelectiveSyncChoices, DialogSavedChoiceAndDiskAgree)
{
    SyncScenario scenario;
    const Paths folders = {"d4", "d4/d3", "d4/d3/d2", "d4/d6", "d5"};
    for (const std::string &folder : folders)
        scenario.serverMkdir(folder);
    for (const char *file : {"top.txt", "d4/f1.txt", "d4/d3/f2.txt", "d4/d3/d2/f3.txt", "d4/d6/f6.txt", "d5/f5.txt"})
        scenario.serverWrite(file, file);
    SyncScenario::Device *device = scenario.addDevice("laptop");
    ASSERT_NE(device, nullptr);
    ASSERT_EQ(scenario.refresh(*device), 1);
    ASSERT_TRUE(scenario.converged());
    const SyncScenario::Tree server = scenario.serverTree();

    int number = 0;
    for (const Visit &visit : GetParam().visits) {
        SCOPED_TRACE("visit " + std::to_string(++number));
        Paths wanted;
        for (const std::string &folder : folders) {
            if (!visit.leftOut.count(folder))
                wanted.insert(folder);
        }
        Paths ticked;
        {
            DialogSession dialog(*device);
            ASSERT_TRUE(dialog.read());
            ASSERT_EQ(text(dialog.shown(false)), text(folders));
            for (const std::string &click : visit.clicks)
                ASSERT_TRUE(dialog.click(click));
            ticked = dialog.shown(true);
            QTest::mouseClick(dialog.button("m_okButton"), Qt::LeftButton);
            ASSERT_TRUE(dialog.applied());
        }
        EXPECT_EQ(text(ticked), text(wanted)) << "shown ticked";
        {
            FolderCache saved(*device);
            ASSERT_TRUE(saved.manager().readCache(false));
            EXPECT_EQ(text(relative(*device, saved.manager().getEnabledEntriesPath())), text(ticked)) << "saved enabled";
            EXPECT_EQ(text(relative(*device, saved.manager().getDisabledEntriesPath())), text(visit.leftOut))
                << "saved disabled";
        }
        ASSERT_EQ(scenario.refresh(*device), 1) << device->log();
        SyncScenario::Tree expected;
        for (const auto &[key, entry] : server) {
            if (!atOrBelowAny(key, visit.leftOut))
                expected[key] = entry;
        }
        EXPECT_EQ(SyncScenario::describe(device->tree()), SyncScenario::describe(expected)) << "on disk";
        EXPECT_EQ(SyncScenario::describe(scenario.serverTree()), SyncScenario::describe(server)) << "on the server";
        {
            DialogSession again(*device);
            ASSERT_TRUE(again.read());
            EXPECT_EQ(text(again.shown(true)), text(ticked)) << "shown ticked when opened again";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Sequences, SelectiveSyncChoices, ::testing::ValuesIn(choicesTable),
                         [](const ::testing::TestParamInfo<Choices> &info) { return std::string(info.param.name); });

} // namespace
