#pragma once

#include "tools/testserver/TestServer.h"

#include <gtest/gtest.h>

#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

// An engine exit status that says the refresh succeeded.
bool isSuccess(int status);

// One account on the test server and any number of devices synchronising it, each with its own
// HOME, configuration, caches and root folder, logged in as the tray application leaves it. A
// scenario changes a device's folder, acts on the server as another device would, runs refreshes
// through the real engine process or in this process, and ends with converged(): every tree
// equals the server's.
class SyncScenario
{
public:
    // What a tree holds at one path: a folder, or a file with its size and MD5.
    struct Entry
    {
        bool folder = false;
        qint64 size = 0;
        std::string md5;
        bool operator==(const Entry &other) const
        {
            return folder == other.folder && size == other.size && md5 == other.md5;
        }
        friend std::ostream &operator<<(std::ostream &out, const Entry &entry)
        {
            return out << (entry.folder ? "folder" : "file " + std::to_string(entry.size) + " " + entry.md5);
        }
    };
    // Keyed by the path below the root in NFC, "/a/b"; the folders' metadata file is left out.
    using Tree = std::map<std::string, Entry>;

    class Device
    {
    public:
        Device() = default;
        Device(const Device &) = delete;
        Device &operator=(const Device &) = delete;
        ~Device();
        const std::string &name() const { return m_name; }
        const std::string &root() const { return m_root; }
        std::string home() const { return m_home.path().toStdString(); }
        // Absolute path of a path below the root ("d/f.txt").
        std::string path(const std::string &relative) const { return m_root + "/" + relative; }

        void write(const std::string &relative, const std::string &content) const;
        std::string read(const std::string &relative) const;
        bool exists(const std::string &relative) const;
        void mkdir(const std::string &relative) const;
        void rename(const std::string &from, const std::string &to) const;
        void remove(const std::string &relative) const;
        Tree tree() const;
        // The engine's log so far.
        std::string log() const;
        std::string configFolder() const;

    private:
        friend class SyncScenario;
        std::string m_name;
        QTemporaryDir m_home;
        std::string m_root;
    };

    explicit SyncScenario(const testserver::TestServerOptions &options = {});
    ~SyncScenario();

    testserver::TestServer &server() { return m_server; }
    const std::string &user() const { return m_user; }
    const std::string &password() const { return m_password; }

    // A new device, logged in with a root folder of its own; null (with a test failure) when
    // the login did not work.
    Device *addDevice(const std::string &name);

    // One refresh through the real engine process; returns its exit status (the refresh
    // status), -1 when it crashed or had to be killed.
    int refresh(Device &device, const QProcessEnvironment &extra = {});
    // Refreshes every device in turn until a round changes nothing on any side, at most
    // `rounds` times; true when every run ended in success.
    bool settle(int rounds = 3);
    // The engine's environment for a device (its HOME and runtime folder).
    QProcessEnvironment environment(const Device &device) const;

    // Another device acting on the server; paths below the root ("d/f.txt"). Each returns the
    // item's id, 0 with a test failure when the server refused.
    qint64 serverMkdir(const std::string &relative);
    qint64 serverWrite(const std::string &relative, const std::string &content);
    qint64 serverRename(const std::string &relative, const std::string &newName);
    qint64 serverMove(const std::string &relative, const std::string &newParent);
    qint64 serverTrash(const std::string &relative);
    qint64 serverId(const std::string &relative) const;
    // Committed, untrashed items only.
    Tree serverTree() const;
    // The paths of those items, sorted; one path held by several items appears as often.
    std::vector<std::string> serverPaths() const;
    // The content of a file on the server; empty when absent.
    std::string serverRead(const std::string &relative) const;

    // Every device's tree equals the server's; the failure shows the differences.
    ::testing::AssertionResult converged() const;
    static std::string describe(const Tree &tree);

    static std::string md5(const std::string &content);

    // The tree below a folder, as Device::tree() reads a root folder.
    static Tree treeOf(const std::string &folder);
    // A user's tree on a server, as serverTree() reads it.
    static Tree serverTreeOf(testserver::TestServer &server, const std::string &user);
    // One refresh in this process, as the engine process runs it, for the device: its HOME,
    // configuration and log, the engine's checks before the refresh, the refresh on a thread of
    // its own while this one serves events; `extra` is in the environment meanwhile. Returns the
    // refresh status, as refresh() does; -1 when the refresh could not be set up. No other
    // client configuration may be open in the process.
    int refreshInProcess(Device &device, const QProcessEnvironment &extra = {});
    // Every thread's stack of a running process, for a report of a hang (needs gdb).
    static std::string threadStacks(qint64 pid);
    // The staged engine, or the one SYNC_TEST_ENGINE names (another build's, to compare the two).
    static QString enginePath();

private:
    testserver::TestServer m_server;
    std::string m_user = "alice";
    std::string m_password = "secret-pass";
    std::vector<std::unique_ptr<Device>> m_devices;
};
