#include "support/AppSimulation.h"

#include "support/SyncScenario.h"
#include "support/WaitFor.h"

#include "common/utils/Obfuscator.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QProcess>
#include <QTcpServer>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <cstdio>
#include <sstream>

namespace appsimulation {

namespace {

const char *const kindNames[] = {"write",     "mkdir",       "rename",      "remove", "refresh-b",
                                 "kill-tray", "stop-server", "remove-root", "pause",
                                 "fail",      "toggle-sync", "move-root",   "selective-sync",
                                 "logout",    "login"};
const int kindCount = int(sizeof(kindNames) / sizeof(kindNames[0]));
const QString trayProgram = QStringLiteral(SYNC_BUILD_DIR "/stage/bin/syncclient");
// Quiet time: a refresh that failed is tried again after a delay that grows, so the tray may
// need a few minutes to settle what the actions left.
const int quietDeadlineMs = 200000;
// The trees must stay equal over a few of the tray's poll intervals.
const int quietHoldMs = 7000;

std::string makeContent(const std::string &token, std::size_t size)
{
    std::string content;
    content.reserve(size);
    while (content.size() < size)
        content += token + "\n";
    content.resize(size);
    return content;
}

std::string md5(const std::string &content)
{
    return QCryptographicHash::hash(QByteArray::fromStdString(content), QCryptographicHash::Md5).toHex().toStdString();
}

std::string parentOf(const std::string &path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string join(const std::string &parent, const std::string &name)
{
    return parent.empty() ? name : parent + "/" + name;
}

bool isBelow(const std::string &path, const std::string &folder)
{
    return path == folder || (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0
                              && path[folder.size()] == '/');
}

// SyncScenario's trees key paths as "/a/b"; the actions use "a/b".
std::string key(const std::string &path)
{
    return "/" + path;
}

QString freeLoopbackPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return QString::number(probe.serverPort());
}

class Run
{
public:
    Run(std::uint64_t seed)
        : m_scenario(options())
        , m_random(seed)
    {
        m_outcome.seed = seed;
    }

    Outcome runSeed(const Options &options)
    {
        if (!setUp())
            return finish();
        for (int i = 0; i < options.actions && m_outcome.ok(); ++i) {
            Action action = plan();
            apply(action);
        }
        // Last, a file made on the tray's device once the others are still: it must reach the
        // server by the tray alone, whatever state the actions left it in.
        Action pause{Action::Pause, 'A', "", "", "", 0, 6000};
        apply(pause);
        Action last{Action::Write, 'A', "last.txt", "", "s" + std::to_string(m_outcome.seed) + "-last", 200, 0};
        apply(last);
        quiet();
        return finish();
    }

    Outcome replay(const Actions &actions)
    {
        if (!setUp())
            return finish();
        for (Action action : actions) {
            if (!m_outcome.ok())
                break;
            apply(action);
        }
        quiet();
        return finish();
    }

private:
    static testserver::TestServerOptions options()
    {
        testserver::TestServerOptions options;
        options.port = freeLoopbackPort().toInt();
        return options;
    }

    bool setUp()
    {
        m_a = m_scenario.addDevice("A");
        m_b = m_scenario.addDevice("B");
        if (!m_a || !m_b) {
            fail("setup", "a device could not log in");
            return false;
        }
        m_aRoot = m_a->root();
        startTray();
        if (!waitFor([&] { return trayLog().find("Refresh completed with status: ") != std::string::npos; }, 120000)) {
            fail("setup", "the tray never completed a refresh");
            return false;
        }
        return true;
    }

    void startTray()
    {
        m_tray = std::make_unique<QProcess>();
        QProcessEnvironment env = m_scenario.environment(*m_a);
        env.remove("QT_QPA_PLATFORM");
        env.insert("TESTAPP_BRAND_POLL_INTERVAL", "2");
        m_tray->setProcessEnvironment(env);
        m_tray->setStandardOutputFile(QProcess::nullDevice());
        m_tray->setStandardErrorFile(QProcess::nullDevice());
        m_tray->start(trayProgram, QStringList());
        if (!m_tray->waitForStarted(30000))
            fail("setup", "the tray did not start: " + m_tray->errorString().toStdString());
    }

    void stopTray()
    {
        if (m_tray && m_tray->state() != QProcess::NotRunning) {
            m_tray->kill();
            m_tray->waitForFinished(10000);
        }
    }

    bool trayAlive()
    {
        if (m_tray && m_tray->state() == QProcess::Running)
            return true;
        std::ostringstream text;
        text << "the tray ended by itself (exit " << (m_tray ? m_tray->exitCode() : -1)
             << (m_tray && m_tray->exitStatus() == QProcess::CrashExit ? ", crashed" : "") << ")";
        fail("crash", text.str());
        return false;
    }

    std::string trayLog() const
    {
        QFile in(QString::fromStdString(m_a->configFolder() + "/logs/applog.txt"));
        return in.open(QIODevice::ReadOnly) ? in.readAll().toStdString() : std::string();
    }

    void fail(const std::string &failureClass, const std::string &description)
    {
        m_outcome.failures.emplace(failureClass, description);
    }

    // ---- planning ----

    int pick(int count) { return int(std::uniform_int_distribution<int>(0, count - 1)(m_random)); }
    bool chance(int percent) { return pick(100) < percent; }

    SyncScenario::Tree treeOf(char side) const
    {
        if (side == 'S')
            return m_scenario.serverTree();
        return side == 'A' ? SyncScenario::treeOf(m_aRoot) : m_b->tree();
    }

