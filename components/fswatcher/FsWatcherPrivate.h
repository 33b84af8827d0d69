#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <memory>

class FsWatcher;
class QSocketNotifier;
class QTimer;

// The Linux half of FsWatcher: one inotify instance with a watch on every folder of the tree,
// read from the main thread's event loop. Folders that appear get their own watch, folders that
// leave lose theirs.
class FsWatcherPrivate
{
public:
    explicit FsWatcherPrivate(FsWatcher *owner);
    ~FsWatcherPrivate();

    FsWatcherPrivate(const FsWatcherPrivate &) = delete;
    FsWatcherPrivate &operator=(const FsWatcherPrivate &) = delete;

    bool addDirectory(const QString &path);
    FsWatcher *getFsWatcher() const { return m_owner; }
    bool isWatchLimitReached() const { return m_limitReached; }
    void readEvents();
    bool watchRootAgain(bool report);

private:
    // Watches folder and every folder below it; appends what it finds below to found when given.
    void watchTree(const QByteArray &folder, QList<QByteArray> *found);
    bool watchFolder(const QByteArray &folder);
    void unwatchTree(const QByteArray &folder);
    void forget(int wd);
    // The root folder's watch is gone: every watch goes, and the root is looked for again.
    void loseRoot();

    FsWatcher *const m_owner;
    int m_fd = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
    QByteArray m_root;
    // Paths as the disk spells them: a decomposed folder name must be watched by its own bytes.
    QHash<int, QByteArray> m_folders;
    QHash<QByteArray, int> m_watches;
    bool m_limitReached = false;
    bool m_rootLost = false;
    std::unique_ptr<QTimer> m_rootRetry;
};
