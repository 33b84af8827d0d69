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

// Opens the device's folder cache, shows the dialog with its choice, clicks the folder's check
// box and OK, and saves the new choice as the settings panel does.
void toggleInDialog(const SyncScenario::Device &device, const QString &name)
{
    const std::string cache = folderCache(device);
    ASSERT_FALSE(cache.empty());
    Corvane::OVStoreLocalPathDecorator store(std::make_unique<Corvane::OVFolderItemsStore>("folder_items", cache),
                                             device.root(), "local_item_path");
    SelectiveSyncManager manager(std::make_unique<FoldersStoreDataHandler>(&store));
    ASSERT_TRUE(manager.readCache(false));
    RefreshState refresh;
    SelectiveSyncDialog dialog(testBrand(), refresh);
    dialog.setup(device.root(), manager.getEnabledEntriesPath(), manager.getDisabledEntriesPath(), manager.getInvalidEntriesPath());
    bool applied = false;
    QObject::connect(&dialog, &SelectiveSyncDialog::syncFoldersChanged, [&] {
        applied = true;
        manager.setEnabledEntriesByPath(dialog.getEnabledDirList());
        manager.setDisabledEntriesByPath(dialog.getDisabledDirList());
        manager.saveCache(false);
    });
    dialog.show();
    auto *tree = dialog.findChild<QTreeView *>("m_foldersTreeView");
    const QModelIndexList hits = tree->model()->match(tree->model()->index(0, 0), Qt::DisplayRole, name, 1, Qt::MatchExactly);
    ASSERT_EQ(hits.size(), 1) << name.toStdString();
    const QModelIndex index = hits.first();
    const int before = index.data(Qt::CheckStateRole).toInt();
    const QRect row = tree->visualRect(index);
    for (int x = row.left() + 2; x < row.left() + 40 && index.data(Qt::CheckStateRole).toInt() == before; x += 3)
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, QPoint(x, row.center().y()));
    ASSERT_NE(index.data(Qt::CheckStateRole).toInt(), before);
    QTest::mouseClick(dialog.findChild<QPushButton *>("m_okButton"), Qt::LeftButton);
    ASSERT_TRUE(applied);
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

} // namespace
