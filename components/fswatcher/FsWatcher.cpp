/*
 * Forwards each call to the FsWatcherPrivate object it owns, which does the work and emits the
 * signals through this object; addDirectory drops the bool that the private one returns.
 */
#include "components/fswatcher/FsWatcher.h"

#include "components/fswatcher/FsWatcherPrivate.h"

FsWatcher::FsWatcher(QObject *parent)
    : QObject(parent)
    , d(std::make_unique<FsWatcherPrivate>(this))
{
}

FsWatcher::~FsWatcher() = default;

void FsWatcher::addDirectory(const QString &path)
{
    d->addDirectory(path);
}

bool FsWatcher::isWatchLimitReached() const
{
    return d->isWatchLimitReached();
}

void FsWatcher::readPendingEvents()
{
    d->readEvents();
}

bool FsWatcher::watchRootFolderAgain(bool report)
{
    return d->watchRootAgain(report);
}
