#pragma once

#include <QObject>
#include <QString>

#include <memory>

class FsWatcherPrivate;

// Reports every change under the root folder as one signal per changed path, in composed form.
// It does no coalescing over time: the local-updates controller gathers the paths.
class FsWatcher : public QObject
{
    Q_OBJECT

public:
    explicit FsWatcher(QObject *parent = nullptr);
    ~FsWatcher() override;

    // Watches the folder tree at path. The whole text is one path, even when it holds ":".
    void addDirectory(const QString &path);

    // The system refused further watches: changes in some folders go unnoticed, so the caller
    // has to look for them another way.
    bool isWatchLimitReached() const;

    // Reports now what the system holds for the watcher, instead of at the next event-loop pass:
    // the changes made before a moment (the end of a refresh) are then all told before it.
    void readPendingEvents();

    // Watches the root folder tree again when its watch was lost (the folder removed, moved away
    // or unmounted) and the folder is there again; with report, what it holds is told as added.
    // True when the root folder is watched. While it is lost, the watcher also tries by itself
    // every few seconds, reporting.
    bool watchRootFolderAgain(bool report);

signals:
    void itemAdded(const QString &path);
    void itemDeleted(const QString &path);
    void itemUpdated(const QString &path);
    void watchLimitReached();

private:
    std::unique_ptr<FsWatcherPrivate> d;
};
