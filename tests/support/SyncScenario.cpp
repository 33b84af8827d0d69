/*
 * Sets up devices and a test server for one account, changes files on either side, runs the sync
 * engine and compares the results. A device gets its own temporary HOME and is logged in by an
 * external program; later refreshes reuse that HOME, either in a separate engine process or on a
 * thread inside the test process. Local changes go straight to the device's folder and server
 * changes straight to the server's state, so neither reaches the other side until a refresh runs.
 * Comparison goes through trees keyed by normalized path, built the same way for both sides. A
 * failed login or a crashed or hung engine is recorded as a GoogleTest failure besides being
 * returned as nullptr or -1.
 */
#include "support/SyncScenario.h"

#include "app/common/AppConfig.h"
#include "app/common/BrandLoader.h"
#include "common/client/ClientConfig.h"
#include "common/event/SyncStatusEvent.h"
#include "common/utils/CorLogging.h"
#include "common/utils/PlatformAdapter.h"
#include "core/coreFactory/CoreFactory.h"
#include "core/sync/FileSystemSyncManagerInterface.h"
#include "core/sync/RefreshManager.h"
#include "support/NotificationRecorder.h"

#include <easylogging++.h>

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <algorithm>
#include <filesystem>
#include <sstream>

namespace {

const QString devLoginPath = QStringLiteral(SYNC_BUILD_DIR "/stage/bin/devlogin");
// treeOf leaves files of this name out at every depth; the server's tree has no such filter.
const char *const metadataFile = ".syncmetadata";
// Applies to each wait on its own: the engine gets this long to start and then again to finish.
const int runDeadlineMs = 120000;

// An "é" may be stored as one code point or as "e" plus a combining accent. Local and server paths
// both pass through here before they become keys, so the two spellings compare equal.
QString nfc(const QString &path)
{
    return path.normalized(QString::NormalizationForm_C);
}


const QString stagedBrandFolder = QStringLiteral(SYNC_BUILD_DIR "/stage/PlugIns/brand");

// The engine's brand, from the staging tree; loaded once, it stays for the process.
BrandingInterface *stagedBrand()
{
    // The static is initialized on the first call only, so a null from a failed load is also kept
    // and later calls do not try again.
    static BrandingInterface *const brand = loadBrand(stagedBrandFolder);
    return brand;
}

// Sets the process's environment to the given one where they differ, and back at the end; the
// folders derived from HOME are computed again both times.
class EnvironmentScope
{
public:
    explicit EnvironmentScope(const QProcessEnvironment &env)
        : m_context(Corvane::PlatformAdapter::getAppContext())
    {
        // Only variables named in the given environment are touched; one that is set in the
        // process but absent from it stays as it is.
        for (const QString &key : env.keys()) {
            const QByteArray name = key.toLocal8Bit();
            const QByteArray value = env.value(key).toLocal8Bit();
            const bool isSet = qEnvironmentVariableIsSet(name.constData());
            if (isSet && qgetenv(name.constData()) == value)
                continue;
            // isSet tells a variable that was empty from one that did not exist, as qgetenv gives
            // an empty value for both. The destructor needs the difference to choose between
            // setting and unsetting.
            m_saved.push_back({name, isSet, qgetenv(name.constData())});
            qputenv(name.constData(), value);
        }
        // Has to follow the loop, as the folders are derived from the HOME just set.
        Corvane::PlatformAdapter::init(m_context, true);
    }
    ~EnvironmentScope()
    {
        for (const Saved &saved : m_saved) {
            if (saved.isSet)
                qputenv(saved.name.constData(), saved.value);
            else
                qunsetenv(saved.name.constData());
        }
        Corvane::PlatformAdapter::init(m_context, true);
    }
    EnvironmentScope(const EnvironmentScope &) = delete;
    EnvironmentScope &operator=(const EnvironmentScope &) = delete;

private:
    struct Saved
    {
        QByteArray name;
        bool isSet;
        QByteArray value;
    };
    std::string m_context;
    std::vector<Saved> m_saved;
};

// Writes the log to the file, as the engine sets it up, and puts the process's logging back at
// the end.
class LogScope
{
public:
    // The copy is taken in the initializer list, before init() in the body changes the logging;
    // taken later, it would save the engine's settings as the ones to restore.
    explicit LogScope(const std::string &file)
        : m_saved(*el::Loggers::getLogger("default")->configurations())
    {
        CorLogging::init(file);
    }
    ~LogScope() { el::Loggers::reconfigureAllLoggers(m_saved); }
    LogScope(const LogScope &) = delete;
    LogScope &operator=(const LogScope &) = delete;

private:
    el::Configurations m_saved;
};

} // namespace

