/*
 * Keeps one inotify watch per folder and turns the kernel's events into itemAdded, itemDeleted and
 * itemUpdated on the owner. addDirectory opens the instance and watches the tree; the notifier
 * then calls readEvents, which adjusts the watches as folders come and go and emits the merged
 * results at the end. m_folders (descriptor to path) and m_watches (path to descriptor) must
 * change together, which watchFolder and forget take care of. When the root's watch is gone,
 * loseRoot drops everything and a timer calls watchRootAgain until the root is watched.
 */
#include "components/fswatcher/FsWatcherPrivate.h"

#include "common/utils/FileSystemOS.h"
#include "common/utils/Obfuscator.h"
#include "components/fswatcher/FsWatcher.h"

#include <QFile>
#include <QSocketNotifier>
#include <QTimer>
#include <QVector>

#include <easylogging++.h>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace {

// Reads and writes of content are left out: a scan reads every file, and only what changed counts.
// The root folder's own removal or move comes as an event of the folder itself.
constexpr uint32_t watchMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE | IN_ATTRIB
                               | IN_DELETE_SELF | IN_MOVE_SELF | IN_DONT_FOLLOW | IN_ONLYDIR | IN_EXCL_UNLINK;
// While the root folder is lost, how often it is looked for.
constexpr int rootRetryMs = 2000;

// For signals only; the maps keep the disk's own bytes. An "e" followed by a combining acute
// accent comes out as one character.
QString composed(const QByteArray &path)
{
    return QFile::decodeName(path).normalized(QString::NormalizationForm_C);
}

QByteArray joined(const QByteArray &folder, const char *name)
{
    QByteArray path = folder;
    if (!path.endsWith('/'))
        path += '/';
    return path + name;
}

bool isFolder(const QByteArray &folder, const dirent *entry)
{
    if (entry->d_type == DT_DIR)
        return true;
    // Some file systems leave the type unknown, and then the entry itself is read. A symbolic link
    // has its own type, so it counts as no folder.
    if (entry->d_type != DT_UNKNOWN)
        return false;
    const QByteArray path = joined(folder, entry->d_name);
    return Corvane::FileSystemOS::readEntry(std::string(path.constData(), size_t(path.size())), false).kind
        == Corvane::PathEntry::Folder;
}

enum class Kind { None, Added, Deleted, Updated };

// The first of created, removed, other wins, as for one event that carries several of them.
Kind kindOf(uint32_t mask)
{
    if (mask & IN_CREATE)
        return Kind::Added;
    if (mask & IN_DELETE)
        return Kind::Deleted;
    // A move is an update for the old path as well as for the new one, not a deletion and a
    // creation.
    if (mask & (IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE | IN_ATTRIB))
        return Kind::Updated;
    return Kind::None;
}

} // namespace

FsWatcherPrivate::FsWatcherPrivate(FsWatcher *owner)
    : m_owner(owner)
{
}

FsWatcherPrivate::~FsWatcherPrivate()
{
    m_rootRetry.reset();
    // The notifier watches m_fd, so it goes before the descriptor is closed.
    m_notifier.reset();
    if (m_fd >= 0)
        ::close(m_fd);
}

bool FsWatcherPrivate::addDirectory(const QString &path)
{
    if (m_fd >= 0)
        return false;
    // Non-blocking matters: readEvents reads until read fails, and would hang on an empty queue
    // otherwise.
    m_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_fd < 0) {
        LOG(ERROR) << "addDirectory" << ": inotify not available: " << std::strerror(errno);
        return false;
    }
    m_root = QFile::encodeName(path);
    // m_root is compared byte for byte with map keys, so "/data//" becomes "/data"; the size test
    // keeps "/" whole.
    while (m_root.size() > 1 && m_root.endsWith('/'))
        m_root.chop(1);
    m_notifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_owner, [this] { readEvents(); });
    watchTree(m_root, nullptr);
    if (!m_watches.contains(m_root))
        loseRoot();
    return m_watches.contains(m_root);
}

void FsWatcherPrivate::loseRoot()
{
    // A root that was moved away still has live kernel watches, so they are removed before the
    // maps are cleared.
    unwatchTree(m_root);
    m_folders.clear();
    m_watches.clear();
    if (!m_rootLost)
        LOG(WARNING) << "readEvents" << ": the root folder " << Obfuscator::filePath(m_root.toStdString())
                     << " is not watched any more; it is looked for again";
    m_rootLost = true;
    if (!m_rootRetry) {
        m_rootRetry = std::make_unique<QTimer>();
        m_rootRetry->setInterval(rootRetryMs);
        QObject::connect(m_rootRetry.get(), &QTimer::timeout, m_owner, [this] { watchRootAgain(true); });
    }
    m_rootRetry->start();
}

bool FsWatcherPrivate::watchRootAgain(bool report)
{
    if (m_fd < 0)
        return false;
    if (!m_rootLost)
        return true;
    QList<QByteArray> found;
    watchTree(m_root, &found);
    // The retry timer is still running at this point, so a failed try is followed by another.
    if (!m_watches.contains(m_root))
        return false;
    m_rootLost = false;
    m_rootRetry->stop();
    LOG(INFO) << "readEvents" << ": the root folder is watched again";
    if (!report)
        return true;
    // What was made there while nothing watched is told as new.
    for (const QByteArray &item : found)
        emit m_owner->itemAdded(composed(item));
    emit m_owner->itemUpdated(composed(m_root));
    return true;
}

