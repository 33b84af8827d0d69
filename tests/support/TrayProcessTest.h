#pragma once

#include "support/WaitFor.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <vector>

// The staged programs as a person starts them: on an X display with a window manager and a tray
// host (scripts/with-display), in a HOME of their own per test. Started processes are killed at
// the end of the test.
class TrayProcessTest : public ::testing::Test
{
public:
    static QString stageFolder() { return QStringLiteral(SYNC_BUILD_DIR "/stage"); }

    // Runs a program to its end: what it printed on its standard output, trimmed.
    static QString run(const QString &program, const QStringList &arguments, const QProcessEnvironment &env,
                       int deadlineMs = 30000)
    {
        QProcess process;
        process.setProcessEnvironment(env);
        process.start(program, arguments);
        process.waitForFinished(deadlineMs);
        return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    }

protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "needs an X display with a tray host: run under scripts/with-display";
        ASSERT_TRUE(m_home.isValid());
        m_env = QProcessEnvironment::systemEnvironment();
        m_env.remove("QT_QPA_PLATFORM");
        m_env.insert("HOME", m_home.path());
        m_env.insert("XDG_CONFIG_HOME", m_home.path() + "/.config");
        m_env.insert("XDG_RUNTIME_DIR", m_home.path());
    }
    void TearDown() override
    {
        for (auto &process : m_started) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(5000);
            }
        }
    }

    QProcess &start(const QString &program, const QStringList &arguments,
                    QProcess::ProcessChannelMode channels = QProcess::ForwardedChannels)
    {
        m_started.push_back(std::make_unique<QProcess>());
        QProcess &process = *m_started.back();
        process.setProcessEnvironment(m_env);
        process.setProcessChannelMode(channels);
        process.start(program, arguments);
        EXPECT_TRUE(process.waitForStarted(m_deadlineMs));
        return process;
    }
    int finish(QProcess &process)
    {
        EXPECT_TRUE(waitFor([&] { return process.state() == QProcess::NotRunning; }, m_deadlineMs));
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        return process.exitCode();
    }

    // Logs the account in with the staged devlogin, the server's URL in the brand, and a root
    // folder in the test's HOME: the state the tray application leaves after a login.
    ::testing::AssertionResult logIn(const QString &url, const QString &user, const QString &password,
                                     const QString &root)
    {
        m_env.insert("TESTAPP_BRAND_SERVER_URL", url);
        if (!QDir().mkpath(root))
            return ::testing::AssertionFailure() << "cannot make " << root.toStdString();
        QProcess login;
        login.setProcessEnvironment(m_env);
        login.setProcessChannelMode(QProcess::MergedChannels);
        login.start(stageFolder() + "/bin/devlogin", {"--server", url, "--user", user, "--password", password, "--root", root});
        if (!login.waitForFinished(m_deadlineMs) || login.exitCode() != 0)
            return ::testing::AssertionFailure() << "devlogin: " << login.readAll().toStdString();
        return ::testing::AssertionSuccess();
    }

    QString log() const
    {
        QFile file(m_home.path() + "/.config/Corvane Labs/Test App/logs/applog.txt");
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    // The id of a viewable window of that exact title of the process; empty while there is none.
    // Tests run side by side on one display: only the process's own windows count.
    QString visibleWindow(const QProcess &process, const QString &title) const
    {
        const QString pid = QString::number(process.processId());
        return xdotool({"search", "--all", "--onlyvisible", "--pid", pid, "--name", "^" + title + "$"})
            .split('\n')
            .first();
    }
    // Its output, trimmed. A display busy with many clients can refuse the connection for a moment:
    // then it is tried again, for an empty answer would pass for "no such window". A --sync that
    // waits on a window gone meanwhile never ends: each call gets a third of the deadline, so that
    // the caller's own loop tries again.
    QString xdotool(const QStringList &arguments) const
    {
        QString output;
        waitFor([&] {
            QProcess process;
            process.setProcessEnvironment(m_env);
            process.start("xdotool", arguments);
            if (!process.waitForFinished(m_deadlineMs / 3)) {
                process.kill();
                process.waitForFinished(m_deadlineMs);
            }
            output = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
            return !process.readAllStandardError().contains("Can't open display");
        }, m_deadlineMs);
        return output;
    }
    // A window gives one of its fields the focus when it is first activated; until then typed keys
    // go nowhere.
    ::testing::AssertionResult activate(const QString &window) const
    {
        const bool active = waitFor([&] {
            xdotool({"windowactivate", window});
            return waitFor([&] { return xdotool({"getactivewindow"}) == window; }, 1000);
        }, m_deadlineMs);
        return active ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << "window never active";
    }
    // Keys and text go to the window that has the focus, as a person's do: each of these tests has
    // a display of its own, so no other test's window takes it.
    void pressKeys(const QString &window, const QStringList &keys) const
    {
        xdotool(QStringList{"windowfocus", "--sync", window, "key", "--clearmodifiers"} + keys);
    }
    void typeText(const QString &window, const QString &text) const
    {
        xdotool({"windowfocus", "--sync", window, "type", "--delay", "30", text});
    }
    // Answers a window of the process as a person would, with the Return key, until `answered`
    // holds (it waits a moment itself): a key that came while the window still settled is lost,
    // so it is pressed again.
    ::testing::AssertionResult answerWithReturn(const QProcess &process, const QString &title,
                                                const std::function<bool()> &answered) const
    {
        QString window;
        if (!waitFor([&] { return !(window = visibleWindow(process, title)).isEmpty(); }, m_deadlineMs)) {
            return ::testing::AssertionFailure()
                   << "no window \"" << title.toStdString() << "\"; the program "
                   << (process.state() == QProcess::NotRunning ? "ended with " + std::to_string(process.exitCode())
                                                               : std::string("runs"));
        }
        const bool done = waitFor([&] {
            pressKeys(window, {"Return"});
            return answered();
        }, m_deadlineMs);
        return done ? ::testing::AssertionSuccess()
                    : ::testing::AssertionFailure() << "Return in \"" << title.toStdString() << "\" never took effect";
    }
    // Answers the last message box of a program as a person would, with the Return key, until the
    // program ends.
    ::testing::AssertionResult dismissLastBox(QProcess &process, const QString &title) const
    {
        return answerWithReturn(process, title, [&] { return process.waitForFinished(2000); });
    }

    int m_deadlineMs = 30000;
    QTemporaryDir m_home;
    QProcessEnvironment m_env;
    std::vector<std::unique_ptr<QProcess>> m_started;
};