    // Paths without the leading "/", of the folders (with "" for the root) or of the files.
    static std::vector<std::string> entries(const SyncScenario::Tree &tree, bool folders)
    {
        std::vector<std::string> paths;
        if (folders)
            paths.push_back("");
        for (const auto &[path, entry] : tree) {
            if (entry.folder == folders)
                paths.push_back(path.substr(1));
        }
        return paths;
    }

    Action plan()
    {
        Action action;
        const int roll = pick(100);
        if (roll < 32)
            action.kind = Action::Write;
        else if (roll < 39)
            action.kind = Action::Mkdir;
        else if (roll < 50)
            action.kind = Action::Rename;
        else if (roll < 56)
            action.kind = Action::Remove;
        else if (roll < 64)
            action.kind = Action::RefreshB;
        else if (roll < 68)
            action.kind = Action::KillTray;
        else if (roll < 72)
            action.kind = Action::StopServer;
        else if (roll < 75)
            action.kind = Action::RemoveRoot;
        else if (roll < 80)
            action.kind = Action::Fail;
        else if (roll < 84)
            action.kind = Action::ToggleSync;
        else if (roll < 87)
            action.kind = Action::MoveRoot;
        else if (roll < 91)
            action.kind = Action::SelectiveSync;
        else if (roll < 94)
            action.kind = loggedOut() ? Action::Login : Action::Logout;
        else
            action.kind = Action::Pause;
        // The tray's own device is the one whose changes need it most.
        const int sideRoll = pick(10);
        action.side = sideRoll < 6 ? 'A' : sideRoll < 8 ? 'S' : 'B';

        const SyncScenario::Tree tree = treeOf(action.side);
        const auto folders = entries(tree, true);
        const auto files = entries(tree, false);
        switch (action.kind) {
        case Action::Write:
            if (!files.empty() && chance(40)) {
                action.path = files[std::size_t(pick(int(files.size())))];
            } else {
                action.path = join(folders[std::size_t(pick(int(folders.size())))], "f" + std::to_string(1 + pick(8)) + ".txt");
            }
            action.token = "s" + std::to_string(m_outcome.seed) + "-" + std::to_string(++m_tokens);
            action.size = std::size_t(40 + pick(4000));
            break;
        case Action::Mkdir: {
            std::vector<std::string> shallow;
            for (const auto &folder : folders) {
                if (std::count(folder.begin(), folder.end(), '/') < 1)
                    shallow.push_back(folder);
            }
            action.path = join(shallow[std::size_t(pick(int(shallow.size())))], "d" + std::to_string(1 + pick(4)));
            break;
        }
        case Action::Rename:
        case Action::Remove: {
            std::vector<std::string> all = files;
            all.insert(all.end(), folders.begin() + 1, folders.end());
            if (all.empty()) {
                action.kind = Action::Pause;
                action.millis = 500;
                break;
            }
            action.path = all[std::size_t(pick(int(all.size())))];
            const bool folder = tree.at(key(action.path)).folder;
            action.target = folder ? "d" + std::to_string(1 + pick(4)) : "f" + std::to_string(1 + pick(8)) + ".txt";
            break;
        }
        case Action::StopServer:
            action.millis = 500 + pick(4000);
            break;
        case Action::Pause:
            action.millis = 300 + pick(5000);
            break;
        case Action::MoveRoot:
            action.target = "moved" + std::to_string(++m_moves);
            break;
        case Action::RemoveRoot:
            action.size = std::size_t(chance(40));
            break;
        case Action::SelectiveSync:
            action.size = selectiveSyncRow();
            break;
        case Action::Fail: {
            static const char *const paths[] = {"/sapi/upload/*", "/sapi/media*", "/sapi/*"};
            action.path = paths[pick(3)];
            action.size = std::size_t(1 + pick(4));
            action.millis = chance(50) ? 500 : 503;
            break;
        }
        default:
            break;
        }
        // A folder left out by the selective sync keeps its name and place; what is inside may
        // change.
        const std::string top = action.path.substr(0, action.path.find('/'));
        const bool leftOut = m_disabled.count(action.path)
                             || (action.kind == Action::Rename && m_disabled.count(join(parentOf(action.path), action.target)))
                             || (action.kind == Action::Mkdir && m_disabled.count(top));
        if (leftOut && (action.kind == Action::Rename || action.kind == Action::Remove || action.kind == Action::Mkdir)) {
            action.kind = Action::Pause;
            action.millis = 500;
        }
        return action;
    }

    // ---- applying ----

