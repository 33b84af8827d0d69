#include "widgets/dialogs/ProgressDialog.h"
#include "widgets/dialogs/RaiseDialog.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QTest>

TEST(DialogsTest, ProgressDialogIsABusyBarThatEscapeCannotClose)
{
    ProgressDialog dialog;
    EXPECT_EQ(dialog.minimum(), 0);
    EXPECT_EQ(dialog.maximum(), 0);
    EXPECT_EQ(dialog.windowModality(), Qt::WindowModal);
    // A frame with a title, but nothing in it that would end the wait.
    EXPECT_FALSE(dialog.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(dialog.windowFlags() & Qt::WindowTitleHint);
    EXPECT_FALSE(dialog.windowFlags() & Qt::WindowCloseButtonHint);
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

// Over a window, the busy box stands below it, or above it when the screen has no room below, or
// at the screen's foot when it has room on neither side: never over the window's top, where its
// words begin. It carries the window's title.
TEST(DialogsTest, ProgressDialogStandsBesideItsWindow)
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    struct Row
    {
        const char *name;
        int windowTop;
        int windowHeight;
    };
    for (const Row &row : {Row{"room below", screen.top(), 200}, Row{"room above only", screen.bottom() - 200, 200},
                           Row{"room on neither side", screen.top(), screen.height()}}) {
        SCOPED_TRACE(row.name);
        QWidget window;
        window.setWindowTitle("Test App - Get link");
        window.setGeometry(screen.left() + 100, row.windowTop, 400, row.windowHeight);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        ProgressDialog box(&window);
        box.setLabelText("Getting link information, please wait...");
        box.open();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
        const QRect area = box.frameGeometry();
        const QRect windowArea = window.frameGeometry();
        EXPECT_TRUE(screen.contains(area));
        if (row.windowHeight < screen.height() / 2)
            EXPECT_FALSE(area.intersects(windowArea));
        else
            EXPECT_EQ(area.bottom(), screen.bottom());
        EXPECT_EQ(box.windowTitle(), "Test App - Get link");
        box.close();
    }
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
