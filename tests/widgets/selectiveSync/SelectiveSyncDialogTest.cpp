/*
 * Drives the folder choice dialog with simulated clicks and checks when OK is enabled, which lists
 * it hands over and what it does during a refresh. setup() loads the root and the enabled,
 * disabled and invalid paths, and after OK the new lists are read from the getters once
 * syncFoldersChanged has been emitted. A RefreshState shared with the dialog says whether a
 * refresh runs; if so, OK first asks and then waits. Those windows block the click that opens
 * them, so their answerers are created before it.
 */
#include "widgets/selectiveSync/SelectiveSyncDialog.h"

#include "components/utils/RefreshState.h"
#include "support/TestBrand.h"
#include "support/WaitFor.h"
#include "support/WindowAnswerer.h"
#include "widgets/dialogs/CancelRefreshWaitableDialog.h"
#include "widgets/dialogs/ProgressDialog.h"
#include "widgets/selectiveSync/SelectiveSyncModel.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QTreeView>

namespace {

using Paths = std::vector<std::string>;

class SelectiveSyncDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(testBrand(), nullptr);
        dialog = std::make_unique<SelectiveSyncDialog>(testBrand(), refresh);
    }
    QTreeView *tree() const { return dialog->findChild<QTreeView *>("m_foldersTreeView"); }
    QPushButton *ok() const { return dialog->findChild<QPushButton *>("m_okButton"); }
    // Goes down one level per name, searching just the children of the folder found before: {"p",
    // "c"} finds p at the top and then c below it. A missing name gives an invalid index.
    QModelIndex folder(const QStringList &names) const
    {
        QAbstractItemModel *model = tree()->model();
        QModelIndex current;
        for (const QString &name : names) {
            const QModelIndexList hits = model->match(model->index(0, 0, current), Qt::DisplayRole, name, 1, Qt::MatchExactly);
            if (hits.isEmpty())
                return QModelIndex();
            current = hits.first();
        }
        return current;
    }
    // Clicks the check box of the row, as a person does.
    void toggle(const QStringList &names)
    {
        const QModelIndex index = folder(names);
        // A failed assertion here returns from toggle() alone; the calling test runs on with the
        // failure recorded.
        ASSERT_TRUE(index.isValid());
        // A row under a collapsed parent has no visual rectangle, and a click outside the viewport
        // would miss, so the tree is unfolded and scrolled first.
        tree()->expandAll();
        tree()->scrollTo(index);
        const QRect row = tree()->visualRect(index);
        // The clicks move right in steps of 3 pixels and stop once the state differs from this
        // one; a further click on the box would switch it back.
        const Qt::CheckState before = Qt::CheckState(index.data(Qt::CheckStateRole).toInt());
        // The check box sits at the row's left edge.
        for (int x = row.left() + 2; x < row.left() + 40 && index.data(Qt::CheckStateRole).toInt() == before; x += 3)
            QTest::mouseClick(tree()->viewport(), Qt::LeftButton, {}, QPoint(x, row.center().y()));
        ASSERT_NE(index.data(Qt::CheckStateRole).toInt(), before) << names.join('/').toStdString();
    }

    // Declared before the dialog that is built with it, so it is destroyed after the dialog.
    RefreshState refresh;
    std::unique_ptr<SelectiveSyncDialog> dialog;
};

TEST_F(SelectiveSyncDialogTest, OkFollowsWhetherTheChoiceChanged)
{
    dialog->setup("/R", {"/R/a", "/R/p", "/R/p/c", "/R/s", "/R/s/x"}, {"/R/off"}, {"/R/bad"});
    dialog->show();
    EXPECT_EQ(dialog->windowTitle(), "Selective Sync");
    EXPECT_FALSE(ok()->isEnabled());
    // A lone folder off and on again: back to the start.
    toggle({"a"});
    EXPECT_TRUE(ok()->isEnabled());
    toggle({"a"});
    EXPECT_FALSE(ok()->isEnabled());
    // Below a ticked parent the parent's path is listed a second time.
    toggle({"p", "c"});
    toggle({"p", "c"});
    EXPECT_TRUE(ok()->isEnabled());
    // A second setup() also replaces the starting point that OK compares with, so the change left
    // over from p no longer counts.
    dialog->setup("/R", {"/R/s", "/R/s/x"}, {}, {});
    // A folder with subfolders off and on again: they come back with it, back to the start.
    toggle({"s"});
    // Unticking s has unticked x as well; Qt::Unchecked is 0 and so reads as false.
    EXPECT_FALSE(folder({"s", "x"}).data(Qt::CheckStateRole).toInt());
    toggle({"s"});
    EXPECT_FALSE(ok()->isEnabled());
    EXPECT_EQ(folder({"s", "x"}).data(Qt::CheckStateRole).toInt(), Qt::Checked);
}