// The -1 that refresh() returns for an engine that crashed, hung or did not start is neither
// value, so it counts as no success.
bool isSuccess(int status)
{
    // Success, and the first refresh's own success.
    return status == 1 || status == 16;
}

// ---- Device ----

void SyncScenario::Device::write(const std::string &relative, const std::string &content) const
{
    // Creates missing parent folders and replaces existing content. The ASSERT macros return from
    // the function on failure, which is why the methods using them return void.
    const QString file = QString::fromStdString(path(relative));
    QDir().mkpath(QFileInfo(file).path());
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path(relative);
    ASSERT_EQ(out.write(content.data(), qint64(content.size())), qint64(content.size()));
}

std::string SyncScenario::Device::read(const std::string &relative) const
{
    // A missing or unreadable file gives the same empty string as an empty one; exists() tells a
    // missing file apart.
    QFile in(QString::fromStdString(path(relative)));
    if (!in.open(QIODevice::ReadOnly))
        return {};
    return in.readAll().toStdString();
}

bool SyncScenario::Device::exists(const std::string &relative) const
{
    // Follows symbolic links, so a link whose target is missing counts as not existing.
    return QFileInfo::exists(QString::fromStdString(path(relative)));
}

void SyncScenario::Device::mkdir(const std::string &relative) const
{
    // Creates missing parents too, and passes when the folder is already there.
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(path(relative)))) << path(relative);
}

void SyncScenario::Device::rename(const std::string &from, const std::string &to) const
{
    // The C library's rename, with "::" because this method hides the name. It replaces an
    // existing file at the target, which QFile::rename refuses to do, and it does not create the
    // target's parent folder.
    ASSERT_EQ(::rename(path(from).c_str(), path(to).c_str()), 0) << from << " -> " << to;
}

void SyncScenario::Device::remove(const std::string &relative) const
{
    const QString target = QString::fromStdString(path(relative));
    if (QFileInfo(target).isDir())
        ASSERT_TRUE(QDir(target).removeRecursively()) << relative;
    else
        ASSERT_TRUE(QFile::remove(target)) << relative;
}

SyncScenario::Tree SyncScenario::Device::tree() const
{
    return treeOf(m_root);
}

std::string SyncScenario::Device::configFolder() const
{
    return home() + "/.config/Corvane Labs/Test App";
}

std::string SyncScenario::Device::log() const
{
    QFile in(QString::fromStdString(configFolder() + "/logs/synclog.txt"));
    if (!in.open(QIODevice::ReadOnly))
        return {};
    return in.readAll().toStdString();
}

// ---- Scenario ----

SyncScenario::SyncScenario(const testserver::TestServerOptions &options)
    : m_server(options)
{
    // EXPECT rather than ASSERT, as a constructor cannot use the returning form. Construction
    // therefore goes on after a failed start, with the failure recorded.
    std::string error;
    EXPECT_TRUE(m_server.start(&error)) << error;
    EXPECT_NE(m_server.addAccount(m_user, m_password), 0);
}

