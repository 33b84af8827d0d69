#include <gtest/gtest.h>

#ifdef SYNC_GUI_TEST_MAIN
#include <QApplication>
#else
#include <QCoreApplication>
#endif
#include <QDir>
#include <QTemporaryDir>

#include <cstdlib>

// Every test process runs with its own temporary HOME, so nothing a test writes can reach the
// user's real configuration, and tests never see each other's files.
int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);

    QTemporaryDir home(QDir::tempPath() + "/synctest-home-XXXXXX");
    if (!home.isValid()) {
        fprintf(stderr, "cannot create a temporary HOME\n");
        return 2;
    }
    if (qEnvironmentVariableIsSet("SYNC_KEEP_TEST_HOME"))
        home.setAutoRemove(false);
    const QByteArray path = home.path().toUtf8();
    setenv("HOME", path.constData(), 1);
    setenv("XDG_CONFIG_HOME", (path + "/.config").constData(), 1);
    setenv("XDG_CACHE_HOME", (path + "/.cache").constData(), 1);
    setenv("XDG_DATA_HOME", (path + "/.local/share").constData(), 1);
    const QByteArray runtime = path + "/run";
    QDir().mkpath(QString::fromUtf8(runtime));
    QFile::setPermissions(QString::fromUtf8(runtime), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    setenv("XDG_RUNTIME_DIR", runtime.constData(), 1);

#ifdef SYNC_GUI_TEST_MAIN
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
#else
    QCoreApplication app(argc, argv);
#endif
    return RUN_ALL_TESTS();
}