TEST_F(SelectiveSyncDialogTest, OkHandsOverTheNewListsAndCancelNothing)
{
    dialog->setup("/R", {"/R/a", "/R/b"}, {"/R/c"}, {"/R/bad"});
    QSignalSpy spy(dialog.get(), &SelectiveSyncDialog::syncFoldersChanged);
    dialog->show();
    toggle({"b"});
    QTest::mouseClick(dialog->findChild<QPushButton *>("m_cancelButton"), Qt::LeftButton);
    EXPECT_EQ(spy.count(), 0);
    // The tick taken from b is not handed over on Cancel, so the list is still the one given to
    // setup().
    EXPECT_EQ(dialog->getDisabledDirList(), Paths{"/R/c"});

    dialog->setup("/R", {"/R/a", "/R/b"}, {"/R/c"}, {"/R/bad"});
    dialog->show();
    toggle({"b"});
    toggle({"c"});
    QTest::mouseClick(ok(), Qt::LeftButton);
    EXPECT_EQ(spy.count(), 1);
    EXPECT_FALSE(dialog->isVisible());
    // Paths is a vector here, so order counts too. With b switched off and c on, disabled goes
    // from {c} to {b} and enabled from {a, b} to {a, c}; the invalid list passes through
    // unchanged.
    EXPECT_EQ(dialog->getDisabledDirList(), Paths{"/R/b"});
    EXPECT_EQ(dialog->getEnabledDirList(), (Paths{"/R/a", "/R/c"}));
    EXPECT_EQ(dialog->getInvalidDirList(), Paths{"/R/bad"});
}

TEST_F(SelectiveSyncDialogTest, OkDuringARefreshWaitsForItsEndOrComesBack)
{
    dialog->setup("/R", {"/R/a", "/R/b"}, {}, {});
    QSignalSpy changed(dialog.get(), &SelectiveSyncDialog::syncFoldersChanged);
    QSignalSpy cancel(dialog.get(), &SelectiveSyncDialog::refreshCancelRequest);
    refresh.setRefreshRunning(true);
    dialog->show();
    toggle({"b"});

    // Declined: the dialog comes back with the tick kept, nothing emitted.
    {
        // The block ends this answerer before another one for the same dialog class is created
        // below.
        WindowAnswerer<CancelRefreshWaitableDialog> no([](CancelRefreshWaitableDialog &box) {
            QTest::mouseClick(box.findChild<QPushButton *>("m_noButton"), Qt::LeftButton);
        });
        QTest::mouseClick(ok(), Qt::LeftButton);
        EXPECT_EQ(no.answered(), 1);
    }
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(cancel.count(), 0);
    EXPECT_EQ(folder({"b"}).data(Qt::CheckStateRole).toInt(), Qt::Unchecked);

    // Accepted: the cancel is asked for, and the change waits until the refresh has ended.
    bool waited = false;
    WindowAnswerer<ProgressDialog> wait([&](ProgressDialog &) {
        waited = true;
        EXPECT_EQ(changed.count(), 0);
        // The refresh is ended by a timer rather than at once, so that the dialog really has to
        // wait. Nothing else ends it here, as the cancel signal is merely counted.
        QTimer::singleShot(50, [&] { refresh.setRefreshRunning(false); });
    });
    WindowAnswerer<CancelRefreshWaitableDialog> yes([](CancelRefreshWaitableDialog &box) {
        QTest::mouseClick(box.findChild<QPushButton *>("m_yesButton"), Qt::LeftButton);
    });
    QTest::mouseClick(ok(), Qt::LeftButton);
    EXPECT_TRUE(waited);
    EXPECT_EQ(cancel.count(), 1);
    // One emission in total: the declined OK added none, and the accepted one came after the
    // refresh had ended.
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(dialog->getDisabledDirList(), Paths{"/R/b"});
}

TEST(CancelRefreshWaitableDialog, AnswersAndTheirEffects)
{
    struct Case
    {
        const char *name;
        const char *button; // nullptr: Escape
        bool running;
        bool accepted;
        int requests;
    };
    // Yes sends a cancel request just while a refresh runs; after its end the answer is still
    // accepted, with 0 requests. Escape has the same effect as No.
    const Case cases[] = {{"no", "m_noButton", true, false, 0},
                          {"escape", nullptr, true, false, 0},
                          {"yes while running", "m_yesButton", true, true, 1},
                          {"yes after the end", "m_yesButton", false, true, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RefreshState refresh(c.running);
        CancelRefreshWaitableDialog box(*testBrand(), "Cancel?", refresh);
        box.setAcceptBtnText("Stop it");
        box.setRejectBtnText("Keep going");
        EXPECT_EQ(box.findChild<QPushButton *>("m_yesButton")->text(), "Stop it");
        EXPECT_EQ(box.buttonRole(box.findChild<QPushButton *>("m_noButton")), QMessageBox::RejectRole);
        QSignalSpy requests(&box, &CancelRefreshWaitableDialog::refreshCancelRequest);
        // The engine stops on the request.
        QObject::connect(&box, &CancelRefreshWaitableDialog::refreshCancelRequest, [&] {
            // Stopping 50 ms after the request leaves a gap in which an accepted box must keep
            // waiting. If exec() returned early, the last check would still find the refresh
            // running.
            QTimer::singleShot(50, [&] { refresh.setRefreshRunning(false); });
        });
        WindowAnswerer<CancelRefreshWaitableDialog> answer([&](CancelRefreshWaitableDialog &shown) {
            if (c.button)
                QTest::mouseClick(shown.findChild<QPushButton *>(c.button), Qt::LeftButton);
            else
                QTest::keyClick(&shown, Qt::Key_Escape);
        });
        box.exec();
        EXPECT_EQ(box.isAccepted(), c.accepted);
        EXPECT_EQ(requests.count(), c.requests);
        // A declined box leaves the refresh running, so its end is demanded for accepted cases
        // alone.
        EXPECT_FALSE(refresh.isRefreshRunning() && c.accepted);
    }
}

} // namespace
