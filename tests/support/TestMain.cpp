#include "common/utils/PlatformAdapter.h"

#include <gtest/gtest.h>

#ifdef SYNC_GUI_TEST_MAIN
#include <QApplication>
#else
#include <QCoreApplication>
#endif
#include <QDir>
#include <QTemporaryDir>

#include <cstdlib>
#include <memory>

namespace {

// HOME and the XDG folders that follow it, with a private runtime folder.
void useHome(const QByteArray &path)
{
    setenv("HOME", path.constData(), 1);
    setenv("XDG_CONFIG_HOME", (path + "/.config").constData(), 1);
    setenv("XDG_CACHE_HOME", (path + "/.cache").constData(), 1);
    setenv("XDG_DATA_HOME", (path + "/.local/share").constData(), 1);
    const QByteArray runtime = path + "/run";
    QDir().mkpath(QString::fromUtf8(runtime));
    QFile::setPermissions(QString::fromUtf8(runtime), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    setenv("XDG_RUNTIME_DIR", runtime.constData(), 1);
}

// Each test gets a HOME of its own, so that what one test leaves there never meets another test
// of the same process (the cases of a program run together, repeated or shuffled).
class HomePerTest : public ::testing::EmptyTestEventListener
{
public:
    HomePerTest(QByteArray processHome, bool keep)
        : m_processHome(std::move(processHome))
        , m_keep(keep)
    {
    }

    void OnTestStart(const ::testing::TestInfo &) override
    {
        m_home = std::make_unique<QTemporaryDir>(QDir::tempPath() + "/synctest-home-XXXXXX");
        if (!m_home->isValid()) {
            fprintf(stderr, "cannot create a temporary HOME\n");
            std::exit(2);
        }
        m_home->setAutoRemove(!m_keep);
        useHome(m_home->path().toUtf8());
        // The folders derived from the previous HOME are computed again.
        Corvane::PlatformAdapter::init(Corvane::PlatformAdapter::getAppContext(), true);
    }
    // The fixture is gone by now.
    void OnTestEnd(const ::testing::TestInfo &) override
    {
        useHome(m_processHome);
        m_home.reset();
        Corvane::PlatformAdapter::init(Corvane::PlatformAdapter::getAppContext(), true);
    }

private:
    QByteArray m_processHome;
    bool m_keep;
    std::unique_ptr<QTemporaryDir> m_home;
};

} // namespace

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
    const bool keep = qEnvironmentVariableIsSet("SYNC_KEEP_TEST_HOME");
    if (keep)
        home.setAutoRemove(false);
    useHome(home.path().toUtf8());
    // For a test that goes on as another user, which then owns what it removes at the end.
    setenv("SYNC_TEST_PROCESS_HOME", home.path().toUtf8().constData(), 1);

#ifdef SYNC_GUI_TEST_MAIN
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
#else
    QCoreApplication app(argc, argv);
#endif
    ::testing::UnitTest::GetInstance()->listeners().Append(new HomePerTest(home.path().toUtf8(), keep));
    return RUN_ALL_TESTS();
}
