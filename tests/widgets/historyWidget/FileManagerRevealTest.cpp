/*
 * Checks how an item is revealed on a Linux desktop, from the best case down to the worst: a file
 * manager on D-Bus is asked to show the item, otherwise its folder is opened, and if that fails
 * too an error box names the folder. Each test builds its desktop from environment variables, a
 * URL handler and, for the first case, a private bus daemon. These settings belong to the whole
 * process, so they are made before the click that depends on them.
 */
#include "common/client/ClientConfig.h"
#include "support/WaitFor.h"
#include "widgets/historyWidget/FileManagerReveal.h"
#include "support/TestBrand.h"
#include "support/WindowAnswerer.h"
#include "widgets/dialogs/ErrorMessageBox.h"
#include "widgets/historyWidget/HistoryWidget.h"
#include "widgets/trayicon/ClientTrayIcon.h"
#include "widgets/trayicon/TrayWidget.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDesktopServices>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QtConcurrent>

// Stands in for the desktop's file manager on a private session bus.
class FakeFileManager : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public:
    QStringList shown;

public slots:
    // Exported by name and argument types, so both must match the D-Bus call. startupId is unused
    // but has to stay, since without it the signature would differ.
    void ShowItems(const QStringList &uris, const QString &startupId)
    {
        Q_UNUSED(startupId)
        shown << uris;
    }
};

// Takes the URLs that the desktop services would open.
class UrlCatcher : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> opened;

public slots:
    // QDesktopServices finds this method by the name given to setUrlHandler(), so it must remain a
    // slot that takes a QUrl.
    void open(const QUrl &url) { opened << url; }
};

TEST(FileManagerRevealTest, WithoutAFileManagerServiceTheItemsFolderOpens)
{
    // No session bus at all.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler("file", &catcher, "open");
    // On the main thread the folder is opened before the call returns, so the result can be
    // checked without waiting. The file name is dropped and its parent folder is what opens.
    showInFileManager("/home/alice/Test App/Docs/a \"quoted\" name.txt");
    EXPECT_EQ(catcher.opened, QList<QUrl>{QUrl::fromLocalFile("/home/alice/Test App/Docs")});
    // From a pool thread the folder opens on the main thread.
    catcher.opened.clear();
    // waitForFinished() blocks the main thread, so the pool thread must hand the opening over
    // without waiting for it; otherwise both would wait for each other. The folder opens later,
    // while waitFor() runs.
    QtConcurrent::run([] { showInFileManager("/home/alice/Test App/b.txt"); }).waitForFinished();
    ASSERT_TRUE(waitFor([&] { return !catcher.opened.isEmpty(); }, 5000));
    EXPECT_EQ(catcher.opened, QList<QUrl>{QUrl::fromLocalFile("/home/alice/Test App")});
    // The handler is registered for the whole process, so it is taken out before another test sets
    // up its own desktop.
    QDesktopServices::unsetUrlHandler("file");
}

TEST(FileManagerRevealTest, AClickOnARowShowsTheItemInTheFileManager)
{
    const QString daemon = QStandardPaths::findExecutable("dbus-daemon");
    if (daemon.isEmpty())
        GTEST_SKIP() << "no dbus-daemon";
    QTemporaryDir folder;
    const QString address = "unix:path=" + folder.path() + "/bus";
    QProcess bus;
    // With --nofork the daemon stays the direct child of this process, so terminate() at the end
    // reaches it. The printed address is the line that the wait below looks for.
    bus.start(daemon, {"--session", "--nofork", "--nopidfile", "--address=" + address, "--print-address"});
    ASSERT_TRUE(bus.waitForStarted());
    // The daemon prints its address once it takes connections; its socket file comes earlier.
    ASSERT_TRUE(waitFor([&] { return bus.canReadLine() || bus.waitForReadyRead(50); }, 10000));
    // Must precede sessionBus(), which takes the address from this variable when it opens the
    // connection.
    qputenv("DBUS_SESSION_BUS_ADDRESS", address.toUtf8());

    FakeFileManager fileManager;
    QDBusConnection connection = QDBusConnection::sessionBus();
    ASSERT_TRUE(connection.isConnected());
    // The test process plays the file manager itself. Both the service name and the object path
    // have to be the standard ones, as the code under test looks for them there.
    ASSERT_TRUE(connection.registerService("org.freedesktop.FileManager1"));
    ASSERT_TRUE(connection.registerObject("/org/freedesktop/FileManager1", &fileManager, QDBusConnection::ExportAllSlots));
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler("file", &catcher, "open");

    ClientConfig *config = ClientConfig::getInstance("Corvane Test/FileManagerReveal", "sapi");
    ASSERT_NE(config, nullptr);
    {
        // The row is given *config, so this block ends its life before config is deleted below.
        HistoryWidget row("/home/alice/Test App/a \"b\" c.txt", "5", nullptr, *config);
        row.setFilepath("/home/alice/Test App/a \"b\" c.txt");
        row.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&row));
        QTest::mouseClick(&row, Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return !fileManager.shown.isEmpty(); }, 10000));
    }
    // The service receives the URL of the item itself, not of its folder, and exactly once. The
    // catcher staying empty shows that the folder fallback did not run as well.
    EXPECT_EQ(fileManager.shown, QStringList{QUrl::fromLocalFile("/home/alice/Test App/a \"b\" c.txt").toString()});
    EXPECT_TRUE(catcher.opened.isEmpty());
    QDesktopServices::unsetUrlHandler("file");
    delete config;
    bus.terminate();
    bus.waitForFinished();
}

