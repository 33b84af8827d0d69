#include "common/client/ClientConfig.h"
#include "support/TestBrand.h"
#include "support/WaitFor.h"
#include "widgets/trayicon/TrayWidget.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QMovie>
#include <QPushButton>
#include <QTest>

namespace {

// The panel's activity animation decodes frames only while one of its labels shows it: an idle
// tray with a hidden panel, or a refresh that nobody looks at, costs no wake-ups.
TEST(LabelHoverWatcherTest, TheActivityAnimationRunsOnlyWhileItIsShown)
{
    ASSERT_NE(testBrand(), nullptr);
    ClientConfig *config = ClientConfig::getInstance("Corvane Test/LabelHoverWatcher", "sapi");
    ASSERT_NE(config, nullptr);
    ASSERT_TRUE(config->setUpUser("alice"));
    {
        TrayWidget panel(testBrand(), *config);
        auto *cancel = panel.findChild<QLabel *>("m_cancelLabel");
        ASSERT_NE(cancel, nullptr);
        QMovie *movie = cancel->movie();
        ASSERT_NE(movie, nullptr);
        const auto running = [&] { return movie->state() == QMovie::Running; };
        const auto stopped = [&] { return movie->state() != QMovie::Running; };

        QCoreApplication::processEvents();
        EXPECT_TRUE(stopped()) << "runs while nothing shows it";
        panel.setRefreshRunning(true);
        QCoreApplication::processEvents();
        EXPECT_TRUE(stopped()) << "runs while the panel is hidden";

        panel.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
        EXPECT_TRUE(waitFor(running, 10000)) << "a refresh in the open panel shows no animation";

        // Under the pointer the label shows the still picture.
        QEvent enter(QEvent::Enter);
        QApplication::sendEvent(cancel, &enter);
        EXPECT_EQ(cancel->movie(), nullptr);
        EXPECT_TRUE(waitFor(stopped, 10000));
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(cancel, &leave);
        EXPECT_EQ(cancel->movie(), movie);
        EXPECT_TRUE(waitFor(running, 10000));

        panel.setRefreshRunning(false);
        EXPECT_TRUE(waitFor(stopped, 10000)) << "runs after the refresh ended";

        // "Update now" shows the animation on its own label until the refresh starts.
        QTest::mouseClick(panel.findChild<QPushButton *>("m_refreshButton"), Qt::LeftButton);
        EXPECT_TRUE(waitFor(running, 10000));
        panel.hide();
        EXPECT_TRUE(waitFor(stopped, 10000)) << "runs after the panel was closed";
    }
    delete config;
}

} // namespace