    void apply(Action &action)
    {
        if (!trayAlive())
            return;
        std::string skipped;
        switch (action.kind) {
        case Action::Write:
            skipped = write(action);
            break;
        case Action::Mkdir:
            skipped = mkdir(action);
            break;
        case Action::Rename:
            skipped = rename(action);
            break;
        case Action::Remove:
            skipped = remove(action);
            break;
        case Action::RefreshB:
            m_scenario.refresh(*m_b);
            break;
        case Action::KillTray:
            stopTray();
            startTray();
            break;
        case Action::StopServer: {
            m_scenario.server().stop();
            QElapsedTimer clock;
            clock.start();
            waitFor([&] { return clock.elapsed() >= action.millis; }, action.millis + 1000);
            std::string error;
            if (!m_scenario.server().start(&error))
                fail("setup", "the server did not start again: " + error);
            break;
        }
        case Action::RemoveRoot:
            QDir(QString::fromStdString(m_aRoot)).removeRecursively();
            // Made again empty by the person, as a drive's mount point left behind would be.
            if (action.size)
                QDir().mkpath(QString::fromStdString(m_aRoot));
            // What only this device held went with the folder.
            for (auto &[token, written] : m_written) {
                if (written.side == 'A')
                    written.owed = false;
            }
            break;
        case Action::Pause: {
            QElapsedTimer clock;
            clock.start();
            waitFor([&] { return clock.elapsed() >= action.millis; }, action.millis + 1000);
            break;
        }
        case Action::Fail: {
            testserver::FaultInjector::FailRule rule;
            rule.match = {action.path, ""};
            rule.count = int(action.size);
            rule.httpStatus = action.millis;
            m_scenario.server().faults().failNext(rule);
            break;
        }
        case Action::ToggleSync:
            skipped = toggleSync();
            break;
        case Action::MoveRoot:
            skipped = moveRoot(action);
            break;
        case Action::SelectiveSync:
            skipped = selectiveSync(action);
            break;
        case Action::Logout:
            skipped = logout();
            break;
        case Action::Login:
            skipped = login();
            break;
        }
        if (!skipped.empty() && qEnvironmentVariableIsSet("APP_SIM_VERBOSE"))
            std::fprintf(stderr, "skipped %s: %s\n", toText(action).c_str(), skipped.c_str());
        if (!skipped.empty())
            m_outcome.actions.push_back(Action{Action::Pause, action.side, "", "", "", 0, 0});
        else
            m_outcome.actions.push_back(action);
    }

    std::string localPath(char side, const std::string &path) const
    {
        return side == 'A' ? m_aRoot + "/" + path : m_b->path(path);
    }

    qint64 serverId(const std::string &path)
    {
        auto &state = m_scenario.server().state();
        return path.empty() ? state.rootFolderId(m_scenario.user()) : state.findItem(m_scenario.user(), key(path));
    }

    // Each returns why the action was skipped, empty when it was done.
    // What a person replaces or removes on a side is theirs to drop, whatever the path the
    // application gave it (a conflict copy, a clash name): the contents there are owed no more.
    void releaseContentAt(const Action &action, const SyncScenario::Tree &before)
    {
        std::set<std::string> released;
        for (const auto &[path, entry] : before) {
            if (!entry.folder && isBelow(path.substr(1), action.path))
                released.insert(entry.md5);
        }
        for (auto &[token, written] : m_written) {
            if (released.count(written.md5))
                written.owed = false;
        }
    }

    std::string write(const Action &action)
    {
        const std::string content = makeContent(action.token, action.size);
        const SyncScenario::Tree before = treeOf(action.side);
        if (action.side == 'S') {
            auto &state = m_scenario.server().state();
            if (const qint64 id = serverId(action.path)) {
                if (!state.modifyFile(m_scenario.user(), id, content).ok())
                    return "refused";
            } else {
                const qint64 parent = serverId(parentOf(action.path));
                if (!parent || !state.createFile(m_scenario.user(), parent, action.path.substr(action.path.rfind('/') + 1), content).ok())
                    return "refused";
            }
        } else {
            const QString target = QString::fromStdString(localPath(action.side, action.path));
            if (!QFileInfo(target).dir().exists() || QFileInfo(target).isDir())
                return "no folder";
            QFile file(target);
            if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
                || file.write(content.data(), qint64(content.size())) != qint64(content.size()))
                return "not written";
        }
        for (auto &[token, written] : m_written) {
            if (written.paths.count(action.path))
                written.owed = false;
        }
        releaseContentAt(action, before);
        m_written[action.token] = Written{md5(content), {action.path}, true, action.side};
        return {};
    }

    std::string mkdir(const Action &action)
    {
        if (action.side == 'S') {
            const qint64 parent = serverId(parentOf(action.path));
            if (!parent || serverId(action.path)
                || !m_scenario.server().state().createFolder(m_scenario.user(), parent, action.path.substr(action.path.rfind('/') + 1)).ok())
                return "refused";
            return {};
        }
        const QString target = QString::fromStdString(localPath(action.side, action.path));
        if (QFileInfo::exists(target) || !QDir().mkdir(target))
            return "not made";
        return {};
    }

    std::string rename(const Action &action)
    {
        const std::string to = join(parentOf(action.path), action.target);
        if (to == action.path)
            return "same name";
        if (action.side == 'S') {
            const qint64 id = serverId(action.path);
            if (!id || serverId(to) || !m_scenario.server().state().renameItem(m_scenario.user(), id, action.target).ok())
                return "refused";
        } else {
            const QString from = QString::fromStdString(localPath(action.side, action.path));
            const QString target = QString::fromStdString(localPath(action.side, to));
            if (!QFileInfo::exists(from) || QFileInfo::exists(target) || !QDir().rename(from, target))
                return "not renamed";
        }
        for (auto &[token, written] : m_written) {
            std::set<std::string> moved;
            for (const auto &path : written.paths) {
                if (isBelow(path, action.path))
                    moved.insert(to + path.substr(action.path.size()));
            }
            written.paths.insert(moved.begin(), moved.end());
        }
        return {};
    }

    std::string remove(const Action &action)
    {
        const SyncScenario::Tree before = treeOf(action.side);
        if (action.side == 'S') {
            const qint64 id = serverId(action.path);
            if (!id || !m_scenario.server().state().trashItem(m_scenario.user(), id).ok())
                return "refused";
        } else {
            const QString target = QString::fromStdString(localPath(action.side, action.path));
            const QFileInfo info(target);
            if (!info.exists())
                return "gone";
            if (info.isDir() ? !QDir(target).removeRecursively() : !QFile::remove(target))
                return "not removed";
        }
        for (auto &[token, written] : m_written) {
            for (const auto &path : written.paths) {
                if (isBelow(path, action.path))
                    written.owed = false;
            }
        }
        releaseContentAt(action, before);
        return {};
    }