bool FsWatcherPrivate::watchFolder(const QByteArray &folder)
{
    const int wd = ::inotify_add_watch(m_fd, folder.constData(), watchMask);
    if (wd < 0) {
        if (errno == ENOSPC && !m_limitReached) {
            // Logged once: from here on the remote poll's timer stands in for the missing watches.
            m_limitReached = true;
            LOG(WARNING) << "addDirectory" << ": the limit of file-system watches is reached at "
                         << Obfuscator::filePath(folder.toStdString())
                         << "; changes are looked for at every remote changes poll";
            emit m_owner->watchLimitReached();
        }
        return false;
    }
    // inotify returns the same descriptor for a folder it already watches. If descriptor 5 stood
    // for "/r/a" and the folder is now "/r/b", the key "/r/a" has to go.
    const auto old = m_folders.constFind(wd);
    if (old != m_folders.constEnd() && *old != folder)
        m_watches.remove(*old);
    m_folders.insert(wd, folder);
    m_watches.insert(folder, wd);
    return true;
}

void FsWatcherPrivate::watchTree(const QByteArray &top, QList<QByteArray> *found)
{
    QList<QByteArray> pending{top};
    while (!pending.isEmpty()) {
        const QByteArray folder = pending.takeLast();
        // The watch is set before the listing, so an entry made in between shows up as an event,
        // in the listing, or both. A folder that cannot be watched is skipped with everything
        // below it.
        if (!watchFolder(folder))
            continue;
        DIR *dir = ::opendir(folder.constData());
        if (!dir)
            continue;
        while (const dirent *entry = ::readdir(dir)) {
            if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
                continue;
            const QByteArray path = joined(folder, entry->d_name);
            if (found)
                found->append(path);
            if (isFolder(folder, entry))
                pending.append(path);
        }
        ::closedir(dir);
    }
}

void FsWatcherPrivate::unwatchTree(const QByteArray &folder)
{
    // The slash keeps "/r/ab" out when "/r/a" is unwatched.
    const QByteArray prefix = folder + '/';
    // Collected first, because forget erases from the map being walked.
    QVector<int> gone;
    for (auto it = m_folders.constBegin(); it != m_folders.constEnd(); ++it)
        if (it.value() == folder || it.value().startsWith(prefix))
            gone.append(it.key());
    for (int wd : gone) {
        ::inotify_rm_watch(m_fd, wd);
        forget(wd);
    }
}

void FsWatcherPrivate::forget(int wd)
{
    const auto it = m_folders.find(wd);
    if (it == m_folders.end())
        return;
    const auto watch = m_watches.constFind(it.value());
    // A folder removed and made again can have a newer descriptor: when "/r/a" has gone from 5 to
    // 9, the late IN_IGNORED for 5 must leave the entry for 9 in place.
    if (watch != m_watches.constEnd() && *watch == wd)
        m_watches.remove(it.value());
    m_folders.erase(it);
}

void FsWatcherPrivate::readEvents()
{
    if (m_fd < 0)
        return;
    // One read's events are merged per path, in the order the paths first appear: a new file
    // arrives as created, written and closed, and counts as one creation.
    QList<QByteArray> order;
    QHash<QByteArray, uint32_t> masks;
    bool overflow = false;
    alignas(inotify_event) char buffer[64 * 1024];
    for (;;) {
        const ssize_t length = ::read(m_fd, buffer, sizeof buffer);
        if (length <= 0)
            break;
        for (ssize_t offset = 0; offset < length;) {
            const auto *event = reinterpret_cast<const inotify_event *>(buffer + offset);
            // Records vary in size: a 16-byte header plus len bytes of name, so len 16 advances by
            // 32. The step comes before the checks, since each continue relies on it.
            offset += ssize_t(sizeof(inotify_event) + event->len);
            if (event->mask & IN_Q_OVERFLOW) {
                overflow = true;
                continue;
            }
            const auto watched = m_folders.constFind(event->wd);
            const bool isRoot = watched != m_folders.constEnd() && *watched == m_root;
            if (isRoot && (event->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT))) {
                // Removed, moved away or unmounted: nothing below it is watched any more.
                if (!masks.contains(m_root))
                    order.append(m_root);
                masks[m_root] |= IN_DELETE;
                // This empties m_folders, so later events in the buffer from the old watches find
                // no folder and are skipped.
                loseRoot();
                continue;
            }
            if (event->mask & IN_IGNORED) {
                forget(event->wd);
                continue;
            }
            const auto folder = m_folders.constFind(event->wd);
            // An event without a name is about the watched folder itself; below the root, the
            // parent's watch reports it by name.
            if (folder == m_folders.constEnd() || event->len == 0)
                continue;
            const QByteArray path = joined(*folder, event->name);
            if (!masks.contains(path))
                order.append(path);
            masks[path] |= event->mask;
            if (!(event->mask & IN_ISDIR))
                continue;
            if (event->mask & IN_MOVED_FROM) {
                // A watch follows the folder, not its name, and would go on reporting under the
                // old path.
                unwatchTree(path);
            } else if (event->mask & IN_MOVED_TO) {
                watchTree(path, nullptr);
            } else if (event->mask & IN_CREATE) {
                // What was made inside before the watch stood would go unseen.
                QList<QByteArray> found;
                watchTree(path, &found);
                for (const QByteArray &item : found) {
                    if (!masks.contains(item))
                        order.append(item);
                    masks[item] |= IN_CREATE;
                }
            }
        }
    }
    for (const QByteArray &path : order) {
        const QString name = composed(path);
        switch (kindOf(masks.value(path))) {
        case Kind::Added:
            emit m_owner->itemAdded(name);
            break;
        case Kind::Deleted:
            emit m_owner->itemDeleted(name);
            break;
        case Kind::Updated:
            emit m_owner->itemUpdated(name);
            break;
        case Kind::None:
            break;
        }
    }
    // Lost events: the whole tree may have changed.
    if (overflow)
        emit m_owner->itemUpdated(composed(m_root));
}