// Qt cannot name a file whose name is not valid UTF-8, nor enter a folder without permissions,
// so the temporary HOME is removed by bytes, after giving its folders back to their owner.
SyncScenario::Device::~Device()
{
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path home = m_home.path().toStdString();
    // The top folder comes first, or the iterator below could not open it.
    fs::permissions(home, fs::perms::owner_all, fs::perm_options::add, error);
    // The iterator enters a folder only when it is incremented, after the body has given that
    // folder its permissions back, so a locked folder inside a locked folder is reached as well.
    for (auto it = fs::recursive_directory_iterator(home, fs::directory_options::skip_permission_denied, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        // Kept apart from the loop's error, so that one entry that cannot be changed does not end
        // the walk.
        std::error_code ignored;
        // Both is_directory and permissions follow links. Without the symlink test, a link to a
        // folder outside HOME would have that folder's permissions changed.
        if (it->is_directory(ignored) && !it->is_symlink(ignored))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
    fs::remove_all(home, error);
}

SyncScenario::~SyncScenario()
{
    m_server.stop();
}

QProcessEnvironment SyncScenario::environment(const Device &device) const
{
    // Starts from the test process's own environment. The XDG variables are replaced along with
    // HOME because they take precedence over it: one inherited from the session would make devices
    // share folders.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QString home = QString::fromStdString(device.home());
    env.insert("HOME", home);
    env.insert("XDG_CONFIG_HOME", home + "/.config");
    env.insert("XDG_CACHE_HOME", home + "/.cache");
    env.insert("XDG_DATA_HOME", home + "/.local/share");
    env.insert("XDG_RUNTIME_DIR", home + "/run");
    env.insert("TESTAPP_BRAND_SERVER_URL", QString::fromStdString(m_server.baseUrl()));
    return env;
}

SyncScenario::Device *SyncScenario::addDevice(const std::string &name)
{
    // The device joins m_devices only after a successful login; on an early return it is destroyed
    // together with its temporary HOME.
    auto device = std::make_unique<Device>();
    device->m_name = name;
    if (!device->m_home.isValid()) {
        ADD_FAILURE() << "no temporary HOME for " << name;
        return nullptr;
    }
    const QString home = device->m_home.path();
    QDir().mkpath(home + "/run");
    // The XDG rules ask for a runtime folder that only its owner can access.
    QFile::setPermissions(home + "/run", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    device->m_root = (home + "/Cloud").toStdString();
    QDir().mkpath(QString::fromStdString(device->m_root));

    QProcess login;
    // The same environment refresh() builds for the engine, so login and engine work on the same
    // HOME and server.
    login.setProcessEnvironment(environment(*device));
    login.setProcessChannelMode(QProcess::MergedChannels);
    login.start(devLoginPath, {"--server", QString::fromStdString(m_server.baseUrl()), "--user",
                               QString::fromStdString(m_user), "--password", QString::fromStdString(m_password),
                               "--root", QString::fromStdString(device->m_root)});
    // The order matters: the exit code means something only once the process has finished, and
    // finished normally. A program that could not be started fails the first test.
    if (!login.waitForFinished(runDeadlineMs) || login.exitStatus() != QProcess::NormalExit || login.exitCode() != 0) {
        ADD_FAILURE() << "devlogin failed for " << name << ": " << login.readAll().toStdString();
        return nullptr;
    }
    m_devices.push_back(std::move(device));
    // The pointer stays valid when more devices are added, as the vector holds unique_ptrs and
    // moves only those.
    return m_devices.back().get();
}

QString SyncScenario::enginePath()
{
    // Read once, at the first call; changing SYNC_TEST_ENGINE afterwards has no effect. A variable
    // set to nothing counts as not set.
    static const QString path = qEnvironmentVariableIsEmpty("SYNC_TEST_ENGINE")
                                    ? QStringLiteral(SYNC_BUILD_DIR "/stage/bin/syncclient-sync")
                                    : qEnvironmentVariable("SYNC_TEST_ENGINE");
    return path;
}

// The process must still be running, as gdb attaches to it. After a minute gdb is killed and
// whatever it printed so far is returned; without gdb installed the result is empty.
std::string SyncScenario::threadStacks(qint64 pid)
{
    QProcess gdb;
    gdb.setProcessChannelMode(QProcess::MergedChannels);
    gdb.start("gdb", {"-p", QString::number(pid), "-batch", "-ex", "thread apply all bt"});
    if (!gdb.waitForFinished(60000)) {
        gdb.kill();
        gdb.waitForFinished();
    }
    return gdb.readAll().toStdString();
}

// Returns the engine's exit code, which isSuccess() judges, or -1 with a recorded failure when
// there is no meaningful code.
int SyncScenario::refresh(Device &device, const QProcessEnvironment &extra)
{
    QProcessEnvironment env = environment(device);
    // Added last, so a caller's value wins over the device's own, HOME included.
    for (const QString &key : extra.keys())
        env.insert(key, extra.value(key));
    QProcess engine;
    engine.setProcessEnvironment(env);
    engine.setProcessChannelMode(QProcess::MergedChannels);
    engine.start(enginePath(), {"--refresh"});
    if (!engine.waitForStarted(runDeadlineMs)) {
        ADD_FAILURE() << "the engine of " << device.name() << " did not start: " << engine.errorString().toStdString();
        return -1;
    }
    if (!engine.waitForFinished(runDeadlineMs)) {
        // Taken before the kill, as a dead process has no stacks to show.
        const std::string stacks = threadStacks(engine.processId());
        engine.kill();
        engine.waitForFinished(5000);
        const std::string log = device.log();
        // Shows at most the last 8000 bytes: a log of 10000 starts at 2000. A shorter one starts
        // at 0, as the unsigned subtraction would wrap around.
        ADD_FAILURE() << "the engine of " << device.name() << " did not finish in time; its threads:\n"
                      << stacks << "\nthe end of its log:\n"
                      << log.substr(log.size() > 8000 ? log.size() - 8000 : 0);
        return -1;
    }
    if (engine.exitStatus() != QProcess::NormalExit) {
        ADD_FAILURE() << "the engine of " << device.name() << " crashed: " << engine.readAll().toStdString();
        return -1;
    }
    return engine.exitCode();
}

bool SyncScenario::settle(int rounds)
{
    // More than one round is normally needed: what the second device uploads in round one can
    // reach the first device, already refreshed, only in round two.
    for (int round = 0; round < rounds; ++round) {
        // refresh() stands left of the && below, so each device is refreshed even after another
        // one failed.
        bool allSucceeded = true;
        for (auto &device : m_devices)
            allSucceeded = isSuccess(refresh(*device)) && allSucceeded;
        if (allSucceeded && converged())
            return true;
    }
    return false;
}

qint64 SyncScenario::serverId(const std::string &relative) const
{
    // Paths here have no leading slash while the server's do. Callers take 0 to mean that there is
    // no such item.
    return const_cast<testserver::TestServer &>(m_server).state().findItem(m_user, "/" + relative);
}

qint64 SyncScenario::serverMkdir(const std::string &relative)
{
    // "a/b/c" splits into parent "a/b" and name "c". Without a slash the parent is the root, and
    // npos + 1 wraps to 0, so substr gives the whole name. Missing parents are not created, unlike
    // in Device::mkdir.
    const auto slash = relative.rfind('/');
    const qint64 parent = slash == std::string::npos ? m_server.state().rootFolderId(m_user)
                                                     : serverId(relative.substr(0, slash));
    const auto result = m_server.state().createFolder(m_user, parent, relative.substr(slash + 1));
    EXPECT_TRUE(result.ok()) << relative << ": " << result.error;
    return result.id;
}

qint64 SyncScenario::serverWrite(const std::string &relative, const std::string &content)
{
    // An existing file keeps its id and gets new content; only a path the server does not know
    // leads to a new item.
    if (const qint64 id = serverId(relative)) {
        const auto result = m_server.state().modifyFile(m_user, id, content);
        EXPECT_TRUE(result.ok()) << relative << ": " << result.error;
        return result.ok() ? id : 0;
    }
    const auto slash = relative.rfind('/');
    const qint64 parent = slash == std::string::npos ? m_server.state().rootFolderId(m_user)
                                                     : serverId(relative.substr(0, slash));
    const auto result = m_server.state().createFile(m_user, parent, relative.substr(slash + 1), content);
    EXPECT_TRUE(result.ok()) << relative << ": " << result.error;
    return result.id;
}

qint64 SyncScenario::serverRename(const std::string &relative, const std::string &newName)
{
    const qint64 id = serverId(relative);
    const auto result = m_server.state().renameItem(m_user, id, newName);
    EXPECT_TRUE(result.ok()) << relative << ": " << result.error;
    return id;
}

qint64 SyncScenario::serverMove(const std::string &relative, const std::string &newParent)
{
    const qint64 id = serverId(relative);
    // An empty newParent stands for the root folder.
    const qint64 parent = newParent.empty() ? m_server.state().rootFolderId(m_user) : serverId(newParent);
    const auto result = m_server.state().moveItem(m_user, id, parent);
    EXPECT_TRUE(result.ok()) << relative << ": " << result.error;
    return id;
}

qint64 SyncScenario::serverTrash(const std::string &relative)
{
    // Looked up before the item goes to the trash, so the caller gets an id to refer to it by
    // afterwards.
    const qint64 id = serverId(relative);
    const auto result = m_server.state().trashItem(m_user, id);
    EXPECT_TRUE(result.ok()) << relative << ": " << result.error;
    return id;
}

SyncScenario::Tree SyncScenario::serverTree() const
{
    return serverTreeOf(const_cast<testserver::TestServer &>(m_server), m_user);
}

std::vector<std::string> SyncScenario::serverPaths() const
{
    std::vector<std::string> paths;
    // A list instead of a Tree, so two items whose paths become equal once normalized both show
    // up; as map keys they would merge into one. The filter is the one serverTreeOf uses.
    for (const auto &item : const_cast<testserver::TestServer &>(m_server).state().tree(m_user)) {
        if (item.trashed || item.path == "/" || (!item.folder && item.md5.empty()))
            continue;
        paths.push_back(nfc(QString::fromStdString(item.path)).toStdString());
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

std::string SyncScenario::serverRead(const std::string &relative) const
{
    // An unknown path, an item without content and an empty file all give an empty string.
    auto &state = const_cast<testserver::TestServer &>(m_server).state();
    const qint64 id = serverId(relative);
    if (!id)
        return {};
    const auto files = state.filesById(m_user, {id});
    if (files.empty() || !files.front().content)
        return {};
    return *files.front().content;
}

::testing::AssertionResult SyncScenario::converged() const
{
    // Each device is compared with this one snapshot, so devices that equal it also equal each
    // other. Only those that differ are described.
    const Tree server = serverTree();
    std::ostringstream differences;
    for (const auto &device : m_devices) {
        const Tree local = device->tree();
        if (local != server)
            differences << device->name() << ":\n" << describe(local);
    }
    if (differences.str().empty())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "trees differ\nserver:\n" << describe(server) << differences.str();
}

std::string SyncScenario::describe(const Tree &tree)
{
    // A folder prints as "/docs/", a file as its path, size and the first 8 digits of its MD5. The
    // shortening is for reading only and takes no part in comparisons.
    std::ostringstream out;
    for (const auto &[path, entry] : tree) {
        out << "  " << path;
        if (entry.folder)
            out << "/\n";
        else
            out << "  " << entry.size << " " << entry.md5.substr(0, 8) << "\n";
    }
    return out.str();
}

std::string SyncScenario::md5(const std::string &content)
{
    return QCryptographicHash::hash(QByteArray::fromStdString(content), QCryptographicHash::Md5).toHex().toStdString();
}

SyncScenario::Tree SyncScenario::treeOf(const std::string &folder)
{
    Tree tree;
    const QString base = QString::fromStdString(folder);
    // Hidden brings in dot files, and System brings in links whose target is missing, which would
    // otherwise be left out silently. Linked folders are listed but not entered, as FollowSymlinks
    // is not given.
    QDirIterator it(base, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QFileInfo info = it.fileInfo();
        if (info.fileName() == metadataFile)
            continue;
        Entry entry;
        entry.folder = info.isDir();
        if (!entry.folder) {
            QFile in(file);
            // A file that cannot be opened still gets an entry, without size or hash filled in,
            // instead of disappearing from the tree.
            if (in.open(QIODevice::ReadOnly)) {
                const QByteArray content = in.readAll();
                entry.size = content.size();
                entry.md5 = md5(content.toStdString());
            }
        }
        // Cutting off the base leaves the leading slash, "/docs/a.txt", as in the server's paths.
        // This relies on the folder being given without a trailing slash.
        tree[nfc(file.mid(base.size())).toStdString()] = entry;
    }
    return tree;
}

SyncScenario::Tree SyncScenario::serverTreeOf(testserver::TestServer &server, const std::string &user)
{
    Tree tree;
    for (const auto &item : server.state().tree(user)) {
        if (item.trashed || item.path == "/")
            continue;
        // A file whose content never arrived is not there for anyone to download.
        if (!item.folder && item.md5.empty())
            continue;
        Entry entry;
        entry.folder = item.folder;
        if (!entry.folder) {
            entry.size = item.size;
            // The hash the server holds, not one computed here, so a wrong hash on the server
            // shows up as a difference.
            entry.md5 = item.md5;
        }
        tree[nfc(QString::fromStdString(item.path)).toStdString()] = entry;
    }
    return tree;
}

int SyncScenario::refreshInProcess(Device &device, const QProcessEnvironment &extra)
{
    BrandingInterface *brand = stagedBrand();
    if (!brand) {
        ADD_FAILURE() << "no brand plug-in in " << stagedBrandFolder.toStdString();
        return -1;
    }
    QProcessEnvironment env = environment(device);
    for (const QString &key : extra.keys())
        env.insert(key, extra.value(key));
    // Must be in place before the configuration is opened below, so that it is looked up under the
    // device's HOME. The log scope comes second and is therefore undone first, while the device's
    // environment still stands.
    const EnvironmentScope scope(env);
    const LogScope log(AppConfig::getLogsFolder(brand) + "synclog.txt");

    // What the engine does before the refresh.
    std::unique_ptr<ClientConfig> config(
        ClientConfig::getInstance(AppConfig::getAppContext(brand), AppConfig::getAuthType(brand)));
    if (!config) {
        ADD_FAILURE() << "no configuration for " << device.name();
        return -1;
    }
    // release() keeps the unique_ptr from deleting that instance on return.
    if (config->getAppContext() != AppConfig::getAppContext(brand)) {
        // Another configuration is open in the process: not the device's, and not ours to close.
        config.release();
        ADD_FAILURE() << "another client configuration is open in this process";
        return -1;
    }
    config->setCustomerSwv(brand->getVersion().toStdString());
    // This and the next check return a status without recording a failure: they are outcomes of
    // the engine that a test may expect, unlike the -1 cases above.
    if (!config->getLoggedInFlag())
        return Corvane::SyncStatusEvent::InvalidCredential;
    if (config->getRootFolderPath().empty())
        return Corvane::SyncStatusEvent::GenericError;

    auto factory = std::make_unique<KVX::CoreFactory>(*config);
    std::unique_ptr<Corvane::FileSystemSyncManagerInterface> sync = factory->getFileSystemSync();
    // Written by the thread below through a reference and read only after wait(), so it needs no
    // lock.
    auto status = Corvane::SyncStatusEvent::GenericError;
    {
        // The engine's refresh thread, while this thread serves events as the engine's main does.
        QEventLoop loop;
        // The RefreshManager is a temporary: it is destroyed at the end of its statement, still on
        // the worker thread and before finished is emitted.
        std::unique_ptr<QThread> thread(QThread::create([&] {
            status = RefreshManager(*config, std::make_unique<NotificationRecorder>(), std::move(sync)).refresh();
        }));
        // Queued, so that quit is delivered by the loop itself. A direct call could come before
        // exec() when the refresh ends quickly, and would be lost, leaving the loop running for
        // good.
        QObject::connect(thread.get(), &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
        thread->start();
        loop.exec();
        // finished is emitted shortly before the thread really ends, and a QThread must not be
        // destroyed while it still runs.
        thread->wait();
    }
    // The factory was built on the configuration, so it goes first; both go while the device's
    // environment and log are still in place.
    factory.reset();
    config.reset();
    return status;
}
