/*
 * Loads a saved server state from a folder and keeps that folder up to date while the server runs.
 * load() comes first, then start() launches the writer thread, which sleeps until markDirty() or
 * stop() wakes it. The writer takes a snapshot of the whole state and replaces the state file with
 * it. Item contents, pending uploads and client logs bypass that thread and are written at once by
 * the caller.
 */
#include "tools/testserver/StateStorage.h"

#include "tools/testserver/ServerState.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSaveFile>

#include <chrono>
#include <cstdio>

namespace testserver {

namespace {
const char kStateFile[] = "state.json";
}

StateStorage::StateStorage(const QString &folder)
    : m_folder(folder)
{
}

StateStorage::~StateStorage() { stop(); }

bool StateStorage::writeFile(const QString &path, const std::string &bytes)
{
    // Until commit() succeeds the target keeps its old bytes, so a write that fails halfway leaves
    // the previous file readable.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)
        || file.write(bytes.data(), qint64(bytes.size())) != qint64(bytes.size()) || !file.commit()) {
        fprintf(stderr, "testserver: cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

// Null means the file could not be opened; an empty file gives a non-null empty string.
std::shared_ptr<const std::string> StateStorage::readFile(const QString &path) const
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    const QByteArray bytes = file.readAll();
    return std::make_shared<const std::string>(bytes.constData(), size_t(bytes.size()));
}

bool StateStorage::load(ServerState &state, QString *errorText)
{
    QDir dir(m_folder);
    for (const char *sub : {"content", "pending", "client-logs"}) {
        if (!dir.mkpath(sub)) {
            *errorText = "cannot create " + dir.filePath(sub);
            return false;
        }
    }
    QFile file(dir.filePath(kStateFile));
    if (!file.exists())
        return true;
    if (!file.open(QIODevice::ReadOnly)) {
        *errorText = "cannot read " + file.fileName();
        return false;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    // Failing here, instead of starting empty, keeps the writer from replacing a file that could
    // not be parsed.
    if (!document.isObject()) {
        *errorText = file.fileName() + ": " + parseError.errorString();
        return false;
    }
    const bool restored = state.restore(
        document.object(),
        [&](qint64 id) { return readFile(dir.filePath("content/" + QString::number(id))); },
        [&](qint64 id) {
            // A missing pending file counts as zero bytes received, not as an error.
            auto bytes = readFile(dir.filePath("pending/" + QString::number(id)));
            return bytes ? *bytes : std::string();
        });
    if (!restored)
        *errorText = file.fileName() + ": inconsistent state (missing content file or account)";
    return restored;
}

void StateStorage::start(ServerState &state)
{
    // Set before the thread exists, because saveState() reads the pointer without a lock.
    m_state = &state;
    m_writer = std::thread([this] { run(); });
}

void StateStorage::stop()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    if (m_writer.joinable())
        m_writer.join();
}

void StateStorage::markDirty()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_dirty = true;
    }
    m_wake.notify_all();
}

void StateStorage::run()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_dirty || m_stopping; });
        // Only stopping cuts this wait short, so changes 0, 50 and 150 ms after waking share one
        // write at about 200 ms.
        if (!m_stopping) {
            // Gather the changes of a burst of requests into one write.
            m_wake.wait_for(lock, std::chrono::milliseconds(200), [this] { return m_stopping; });
        }
        // The flag is cleared before the snapshot, so a change made during the save sets it again
        // and gets another pass. Saving unlocked lets markDirty() return without waiting for the
        // disk.
        const bool dirty = m_dirty;
        m_dirty = false;
        const bool stopping = m_stopping;
        lock.unlock();
        if (dirty)
            saveState();
        lock.lock();
        if (stopping && !m_dirty)
            return;
    }
}

bool StateStorage::saveState()
{
    const QByteArray json = QJsonDocument(m_state->snapshot()).toJson(QJsonDocument::Compact);
    return writeFile(QDir(m_folder).filePath(kStateFile), json.toStdString());
}

void StateStorage::writeContent(qint64 id, const std::string &bytes)
{
    writeFile(QDir(m_folder).filePath("content/" + QString::number(id)), bytes);
}

void StateStorage::writePending(qint64 id, const std::string &bytes)
{
    writeFile(QDir(m_folder).filePath("pending/" + QString::number(id)), bytes);
}

void StateStorage::removePending(qint64 id)
{
    QFile::remove(QDir(m_folder).filePath("pending/" + QString::number(id)));
}

// With 5000 and 2 the log goes to "client-logs/5000-2.zip".
void StateStorage::writeClientLog(qint64 receivedAt, int number, const std::string &bytes)
{
    // The time keeps the logs of earlier runs, whose numbering started at 1 too.
    writeFile(QDir(m_folder).filePath(QString("client-logs/%1-%2.zip").arg(receivedAt).arg(number)), bytes);
}

} // namespace testserver
