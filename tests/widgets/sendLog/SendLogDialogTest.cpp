/*
 * Drives the log dialog the way a user does, against the test server and the brand's own logs
 * folder. Tests write log files, let the dialog load them in the background and wait until the
 * send button is enabled, the sign that loading has ended. From there they check the text shown,
 * the scroll position, the hidden debug switch and the outcome of sending. One test also compares
 * the button colours of this dialog and the selective-sync dialog under the application's style
 * sheet.
 */
#include "widgets/sendLog/SendLogDialog.h"

#include "app/common/AppConfig.h"
#include "app/common/BrandingInterface.h"
#include "components/utils/ApplicationSetup.h"
#include "components/utils/RefreshState.h"
#include "support/TestBrand.h"
#include "support/TestServerFixture.h"
#include "support/WaitFor.h"
#include "support/WindowAnswerer.h"
#include "widgets/dialogs/ClickableLabel.h"
#include "widgets/dialogs/ErrorMessageBox.h"
#include "widgets/selectiveSync/SelectiveSyncDialog.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTest>

namespace {

class SendLogDialogTest : public TestServerFixture
{
protected:
    SendLogDialogTest()
        : TestServerFixture("secret")
    {
    }
    void SetUp() override
    {
        TestServerFixture::SetUp();
        ASSERT_NE(testBrand(), nullptr);
        config->setUserId("4242");
        // This is the folder the application itself would use for the brand, not a temporary one,
        // so files left by an earlier test are removed before it is created anew.
        folder = QString::fromStdString(AppConfig::getLogsFolder(testBrand()));
        QDir(folder).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(folder));
    }
    void write(const QString &name, const QByteArray &content) const
    {
        QFile file(folder + "/" + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    QString folder;
};

TEST_F(SendLogDialogTest, ShowsTheCurrentLogsWithoutBackups)
{
    write("applog.txt", "first\nsecond\n");
    write("applog_1.txt", "backup\n");
    write("synclog.txt", "sync\n");
    SendLogDialog dialog(testBrand(), config);
    auto *send = dialog.findChild<QPushButton *>("m_sendButton");
    auto *view = dialog.findChild<QPlainTextEdit *>("m_logTextEdit");
    dialog.loadLogs();
    // loadLogs() returns before the text is there; the button stays disabled until the load has
    // finished.
    EXPECT_FALSE(send->isEnabled());
    ASSERT_TRUE(waitFor([&] { return send->isEnabled(); }, 10000));
    // The files follow each other under a heading with their name, and applog_1.txt is left out as
    // a backup.
    EXPECT_EQ(view->toPlainText(), "**** applog.txt****\nfirst\nsecond\n**** synclog.txt****\nsync\n");
    EXPECT_TRUE(dialog.windowTitle().endsWith(" - Troubleshooting"));
    QDir(folder).removeRecursively();
    // A folder that no longer exists gives an empty text, not an error.
    EXPECT_EQ(readLogsContent(folder), QString());
}

// A long log opens at its newest line, at the bottom, as a person reads a log.
TEST_F(SendLogDialogTest, ALongLogOpensAtItsNewestLine)
{
    QByteArray lines;
    for (int i = 1; i <= 2000; ++i)
        lines += "line " + QByteArray::number(i) + "\n";
    write("applog.txt", lines);
    SendLogDialog dialog(testBrand(), config);
    // The dialog is shown before loading, so the view has its real size when the text arrives.
    dialog.show();
    auto *send = dialog.findChild<QPushButton *>("m_sendButton");
    auto *view = dialog.findChild<QPlainTextEdit *>("m_logTextEdit");
    dialog.loadLogs();
    ASSERT_TRUE(waitFor([&] { return send->isEnabled(); }, 10000));
    // Lets layout and scroll events that are still queued run before the scroll bar is read.
    QCoreApplication::processEvents();
    QScrollBar *bar = view->verticalScrollBar();
    // Without a range to scroll, the next check would pass as 0 == 0.
    EXPECT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum());
    // The last line of the log is drawn in the view.
    const QTextBlock bottom = view->cursorForPosition(QPoint(4, view->viewport()->height() - 4)).block();
    EXPECT_TRUE(bottom.text() == "line 2000" || bottom.text().isEmpty()) << bottom.text().toStdString();
}

// The buttons of the log and selective-sync dialogs are drawn by the application's style rules,
// not natively: the main action outlined in the brand's colour, Cancel as a flat link.
TEST_F(SendLogDialogTest, DialogButtonsFollowTheApplicationsStyle)
{
    // The style sheet applies to the whole application, so it is cleared at the end to keep it
    // from the tests that follow.
    qApp->setStyleSheet(buildStyleSheet(*testBrand()));
    const QColor main(testBrand()->getMainColor());
    // The colour just inside the button's left edge: its border, or the background without one.
    const auto edge = [](QWidget *button) { return button->grab().toImage().pixelColor(0, button->height() / 2); };
    const auto textColour = [](QWidget *button) { return button->palette().color(QPalette::ButtonText); };
    RefreshState refresh;
    SendLogDialog log(testBrand(), config);
    SelectiveSyncDialog selective(testBrand(), refresh);
    // The casts give both pointers the common type QDialog *, which the braced list needs.
    for (QDialog *dialog : {static_cast<QDialog *>(&log), static_cast<QDialog *>(&selective)}) {
        SCOPED_TRACE(dialog->metaObject()->className());
        dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
        auto *action = dialog->findChild<QPushButton *>(dialog == &log ? "m_sendButton" : "m_okButton");
        auto *cancel = dialog->findChild<QPushButton *>("m_cancelButton");
        ASSERT_TRUE(action && cancel);
        // No logs were loaded here, so the main action is enabled by hand to compare its enabled
        // look.
        action->setEnabled(true);
        EXPECT_EQ(edge(action), main) << "the main action has no outline";
        EXPECT_EQ(edge(cancel), QColor(Qt::white)) << "Cancel is no flat link";
        EXPECT_EQ(textColour(cancel), main);
        dialog->hide();
    }
    qApp->setStyleSheet(QString());
}

TEST_F(SendLogDialogTest, TenthClickOnThePromptRevealsTheDebugSwitchWhichIsSavedAtOnce)
{
    SendLogDialog dialog(testBrand(), config);
    dialog.show();
    auto *prompt = dialog.findChild<ClickableLabel *>("m_promptLabel");
    auto *debug = dialog.findChild<QCheckBox *>("m_debugModeCheckBox");
    for (int i = 0; i < 9; ++i)
        QTest::mouseClick(prompt, Qt::LeftButton);
    // Nine clicks must not be enough; the next one is the tenth.
    EXPECT_FALSE(debug->isVisible());
    QTest::mouseClick(prompt, Qt::LeftButton);
    ASSERT_TRUE(debug->isVisible());
    QTest::mouseClick(debug, Qt::LeftButton, {}, debug->rect().center());
    EXPECT_TRUE(config->isDebugMode());
    // Written to the file at once.
    config->setDebugMode(false);
    // The value in memory was just set to false, so a true after read() can come from the file
    // alone.
    ASSERT_TRUE(config->read());
    EXPECT_TRUE(config->isDebugMode());
    QTest::mouseClick(debug, Qt::LeftButton, {}, debug->rect().center());
    ASSERT_TRUE(config->read());
    EXPECT_FALSE(config->isDebugMode());
}

TEST_F(SendLogDialogTest, SendDeliversTheLogsOrKeepsTheDialogOpen)
{
    write("applog.txt", "app\n");
    write("synclog.txt", "sync\n");
    // The failing round comes first. Each round has its own dialog, and the single stored log
    // counted at the end belongs to the second round.
    for (bool fail : {true, false}) {
        SCOPED_TRACE(fail);
        if (fail) {
            testserver::FaultInjector::FailRule rule;
            rule.match.path = "/client-log";
            rule.httpStatus = 500;
            server.faults().failNext(rule);
        }
        SendLogDialog dialog(testBrand(), config);
        dialog.loadLogs();
        auto *send = dialog.findChild<QPushButton *>("m_sendButton");
        ASSERT_TRUE(waitFor([&] { return send->isEnabled(); }, 10000));
        dialog.show();
        QString shown;
        // Set up before the click, because the message box appears as a result of it. The callback
        // keeps the text and presses the default button, so the box does not block the test.
        WindowAnswerer<MsgBox> answer([&](MsgBox &box) {
            shown = box.text();
            box.defaultButtonWidget()->click();
        });
        QTest::mouseClick(send, Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return !shown.isEmpty(); }, 10000));
        EXPECT_EQ(shown, fail ? "Oops! An error occurred sending the log. Please try again later." : "Log successfully sent");
        // After a failure the dialog is still open with result 0, ready for another try; after a
        // success it has closed as accepted.
        EXPECT_EQ(dialog.isVisible(), fail);
        EXPECT_EQ(dialog.result(), fail ? 0 : int(QDialog::Accepted));
    }
    EXPECT_EQ(server.state().clientLogs().size(), 1u);
}

} // namespace