// A desktop without any file manager or opener: "Open folder" and a click on a recent item tell the
// user where the folder is, instead of nothing happening.
TEST(FileManagerRevealTest, WithoutAnyFileManagerTheUserIsToldWhereTheFolderIs)
{
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
    QTemporaryDir emptyPath;
    const QByteArray path = qgetenv("PATH");
    // With an empty directory as the whole PATH, no opener program can be found. The two browser
    // variables are cleared because Qt on Linux would try the programs they name.
    qputenv("PATH", emptyPath.path().toUtf8());
    qunsetenv("BROWSER");
    qunsetenv("DEFAULT_BROWSER");
    ClientConfig *config = ClientConfig::getInstance("Corvane Test/FileManagerRevealNone", "sapi");
    ASSERT_NE(config, nullptr);
    QTemporaryDir root;
    ASSERT_TRUE(config->setRootFolderPath(root.path().toStdString()));

    struct Row
    {
        const char *name;
        std::function<void()> click;
        QString folder;
    };
    // Kept outside the lambdas so that the widgets outlive the click; the error box may appear
    // only after click() has returned.
    std::unique_ptr<HistoryWidget> row;
    std::unique_ptr<ClientTrayIcon> icon;
    // The rows differ in the folder to be named: a recent item leads to its own folder, Docs, and
    // the tray button to the root. Docs is never created, so the message has to give the path even
    // when nothing is there.
    const Row rows[] = {
        {"a recent item",
         [&] {
             row = std::make_unique<HistoryWidget>((root.path() + "/Docs/a.txt").toStdString(), "5", testBrand(), *config);
             row->setFilepath((root.path() + "/Docs/a.txt").toStdString());
             row->show();
             ASSERT_TRUE(QTest::qWaitForWindowExposed(row.get()));
             QTest::mouseClick(row.get(), Qt::LeftButton);
         },
         root.path() + "/Docs"},
        {"Open folder",
         [&] {
             icon = std::make_unique<ClientTrayIcon>(testBrand(), *config);
             icon->setState(TrayNotifyableInterface::TrayState::Online);
             auto *button = icon->panel()->findChild<QPushButton *>("m_driveButton");
             ASSERT_NE(button, nullptr);
             button->click();
         },
         root.path()},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        QStringList texts;
        // Made anew for each row, so answered() starts from zero, and made before the click so
        // that it is ready for the box.
        WindowAnswerer<ErrorMessageBox> answer([&](ErrorMessageBox &box) {
            texts << box.text();
            box.defaultButtonWidget()->click();
        });
        r.click();
        ASSERT_TRUE(waitFor([&] { return answer.answered() == 1; }, 10000)) << "nothing told the user";
        ASSERT_EQ(texts.size(), 1);
        EXPECT_TRUE(texts[0].startsWith("No file manager could be started")) << texts[0].toStdString();
        // The folder must stand alone on the last line. For the recent item, a message that ended
        // with just the root folder would fail.
        EXPECT_TRUE(texts[0].endsWith("\n" + r.folder)) << texts[0].toStdString();
    }
    qputenv("PATH", path);
    // Both widgets were built with *config, so they go before it is deleted.
    row.reset();
    icon.reset();
    delete config;
}

#include "FileManagerRevealTest.moc"