    // ---- the tray's own windows, as a person uses them ----

    // Its output, trimmed; empty when xdotool fails.
    QString xdotool(const QStringList &arguments) const
    {
        QProcess process;
        process.start("xdotool", arguments);
        process.waitForFinished(30000);
        return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    }

    QStringList trayWindows(const QStringList &match) const
    {
        const QString pid = QString::number(m_tray->processId());
        return xdotool(QStringList{"search", "--all", "--onlyvisible", "--pid", pid} + match).split('\n', Qt::SkipEmptyParts);
    }

    int widthOf(const QString &window) const
    {
        for (const QString &line : xdotool({"getwindowgeometry", "--shell", window}).split('\n')) {
            if (line.startsWith("WIDTH="))
                return line.mid(6).toInt();
        }
        return 0;
    }

    // A viewable window of the tray of a width in that range (the icon fits a tray's slot, the
    // panel is 380 wide, the settings 450).
    QString trayWindow(int minWidth, int maxWidth) const
    {
        for (const QString &window : trayWindows({"--classname", "syncclient"})) {
            const int width = widthOf(window);
            if (width >= minWidth && width <= maxWidth)
                return window;
        }
        return QString();
    }

    QString titled(const QString &title) const
    {
        const QStringList windows = trayWindows({"--name", "^" + title + "$"});
        return windows.isEmpty() ? QString() : windows.first();
    }

    void click(const QString &window, int x, int y) const
    {
        xdotool({"mousemove", "--window", window, QString::number(x), QString::number(y), "click", "1"});
    }

    void keys(const QString &window, const QStringList &keys) const
    {
        xdotool(QStringList{"windowfocus", "--sync", window, "key", "--clearmodifiers", "--delay", "100"} + keys);
    }

    bool activate(const QString &window) const
    {
        return waitFor([&] {
            xdotool({"windowactivate", window});
            return waitFor([&] { return xdotool({"getactivewindow"}) == window; }, 1000);
        }, 10000);
    }

    // The message boxes the tray shows meanwhile (a question before a running refresh is
    // cancelled, a confirmation, an error), answered with their default button, as a person
    // who agrees does. They carry the application's name; `except` is a window of that name that
    // is no box.
    void answerBoxes(const QString &except) const
    {
        for (const QString &box : trayWindows({"--name", "^Test App$"})) {
            if (box != except && widthOf(box) != 450)
                keys(box, {"Return"});
        }
    }

    // Waits for `done` while answering the boxes that come meanwhile.
    bool answeringBoxes(const std::function<bool()> &done, int deadlineMs, const QString &except = QString()) const
    {
        return waitFor([&] {
            if (done())
                return true;
            answerBoxes(except);
            return waitFor(done, 1000);
        }, deadlineMs);
    }

    std::string trayState() const
    {
        const std::string log = trayLog();
        const std::string prefix = "] Entering ";
        const auto at = log.rfind(prefix);
        if (at == std::string::npos)
            return {};
        const auto end = log.find(" state from ", at);
        return end == std::string::npos ? std::string() : log.substr(at + prefix.size(), end - at - prefix.size());
    }

    static std::size_t count(const std::string &text, const std::string &what)
    {
        std::size_t n = 0;
        for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
            ++n;
        return n;
    }

    std::size_t logged(const std::string &what) const { return count(trayLog(), what); }

    // The entry `downs` steps down the menu behind the settings button of the tray's panel
    // (1: syncing disabled or enabled, 2: the settings), until `chosen`. A click that came while
    // a window still settled is lost: then the person clicks again.
    bool chooseMenuEntry(int downs, const std::function<bool()> &chosen)
    {
        const std::string state = trayState();
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 60000) {
            const QString icon = trayWindow(1, 32);
            if (icon.isEmpty() || trayState() != state)
                return false;
            click(icon, 10, 10);
            QString panel;
            if (!waitFor([&] { return !(panel = trayWindow(380, 380)).isEmpty(); }, 5000)) {
                // While a balloon message shows (Qt's own, on a desktop without a notification
                // service), a click on the icon does not reach the tray: the person tries again.
                xdotool({"key", "Escape"});
                continue;
            }
            click(panel, 358, 18);
            // The menu, narrower than the panel, takes the keys once it shows.
            if (!waitFor([&] { return !trayWindow(100, 300).isEmpty(); }, 5000)) {
                xdotool({"key", "Escape"});
                continue;
            }
            QStringList steps{"key", "--clearmodifiers", "--delay", "150"};
            for (int i = 0; i < downs; ++i)
                steps << "Down";
            xdotool(steps << "Return");
            if (waitFor(chosen, 3000))
                return true;
            // The panel or its menu may still be open: Escape closes them.
            xdotool({"key", "Escape", "Escape"});
        }
        return false;
    }

    bool online() const
    {
        const std::string state = trayState();
        return state == "Online" || state == "Online with Sync Disabled";
    }

    // Syncing disabled, or enabled when it is disabled; offline it cannot be chosen.
    std::string toggleSync()
    {
        if (!online())
            return "not online";
        const auto toggles = [&] { return logged("Sync disabled by user") + logged("Sync enabled by user"); };
        const std::size_t before = toggles();
        return chooseMenuEntry(1, [&] { return toggles() > before; }) ? std::string() : "the menu did not answer";
    }

