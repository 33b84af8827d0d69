#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QString>

// Reports changes under a folder tree. A minimal form over QFileSystemWatcher: every folder of the
// tree is watched and a change inside a folder is reported as an update of that folder; new
// subfolders are watched as they appear. The recursive inotify watcher replaces it behind the
// same operations.
class FsWatcher : public QObject
{
    Q_OBJECT

public:
    explicit FsWatcher(QObject *parent = nullptr);
    ~FsWatcher() override;

    // One path, or several separated by ":".
    void addDirectory(const QString &paths);

signals:
    void itemAdded(const QString &path);
    void itemDeleted(const QString &path);
    void itemUpdated(const QString &path);

private:
    void watchTree(const QString &path);
    void onDirectoryChanged(const QString &path);

    QFileSystemWatcher m_watcher;
};
