#pragma once

#include <QString>
#include <QtGlobal>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace testserver {

class ServerState;

// Keeps a server's state in a data folder so the executable survives restarts: "state.json" for
// the metadata (written by a background thread shortly after each change, and on stop), one file
// per item under "content/" and "pending/", and received client logs under "client-logs/".
// Every file is written to a temporary name and renamed into place.
class StateStorage {
public:
    explicit StateStorage(const QString &folder);
    ~StateStorage();
    StateStorage(const StateStorage &) = delete;
    StateStorage &operator=(const StateStorage &) = delete;

    // Reads a previous state into the server; true also when the folder holds none yet.
    bool load(ServerState &state, QString *errorText);
    void start(ServerState &state);
    // Writes the last changes and stops the writer thread.
    void stop();

    void markDirty();
    void writeContent(qint64 id, const std::string &bytes);
    void writePending(qint64 id, const std::string &bytes);
    void removePending(qint64 id);
    void writeClientLog(qint64 receivedAt, int number, const std::string &bytes);

private:
    void run();
    bool saveState();
    bool writeFile(const QString &path, const std::string &bytes);
    std::shared_ptr<const std::string> readFile(const QString &path) const;

    QString m_folder;
    ServerState *m_state = nullptr;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_dirty = false;
    bool m_stopping = false;
    std::thread m_writer;
};

} // namespace testserver