    // The settings window, on its general page; empty when it never showed.
    QString openSettings()
    {
        const std::size_t before = logged("Showing settings dialog");
        if (!chooseMenuEntry(2, [&] { return logged("Showing settings dialog") > before; }))
            return QString();
        QString settings;
        if (!waitFor([&] { return !(settings = trayWindow(450, 450)).isEmpty(); }, 10000))
            return QString();
        activate(settings);
        click(settings, 47, 38);
        return settings;
    }

    // Where the settings window's buttons are at its default size, with the fonts of the test's
    // display (scripts/with-display); a click that misses shows as the action skipped.
    struct Button { int x, y; };
    static constexpr Button selectiveSyncButton{365, 186};
    static constexpr Button moveButton{400, 290};
    static constexpr Button logoutButton{395, 356};

    // A button of the settings clicked until `done`; a box the tray showed meanwhile (a question
    // before a running refresh is cancelled, a message) is answered first, as it holds the clicks.
    bool clickUntil(const QString &settings, Button button, const std::function<bool()> &done, int deadlineMs = 20000)
    {
        return waitFor([&] {
            answerBoxes(settings);
            click(settings, button.x, button.y);
            return waitFor(done, 3000);
        }, deadlineMs);
    }

    // The root folder moved into a new folder chosen in the folder selection, the move confirmed.
    std::string moveRoot(const Action &action)
    {
        if (!online())
            return "not online";
        const QString destination = QString::fromStdString(m_a->home() + "/" + action.target);
        if (QFileInfo::exists(destination) || !QDir().mkpath(destination))
            return "destination taken";
        const QString settings = openSettings();
        if (settings.isEmpty())
            return "no settings";
        const std::size_t before = logged("Root folder move operation complete with ");
        const std::size_t refusedBefore = logged("User selected ") + logged("User refused to continue root folder move");
        const QString chooserTitle = "Choose your Test App folder location";
        QString chooser;
        if (!clickUntil(settings, moveButton, [&] { return !(chooser = titled(chooserTitle)).isEmpty(); }))
            return "no folder selection";
        activate(chooser);
        keys(chooser, {"ctrl+a"});
        xdotool({"windowfocus", "--sync", chooser, "type", "--delay", "20", destination});
        keys(chooser, {"Return"});
        const auto ended = [&] {
            return logged("Root folder move operation complete with ") > before
                   || logged("User selected ") + logged("User refused to continue root folder move") > refusedBefore;
        };
        if (!answeringBoxes(ended, 120000, settings))
            return "the move never ended";
        const std::size_t succeeded = logged("Root folder move operation complete with success");
        if (succeeded > m_movesDone && QFileInfo(destination + "/Test App").isDir()) {
            m_movesDone = succeeded;
            m_aRoot = (destination + "/Test App").toStdString();
        } else if (qEnvironmentVariableIsSet("APP_SIM_VERBOSE")) {
            std::fprintf(stderr, "%s: the root folder stays at %s\n", toText(action).c_str(), m_aRoot.c_str());
        }
        // An error is said in a box of its own.
        answerBoxes(settings);
        return {};
    }

    // The top-level folders the selective sync is likely to list (A's, the server's and those left
    // out), sorted without regard to case; the rows the dialog shows decide what is clicked.
    std::vector<std::string> topFolders() const
    {
        std::set<std::string> unique(m_disabled);
        for (const char side : {'A', 'S'}) {
            for (const auto &[path, entry] : treeOf(side)) {
                if (entry.folder && path.find('/', 1) == std::string::npos)
                    unique.insert(path.substr(1));
            }
        }
        std::vector<std::string> names(unique.begin(), unique.end());
        std::sort(names.begin(), names.end(), [](const std::string &a, const std::string &b) {
            return QString::fromStdString(a).compare(QString::fromStdString(b), Qt::CaseInsensitive) < 0;
        });
        return names;
    }

    // A top-level folder of the selective sync as the dialog lists it: the folders the tray knows,
    // which differ from the server's while changes are on their way.
    struct Row {
        std::string name;
        bool ticked = false;
        bool belowLeftOut = false;  // a folder under it is left out
    };

    // The paths of A's top-level folders as the tray's log hides them, for every name the run may
    // have given one, and the names they stand for.
    using HiddenNames = std::map<std::string, std::string>;
    HiddenNames hiddenTopNames() const
    {
        std::set<std::string> names{"d1", "d2", "d3", "d4"};
        names.insert(m_disabled.begin(), m_disabled.end());
        for (const char side : {'A', 'S'}) {
            for (const auto &[path, entry] : treeOf(side)) {
                if (entry.folder && path.find('/', 1) == std::string::npos)
                    names.insert(path.substr(1));
            }
        }
        HiddenNames hidden;
        for (const std::string &name : names)
            hidden[Obfuscator::filePath(m_aRoot + "/" + name)] = name;
        return hidden;
    }

    // The top-level folder a logged path is in (its hidden name when none fits), and whether it is
    // that folder itself; empty for a path outside A's root.
    std::pair<std::string, bool> topOf(const std::string &logged, const HiddenNames &hidden) const
    {
        const std::string root = Obfuscator::filePath(m_aRoot) + "/";
        if (logged.size() <= root.size() || logged.compare(0, root.size(), root) != 0)
            return {};
        const auto slash = logged.find('/', root.size());
        const std::string top = logged.substr(0, slash);
        const auto name = hidden.find(top);
        return {name != hidden.end() ? name->second : "?" + top.substr(root.size()), slash == std::string::npos};
    }

