/*
 * Feeds the selective-sync tree model lists of folder paths and checks the tree it builds, the two
 * lists it gives back and the signals it sends. The small helpers turn folder names into an index
 * and read or set the tick through the model's ordinary data() and setData(), the way a view
 * would. Further tests put the model behind a tree view, let Qt's model tester watch it while
 * ticks change, and have the delegate paint its rows.
 */
#include "widgets/selectiveSync/SelectiveSyncModel.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QPixmap>
#include <QSignalSpy>
#include <QTest>
#include <QTreeView>

namespace {

// The index of a folder by its names below the root.
QModelIndex find(const SelectiveSyncModel &model, const QStringList &names)
{
    // An invalid index stands for the root, so the search starts among the top-level folders.
    QModelIndex current;
    for (const QString &name : names) {
        // The match is not recursive: it looks among the direct children of current and stops at
        // the first hit, so {"a", "b"} finds b under a and no other b.
        const QModelIndexList hits = model.match(model.index(0, 0, current), Qt::DisplayRole, name, 1, Qt::MatchExactly);
        if (hits.isEmpty())
            return QModelIndex();
        current = hits.first();
    }
    return current;
}

bool checked(const SelectiveSyncModel &model, const QStringList &names)
{
    // A partially checked state would count as not checked here.
    return model.data(find(model, names), Qt::CheckStateRole).toInt() == Qt::Checked;
}

void setChecked(SelectiveSyncModel &model, const QStringList &names, bool on)
{
    // A failed ASSERT returns from this helper and not from the calling test, which goes on with
    // the failure recorded.
    ASSERT_TRUE(find(model, names).isValid()) << names.join('/').toStdString();
    ASSERT_TRUE(model.setData(find(model, names), on ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole));
}

TEST(SelectiveSyncModel, BuildsTheTreeSortedWithoutCaseAndOneItemPerFolder)
{
    // The arguments are the root, the enabled, the disabled and the invalid folders. "/R/B" is in
    // two lists yet gives one row, and "a" comes from its two subfolders without being listed
    // itself, which makes three top rows. A case-sensitive sort would put "B" before "a".
    SelectiveSyncModel model("/R", {"/R/B", "/R/a/b"}, {"/R/a/c", "/R/B"}, {"/R/bad"});
    ASSERT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.index(0, 0).data().toString(), "a");
    EXPECT_EQ(model.index(1, 0).data().toString(), "B");
    EXPECT_EQ(model.index(2, 0).data().toString(), "bad");
    EXPECT_EQ(model.rowCount(model.index(0, 0)), 2);
    EXPECT_EQ(model.rowCount(model.index(0, 0).siblingAtColumn(0)), 2);
    EXPECT_EQ(model.columnCount(model.index(0, 0)), 1);
    // a is only a step towards a/b: shown unticked.
    EXPECT_FALSE(checked(model, {"a"}));
    EXPECT_TRUE(checked(model, {"a", "b"}));
    // An invalid folder can be selected but is neither enabled nor checkable, unlike "B" on the
    // next line.
    EXPECT_EQ(model.flags(find(model, {"bad"})), Qt::ItemIsSelectable);
    EXPECT_EQ(model.flags(find(model, {"B"})), Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
    EXPECT_FALSE(model.data(find(model, {"B"}), Qt::DecorationRole).isValid());
    EXPECT_FALSE(model.parent(find(model, {"a"})).isValid());
    EXPECT_EQ(model.parent(find(model, {"a", "c"})), find(model, {"a"}));
}

// Only the leading root path is taken off: a folder whose path holds the root path again, or
// whose name begins like the root's, stays where it is.
TEST(SelectiveSyncModel, OnlyTheLeadingRootPathIsTakenOff)
{
    const QString root = "/srv/Test App";
    // Taking the root out wherever it occurs would turn the first path into "/BackupOld", the name
    // looked for at the end of this test.
    SelectiveSyncModel model(root, {root + "/Backup/srv/Test App/Old", root + "/Test App", root + "/x/Test App/y"},
                             {}, {});
    ASSERT_EQ(model.rowCount(), 3);
    EXPECT_TRUE(find(model, {"Backup", "srv", "Test App", "Old"}).isValid());
    EXPECT_TRUE(checked(model, {"Backup", "srv", "Test App", "Old"}));
    EXPECT_TRUE(find(model, {"Test App"}).isValid());
    EXPECT_TRUE(checked(model, {"Test App"}));
    EXPECT_TRUE(checked(model, {"x", "Test App", "y"}));
    EXPECT_FALSE(find(model, {"BackupOld"}).isValid());
}

TEST(SelectiveSyncModel, TickingGoesUpAndUntickingGoesDown)
{
    // One row gives the lists at the start, the folder to toggle and the lists afterwards, in
    // exact order and with repeats. dataChanges counts dataChanged signals, not the paths that
    // moved between the lists.
    struct Case
    {
        const char *name;
        QStringList enabled, disabled;
        QStringList folder;
        bool tick;
        QStringList enabledAfter, disabledAfter;
        int dataChanges;
        QStringList invalid = {};
    };
    // The order of enabledAfter shows the order of work: the ticked folder is appended first, then
    // its parent, then what lies below. Ticking a/b in the middle-folder row therefore gives
    // "/R/a/b", "/R/a", "/R/a/b/c", with three dataChanged signals. Unticking the step folder "a"
    // signals twice though one path moves, because "a" itself is in no list.
    const Case cases[] = {
        {"tick below a ticked parent appends the parent again", {"/R/a"}, {"/R/a/b"}, {"a", "b"}, true,
         {"/R/a", "/R/a/b", "/R/a"}, {}, 2},
        {"untick moves the folder and its subfolders", {"/R/a", "/R/a/b"}, {}, {"a"}, false,
         {}, {"/R/a", "/R/a/b"}, 2},
        {"untick of a step folder still visits the children", {"/R/a/b"}, {}, {"a"}, false,
         {}, {"/R/a/b"}, 2},
        {"untick of a disabled folder changes nothing", {"/R/a/b"}, {"/R/a"}, {"a"}, false,
         {"/R/a/b"}, {"/R/a"}, 0},
        {"tick brings back every level below", {}, {"/R/a", "/R/a/b", "/R/a/b/c"}, {"a"}, true,
         {"/R/a", "/R/a/b", "/R/a/b/c"}, {}, 3},
        {"tick of a middle folder brings back what is below it, not its siblings", {},
         {"/R/a", "/R/a/b", "/R/a/b/c", "/R/a/s"}, {"a", "b"}, true, {"/R/a/b", "/R/a", "/R/a/b/c"}, {"/R/a/s"}, 3},
        {"tick leaves a folder that cannot be synced out of both lists", {}, {"/R/a", "/R/a/ok"}, {"a"}, true,
         {"/R/a", "/R/a/ok"}, {}, 2, {"/R/a/bad"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SelectiveSyncModel model("/R", c.enabled, c.disabled, c.invalid);
        QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
        QSignalSpy changed(&model, &SelectiveSyncModel::changed);
        setChecked(model, c.folder, c.tick);
        EXPECT_EQ(model.getEnabledDirList(), c.enabledAfter);
        EXPECT_EQ(model.getDisabledDirList(), c.disabledAfter);
        EXPECT_EQ(changes.count(), c.dataChanges);
        // One toggle sends changed() once, however many folders it touches, and also in the row
        // where both lists stay as they were.
        EXPECT_EQ(changed.count(), 1);
    }
}

TEST(SelectiveSyncModel, AnInvalidFolderCannotBeToggledFromTheView)
{
    // The invalid folder belongs to neither list, so a toggle that got through would show up in
    // one of the two checks at the end.
    SelectiveSyncModel model("/R", {"/R/ok"}, {}, {"/R/bad"});
    QTreeView view;
    view.setModel(&model);
    view.show();
    const QModelIndex bad = find(model, {"bad"});
    QStyleOptionViewItem option;
    option.initFrom(&view);
    // A click on the row of a disabled item changes no list.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.visualRect(bad).topLeft() + QPoint(8, 8));
    EXPECT_EQ(model.getEnabledDirList(), QStringList{"/R/ok"});
    EXPECT_TRUE(model.getDisabledDirList().isEmpty());
}

TEST(SelectiveSyncModel, TesterRunsCleanOverTwoThousandFolders)
{
    QStringList enabled, disabled, invalid;
    // 20 top folders with 99 subfolders each make 2000 paths. Of j = 0 to 98, 33 are divisible by
    // 3 and go to the disabled list, 660 in total; the other 66 per top folder are enabled.
    for (int i = 0; i < 20; ++i) {
        const QString top = QString("/home/u/Cloud/top%1").arg(i);
        enabled << top;
        for (int j = 0; j < 99; ++j)
            (j % 3 ? enabled : disabled) << top + QString("/sub%1").arg(j);
    }
    // This folder lies below top0, so the count of top-level rows stays at 20.
    invalid << "/home/u/Cloud/top0/bad:name";
    SelectiveSyncModel model("/home/u/Cloud", enabled, disabled, invalid);
    // In Fatal mode the tester aborts the run at the first broken model rule, so it needs no check
    // of its own.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    ASSERT_EQ(model.rowCount(), 20);
    // Changes while the tester watches.
    setChecked(model, {"top3"}, false);
    setChecked(model, {"top3", "sub1"}, true);
    EXPECT_TRUE(checked(model, {"top3"}));
    // 660 at the start, top3 and its 66 ticked subfolders off, then sub1 and top3 on again.
    EXPECT_EQ(model.getDisabledDirList().size(), 725);
}

TEST(SelectiveSyncModel, DelegatePaintsTheRows)
{
    SelectiveSyncModel model("/R", {"/R/a folder with a long name"}, {"/R/b"}, {});
    QTreeView view;
    view.setModel(&model);
    // A view does not take ownership of its delegate; the view is passed as parent so that the
    // delegate is deleted with it.
    view.setItemDelegate(new SelectiveSyncItemDelegate(&view));
    view.resize(300, 200);
    view.show();
    // grab() renders the view into a pixmap, which runs the delegate's painting without a look at
    // the screen.
    QPixmap picture = view.grab();
    EXPECT_FALSE(picture.isNull());
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 100, 20);
    // Without WrapText the width ignores the 100 pixels of the rectangle; with it, the width stays
    // below them.
    EXPECT_EQ(textLayoutBounds(option).width(), 8388607);
    option.features |= QStyleOptionViewItem::WrapText;
    EXPECT_LT(textLayoutBounds(option).width(), 100);
}

} // namespace
