#include "widgets/dialogs/ProgressDialog.h"
#include "widgets/dialogs/RaiseDialog.h"

#include <gtest/gtest.h>

#include <QTest>

TEST(DialogsTest, ProgressDialogIsABusyBarThatEscapeCannotClose)
{
    ProgressDialog dialog;
    EXPECT_EQ(dialog.minimum(), 0);
    EXPECT_EQ(dialog.maximum(), 0);
    EXPECT_EQ(dialog.windowModality(), Qt::WindowModal);
    EXPECT_TRUE(dialog.windowFlags() & Qt::FramelessWindowHint);
    dialog.setLabelText("Cancelling the refresh, please wait...");
    EXPECT_GT(dialog.width(), QFontMetrics(dialog.font()).horizontalAdvance("Cancelling the refresh, please wait..."));

    dialog.open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_TRUE(dialog.isVisible());
    QTest::keyClick(&dialog, Qt::Key_Return);
    dialog.close();
    EXPECT_FALSE(dialog.isVisible());
}

TEST(DialogsTest, RaiseDialogIsNonModalWithoutHelpOrMaximise)
{
    RaiseDialog dialog;
    EXPECT_FALSE(dialog.isModal());
    const Qt::WindowFlags flags = dialog.windowFlags();
    EXPECT_FALSE(flags & Qt::WindowContextHelpButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(flags & Qt::CustomizeWindowHint);
    dialog.show();
    EXPECT_TRUE(dialog.isVisible());
}