    // The rows of the selective sync dialog shown last, in its order, read from the folders the
    // tray listed just before it showed the dialog.
    std::vector<Row> dialogRows() const
    {
        const std::string log = trayLog();
        const auto shown = log.rfind("] Showing selective sync dialog");
        if (shown == std::string::npos)
            return {};
        const HiddenNames hidden = hiddenTopNames();
        std::vector<Row> rows;
        const auto rowOf = [&](const std::string &name) -> Row & {
            for (Row &row : rows) {
                if (row.name == name)
                    return row;
            }
            rows.push_back(Row{name});
            return rows.back();
        };
        const std::string adding = "] Adding ";
        for (auto end = log.rfind('\n', shown); end != std::string::npos && end > 0;) {
            const auto start = log.rfind('\n', end - 1);
            const std::string line = log.substr(start == std::string::npos ? 0 : start + 1, end - (start == std::string::npos ? 0 : start + 1));
            const auto at = line.find(adding);
            const auto to = line.rfind(" to ");
            if (at == std::string::npos || to == std::string::npos || line.find(" items list", to) == std::string::npos)
                break;
            const std::string path = line.substr(at + adding.size(), to - at - adding.size());
            const bool enabled = line.compare(to, 12, " to enabled ") == 0;
            if (const auto [top, itself] = topOf(path, hidden); itself)
                rowOf(top).ticked = enabled;
            else if (!top.empty() && !enabled)
                rowOf(top).belowLeftOut = true;
            if (start == std::string::npos)
                break;
            end = start;
        }
        std::sort(rows.begin(), rows.end(), [](const Row &a, const Row &b) {
            return QString::fromStdString(a.name).compare(QString::fromStdString(b.name), Qt::CaseInsensitive) < 0;
        });
        return rows;
    }

    // The top-level folders the selective sync left out at its last change.
    std::set<std::string> leftOutTop() const
    {
        std::set<std::string> names;
        const std::string log = trayLog();
        const auto changed = log.rfind("Selective sync folders changed:");
        const std::string prefix = "] Disabled folders: ";
        const auto at = changed == std::string::npos ? changed : log.find(prefix, changed);
        if (at == std::string::npos)
            return names;
        const HiddenNames hidden = hiddenTopNames();
        std::istringstream list(log.substr(at + prefix.size(), log.find('\n', at) - at - prefix.size()));
        for (std::string path; std::getline(list, path, ',');) {
            path.erase(0, path.find_first_not_of(' '));
            if (const auto [top, itself] = topOf(path, hidden); itself)
                names.insert(top);
        }
        return names;
    }

    // Asks the selective sync to click the first row left out (or one with a folder left out
    // under it) rather than a given row.
    static constexpr std::size_t firstLeftOutRow = std::size_t(-1);

    // The checkbox of one top-level folder clicked in the selective sync, and OK. The rows are
    // those the dialog shows; what is left out afterwards is read from the tray's log.
    std::string selectiveSync(const Action &action)
    {
        if (trayState() != "Online")
            return "not online";
        const QString settings = openSettings();
        if (settings.isEmpty())
            return "no settings";
        const std::size_t before = logged("Selective sync folders changed:");
        const std::size_t shownBefore = logged("] Showing selective sync dialog");
        QString dialog;
        if (!clickUntil(settings, selectiveSyncButton, [&] {
                return logged("] Showing selective sync dialog") > shownBefore && !(dialog = titled("Selective Sync")).isEmpty();
            }))
            return "no selective sync";
        activate(dialog);
        const std::vector<Row> rows = dialogRows();
        std::size_t row = action.size;
        if (row == firstLeftOutRow) {
            const auto first = [&](const std::function<bool(const Row &)> &wanted) {
                return std::size_t(std::find_if(rows.begin(), rows.end(), wanted) - rows.begin());
            };
            row = first([](const Row &r) { return !r.ticked; });
            if (row == rows.size())
                row = first([](const Row &r) { return r.belowLeftOut; });
        }
        if (row >= rows.size()) {
            keys(dialog, {"Escape"});
            return "no such row";
        }
        // The checkbox of the row (rows of 17 pixels from the top of the list), then OK.
        click(dialog, 41, 58 + 17 * int(row));
        click(dialog, 302, 392);
        if (!answeringBoxes([&] { return logged("Selective sync folders changed:") > before; }, 60000, settings)) {
            // Nothing changed: the dialog is closed.
            keys(dialog, {"Escape"});
            return "no change";
        }
        m_disabled = leftOutTop();
        if (qEnvironmentVariableIsSet("APP_SIM_VERBOSE")) {
            std::string shown;
            for (const Row &r : rows)
                shown += " " + r.name + (r.ticked ? "" : "(out)") + (r.belowLeftOut ? "(below out)" : "");
            std::fprintf(stderr, "selective sync: row %zu of%s clicked; %zu left out\n", row, shown.c_str(), leftOut());
        }
        return {};
    }

    // How many folders the selective sync left out at its last change (the log hides their names).
    std::size_t leftOut() const
    {
        const std::string log = trayLog();
        const auto changed = log.rfind("Selective sync folders changed:");
        const std::string prefix = "] Disabled folders: ";
        const auto at = changed == std::string::npos ? changed : log.find(prefix, changed);
        if (at == std::string::npos)
            return 0;
        const std::string list = log.substr(at + prefix.size(), log.find('\n', at) - at - prefix.size());
        return list.find_first_not_of(' ') == std::string::npos ? 0 : std::size_t(std::count(list.begin(), list.end(), ',') + 1);
    }

