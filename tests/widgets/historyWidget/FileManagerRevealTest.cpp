#include "common/client/ClientConfig.h"
#include "support/WaitFor.h"
#include "widgets/historyWidget/FileManagerReveal.h"
#include "widgets/historyWidget/HistoryWidget.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDesktopServices>
#include <QProcess>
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
    void open(const QUrl &url) { opened << url; }
};

TEST(FileManagerRevealTest, WithoutAFileManagerServiceTheItemsFolderOpens)
{
    // No session bus at all.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler("file", &catcher, "open");
    showInFileManager("/home/alice/Test App/Docs/a \"quoted\" name.txt");
    EXPECT_EQ(catcher.opened, QList<QUrl>{QUrl::fromLocalFile("/home/alice/Test App/Docs")});
    // From a pool thread the folder opens on the main thread.
    catcher.opened.clear();
    QtConcurrent::run([] { showInFileManager("/home/alice/Test App/b.txt"); }).waitForFinished();
    ASSERT_TRUE(waitFor([&] { return !catcher.opened.isEmpty(); }, 5000));
    EXPECT_EQ(catcher.opened, QList<QUrl>{QUrl::fromLocalFile("/home/alice/Test App")});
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
    bus.start(daemon, {"--session", "--nofork", "--nopidfile", "--address=" + address});
    ASSERT_TRUE(bus.waitForStarted());
    ASSERT_TRUE(waitFor([&] { return QFile::exists(folder.path() + "/bus"); }, 5000));
    qputenv("DBUS_SESSION_BUS_ADDRESS", address.toUtf8());

    FakeFileManager fileManager;
    QDBusConnection connection = QDBusConnection::sessionBus();
    ASSERT_TRUE(connection.isConnected());
    ASSERT_TRUE(connection.registerService("org.freedesktop.FileManager1"));
    ASSERT_TRUE(connection.registerObject("/org/freedesktop/FileManager1", &fileManager, QDBusConnection::ExportAllSlots));
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler("file", &catcher, "open");

    ClientConfig *config = ClientConfig::getInstance("Corvane Test/FileManagerReveal", "sapi");
    ASSERT_NE(config, nullptr);
    {
        HistoryWidget row("/home/alice/Test App/a \"b\" c.txt", "5", nullptr, *config);
        row.setFilepath("/home/alice/Test App/a \"b\" c.txt");
        row.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&row));
        QTest::mouseClick(&row, Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return !fileManager.shown.isEmpty(); }, 10000));
    }
    EXPECT_EQ(fileManager.shown, QStringList{QUrl::fromLocalFile("/home/alice/Test App/a \"b\" c.txt").toString()});
    EXPECT_TRUE(catcher.opened.isEmpty());
    QDesktopServices::unsetUrlHandler("file");
    delete config;
    bus.terminate();
    bus.waitForFinished();
}

#include "FileManagerRevealTest.moc"
