#include "core/engine/AccountRefreshLock.h"

#include "common/utils/FileSystemOS.h"
#include "common/utils/Obfuscator.h"

#include <easylogging++.h>

#include <QFile>
#include <QSocketNotifier>

#include <fcntl.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <thread>

// Shared with the waiting thread, which may outlive the lock object: the descriptors close only
// when both are done with them.
struct AccountRefreshLock::State
{
    int file = -1;
    int wake = -1;
    std::atomic<int> waitError{0};

    ~State()
    {
        if (file >= 0)
            ::close(file);
        if (wake >= 0)
            ::close(wake);
    }
};

AccountRefreshLock::AccountRefreshLock(const QString &path, QObject *parent)
    : QObject(parent)
    , m_path(path)
    , m_state(std::make_shared<State>())
{
}

AccountRefreshLock::~AccountRefreshLock() = default;

bool AccountRefreshLock::open()
{
    if (m_state->file >= 0)
        return true;
    const QByteArray path = QFile::encodeName(m_path);
    // Never removed: a holder and a waiter must always meet on the same file. Never followed
    // either: through a link it would be made or locked wherever the link leads.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int file = ::open(path.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (file >= 0) {
            const Corvane::PathEntry entry = Corvane::FileSystemOS::readOpenEntry(file);
            if (entry.kind == Corvane::PathEntry::File) {
                m_state->file = file;
                return true;
            }
            ::close(file);
            LOG(ERROR) << "Cannot use the refresh lock " << Obfuscator::filePath(m_path.toStdString())
                       << ": it is no plain file; remove it";
            m_failed = true;
            return false;
        }
        if (errno != ELOOP)
            break;
        replaceLink(path);
    }
    LOG(ERROR) << "Cannot open the refresh lock " << Obfuscator::filePath(m_path.toStdString()) << ": "
               << std::strerror(errno);
    m_failed = true;
    return false;
}

void AccountRefreshLock::replaceLink(const QByteArray &path)
{
    // The link is moved aside under a name of this process's own and dropped there: removed by
    // its name, a lock file another engine made in its place meanwhile could go, and two
    // refreshes would then hold locks on two files.
    const QByteArray aside = path + ".link-" + QByteArray::number(qint64(::getpid()));
    if (::rename(path.constData(), aside.constData()) != 0)
        return;
    if (Corvane::FileSystemOS::readEntry(aside.toStdString(), false).kind == Corvane::PathEntry::Link) {
        LOG(WARNING) << "The refresh lock " << Obfuscator::filePath(m_path.toStdString())
                     << " was a link: replaced by a file of its own";
        ::unlink(aside.constData());
    } else {
        // Another engine's lock file after all: back where it was, unless yet another took the place.
        if (::link(aside.constData(), path.constData()) != 0)
            LOG(WARNING) << "The refresh lock " << Obfuscator::filePath(m_path.toStdString()) << " was replaced meanwhile";
        ::unlink(aside.constData());
    }
}

bool AccountRefreshLock::tryLock()
{
    if (m_locked)
        return true;
    if (!open())
        return false;
    int result;
    do {
        result = ::flock(m_state->file, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result == 0) {
        m_locked = true;
        return true;
    }
    if (errno != EWOULDBLOCK) {
        LOG(ERROR) << "Cannot lock the refresh lock " << Obfuscator::filePath(m_path.toStdString()) << ": "
                   << std::strerror(errno);
        m_failed = true;
    }
    return false;
}

bool AccountRefreshLock::waitForLock()
{
    if (m_locked || m_notifier || !open())
        return false;
    m_state->wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_state->wake < 0) {
        LOG(ERROR) << "Cannot wait for the refresh lock: " << std::strerror(errno);
        m_failed = true;
        return false;
    }
    m_notifier = std::make_unique<QSocketNotifier>(m_state->wake, QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &AccountRefreshLock::onWaitEnded);
    // A blocking lock call cannot be broken off, so the thread is not joined: should the process
    // end first, it ends with it; should it get the lock after this object is gone, it lets go
    // of it with the shared state.
    std::thread([state = m_state] {
        int result;
        do {
            result = ::flock(state->file, LOCK_EX);
        } while (result != 0 && errno == EINTR);
        state->waitError.store(result == 0 ? 0 : errno);
        const std::uint64_t one = 1;
        while (::write(state->wake, &one, sizeof one) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}

void AccountRefreshLock::onWaitEnded()
{
    std::uint64_t count = 0;
    if (::read(m_state->wake, &count, sizeof count) < 0)
        return;
    m_notifier->setEnabled(false);
    const int error = m_state->waitError.load();
    if (error == 0) {
        m_locked = true;
    } else {
        LOG(ERROR) << "Cannot lock the refresh lock " << Obfuscator::filePath(m_path.toStdString()) << ": "
                   << std::strerror(error);
        m_failed = true;
    }
    emit waitEnded();
}