    // The row that gives a left-out folder back, or a random one. A folder ticked again comes
    // back with its subfolders, so any folder may be left out; none is made in a folder left out.
    std::size_t selectiveSyncRow()
    {
        const auto folders = topFolders();
        for (std::size_t row = 0; row < folders.size(); ++row) {
            if (m_disabled.count(folders[row]))
                return row;
        }
        return folders.empty() ? 0 : std::size_t(pick(int(folders.size())));
    }

    // A login counts once the steps after it (the server's folders made and read) went through;
    // when they fail, the login window stays with its message.
    static constexpr const char *loggedIn = "Post login actions completed with success";

    // Logged out by the settings or by the tray itself (a session the server no longer takes):
    // the login window opened after the last login.
    bool loggedOut() const
    {
        const std::string log = trayLog();
        const auto opened = log.rfind("Opening login dialog");
        const auto login = log.rfind(loggedIn);
        return opened != std::string::npos && (login == std::string::npos || opened > login);
    }

    std::string logout()
    {
        if (loggedOut())
            return "logged out";
        if (!online())
            return "not online";
        const QString settings = openSettings();
        if (settings.isEmpty())
            return "no settings";
        const std::size_t before = logged("Logout ended with result ");
        if (!clickUntil(settings, logoutButton, [&] { return logged("Logout ended with result ") > before; }, 60000))
            return "no logout";
        return {};
    }

    QString loginWindow() const
    {
        for (const QString &window : trayWindows({"--name", "^Test App$"})) {
            if (widthOf(window) < 400)
                return window;
        }
        return QString();
    }

    // The login window as a person uses it: the user name (kept from the last login) and the
    // password typed, Return. Keys typed while the window still settled can get lost: then the
    // person types again.
    std::string login()
    {
        if (!loggedOut())
            return "logged in";
        const std::size_t before = logged(loggedIn);
        QString window;
        for (int attempt = 0; attempt < 8 && logged(loggedIn) == before && trayAlive(); ++attempt) {
            if (!waitFor([&] { return !(window = loginWindow()).isEmpty(); }, 60000))
                return "no login window";
            activate(window);
            const std::size_t answers = logged("Login ended with result ");
            const std::size_t failed = logged("Login ended with result ") - logged("Login ended with result 0")
                                       + logged("] Error while ");
            click(window, 170, 155);
            keys(window, {"ctrl+a"});
            xdotool({"windowfocus", "--sync", window, "type", "--delay", "20", QString::fromStdString(m_scenario.user())});
            keys(window, {"Tab", "ctrl+a"});
            xdotool({"windowfocus", "--sync", window, "type", "--delay", "20", QString::fromStdString(m_scenario.password())});
            keys(window, {"Return"});
            // The answer, then the steps after a login that went through.
            waitFor([&] { return logged("Login ended with result ") > answers; }, 30000);
            waitFor([&] {
                return logged(loggedIn) > before
                       || logged("Login ended with result ") - logged("Login ended with result 0") + logged("] Error while ") > failed;
            }, 60000);
        }
        if (logged(loggedIn) == before)
            return "the login did not work";
        return {};
    }

    // Syncing enabled again, as a person does before leaving the application to itself: logged
    // in, every folder selected, syncing on (the menu entry cannot be chosen offline).
    void restoreSettings()
    {
        if (loggedOut() && !login().empty()) {
            fail("convergence", "the account could not be logged in again");
            return;
        }
        for (int attempt = 0; attempt < 8 && trayAlive(); ++attempt) {
            if (!waitFor([&] {
                    const std::string state = trayState();
                    return state == "Online" || state == "Online with Sync Disabled";
                }, quietDeadlineMs)) {
                fail("convergence", "the tray never came online: " + trayState());
                return;
            }
            if (trayState() == "Online with Sync Disabled") {
                toggleSync();
                waitFor([&] { return trayState() == "Online"; }, 10000);
                continue;
            }
            if (leftOut() == 0) {
                m_disabled.clear();
                return;
            }
            Action select{Action::SelectiveSync, 'A', "", "", "", firstLeftOutRow, 0};
            selectiveSync(select);
        }
        if (trayState() != "Online")
            fail("convergence", "syncing could not be enabled again from the tray's menu");
        else if (leftOut() > 0)
            fail("convergence", "the selective sync could not select every folder again");
    }

    // ---- quiet time and the checks ----

    bool aConverged()
    {
        return SyncScenario::treeOf(m_aRoot) == m_scenario.serverTree();
    }

    // Waits until A's tree equals the server's and stays so; false when it never does.
    bool aSettles()
    {
        QElapsedTimer held;
        bool holding = false;
        const bool settled = waitFor([&] {
            if (m_tray->state() != QProcess::Running)
                return true;
            if (!aConverged()) {
                holding = false;
                return false;
            }
            if (!holding) {
                holding = true;
                held.start();
            }
            return held.elapsed() >= quietHoldMs;
        }, quietDeadlineMs);
        return settled;
    }

    void quiet()
    {
        if (!m_outcome.ok() || !trayAlive())
            return;
        // The server's faults left for the quiet time are dropped: quiet means the server is well.
        m_scenario.server().faults().clear();
        restoreSettings();
        if (!m_outcome.ok() || !trayAlive())
            return;
        // What A holds goes up by the tray alone (no other device's change wakes it), then B's
        // changes go up and come down to A.
        bool settled = aSettles();
        if (settled && trayAlive()) {
            for (int round = 0; round < 3 && m_b->tree() != m_scenario.serverTree(); ++round)
                m_scenario.refresh(*m_b);
            settled = aSettles();
        }
        if (!trayAlive())
            return;
        if (!settled) {
            fail("convergence", "device A differs from the server after the quiet time:\nA:\n"
                                    + SyncScenario::describe(SyncScenario::treeOf(m_aRoot)) + "server:\n"
                                    + SyncScenario::describe(m_scenario.serverTree()));
            return;
        }
        m_scenario.refresh(*m_b);
        if (m_b->tree() != m_scenario.serverTree()) {
            fail("convergence", "device B differs from the server after the quiet time:\nB:\n"
                                    + SyncScenario::describe(m_b->tree()) + "server:\n"
                                    + SyncScenario::describe(m_scenario.serverTree()));
        }
        std::set<std::string> kept;
        for (const auto &[path, entry] : m_scenario.serverTree())
            kept.insert(entry.md5);
        for (const auto &[token, written] : m_written) {
            if (written.owed && !kept.count(written.md5)) {
                fail("lost", "the content " + token + " written on " + std::string(1, written.side) + " at "
                                 + *written.paths.begin() + " is nowhere on the server");
            }
        }
    }

    Outcome finish()
    {
        const bool crashed = m_outcome.failures.count("crash") > 0;
        stopTray();
        if (!m_outcome.ok() && qEnvironmentVariableIsSet("APP_SIM_KEEP")) {
            QFile full(qEnvironmentVariable("APP_SIM_KEEP"));
            if (full.open(QIODevice::WriteOnly))
                full.write(QByteArray::fromStdString("=== tray\n" + trayLog() + "=== engine A\n" + m_a->log()));
        }
        if (!m_outcome.ok()) {
            std::ostringstream report;
            report << "seed " << m_outcome.seed << "\n" << toText(m_outcome.actions);
            for (const auto &[failureClass, description] : m_outcome.failures)
                report << "failure " << failureClass << ": " << description << "\n";
            const std::string log = trayLog();
            report << "the end of the tray's log" << (crashed ? " (it crashed)" : "") << ":\n"
                   << log.substr(log.size() > 12000 ? log.size() - 12000 : 0);
            m_outcome.report = report.str();
        }
        return m_outcome;
    }

    struct Written
    {
        std::string md5;
        std::set<std::string> paths; // every path it was known at on any side
        bool owed = true;           // no user replaced or removed it since
        char side = 'A';
    };

    SyncScenario m_scenario;
    SyncScenario::Device *m_a = nullptr;
    SyncScenario::Device *m_b = nullptr;
    std::unique_ptr<QProcess> m_tray;
    std::mt19937_64 m_random;
    Outcome m_outcome;
    std::map<std::string, Written> m_written;
    int m_tokens = 0;
    int m_moves = 0;
    std::size_t m_movesDone = 0;
    std::string m_aRoot;               // A's root folder moves with the settings
    std::set<std::string> m_disabled;  // top-level folders the selective sync leaves out
};

} // namespace

std::string toText(const Action &action)
{
    std::ostringstream out;
    out << kindNames[action.kind];
    switch (action.kind) {
    case Action::Write:
        out << " " << action.side << " " << action.path << " " << action.token << " " << action.size;
        break;
    case Action::Mkdir:
    case Action::Remove:
        out << " " << action.side << " " << action.path;
        break;
    case Action::Rename:
        out << " " << action.side << " " << action.path << " " << action.target;
        break;
    case Action::StopServer:
    case Action::Pause:
        out << " " << action.millis;
        break;
    case Action::Fail:
        out << " " << action.path << " " << action.size << " " << action.millis;
        break;
    case Action::MoveRoot:
        out << " " << action.target;
        break;
    case Action::SelectiveSync:
    case Action::RemoveRoot:
        out << " " << action.size;
        break;
    default:
        break;
    }
    return out.str();
}

std::string toText(const Actions &actions)
{
    std::string text;
    for (const Action &action : actions)
        text += toText(action) + "\n";
    return text;
}

bool parse(const std::string &text, Actions *actions, std::string *error)
{
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        ++number;
        if (const auto hash = line.find('#'); hash != std::string::npos)
            line.erase(hash);
        std::istringstream fields(line);
        std::string name;
        if (!(fields >> name))
            continue;
        Action action;
        int kind = 0;
        while (kind < kindCount && name != kindNames[kind])
            ++kind;
        bool read = kind < kindCount;
        action.kind = Action::Kind(kind);
        if (read) {
            switch (action.kind) {
            case Action::Write:
                read = bool(fields >> action.side >> action.path >> action.token >> action.size);
                break;
            case Action::Mkdir:
            case Action::Remove:
                read = bool(fields >> action.side >> action.path);
                break;
            case Action::Rename:
                read = bool(fields >> action.side >> action.path >> action.target);
                break;
            case Action::StopServer:
            case Action::Pause:
                read = bool(fields >> action.millis);
                break;
            case Action::Fail:
                read = bool(fields >> action.path >> action.size >> action.millis);
                break;
            case Action::MoveRoot:
                read = bool(fields >> action.target);
                break;
            case Action::SelectiveSync:
                read = bool(fields >> action.size);
                break;
            case Action::RemoveRoot:
                read = bool(fields >> action.size);
                break;
            default:
                break;
            }
        }
        if (!read) {
            if (error)
                *error = "line " + std::to_string(number) + " does not read: " + line;
            return false;
        }
        actions->push_back(action);
    }
    return true;
}

Outcome runSeed(std::uint64_t seed, const Options &options)
{
    return Run(seed).runSeed(options);
}

Outcome replay(const Actions &actions, std::uint64_t seed)
{
    return Run(seed).replay(actions);
}

} // namespace appsimulation
