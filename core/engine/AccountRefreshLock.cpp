#include "core/engine/AccountRefreshLock.h"

#include "common/utils/FileSystem.h"
#include "common/utils/FileSystemOS.h"
#include "common/utils/Obfuscator.h"

#include <easylogging++.h>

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

namespace {

// Moved away this often while the lock was taken, the folder is no longer in a race but kept
// moving by someone.
const int maxMoves = 16;

} // namespace

// Shared with the waiting thread, which may outlive the lock object: the descriptors close only
// when both are done with them.
struct AccountRefreshLock::State
{
    int folder = -1;
    int wake = -1;
    std::atomic<int> waitError{0};

    ~State()
    {
        if (folder >= 0)
            ::close(folder);
        if (wake >= 0)
            ::close(wake);
    }
};

AccountRefreshLock::AccountRefreshLock(const QString &cacheFolder, QObject *parent)
    : QObject(parent)
    , m_path(cacheFolder)
    , m_state(std::make_shared<State>())
{
}

AccountRefreshLock::~AccountRefreshLock() = default;

void AccountRefreshLock::fail(const char *what, int error)
{
    LOG(ERROR) << what << " " << Obfuscator::filePath(m_path.toStdString()) << ": " << std::strerror(error);
    m_failed = true;
}

bool AccountRefreshLock::open()
{
    if (m_state->folder >= 0)
        return true;
    const std::string path = m_path.toStdString();
    // Made again when missing, as the configuration makes it: a logout may have taken it away
    // while this refresh waited.
    Corvane::FileSystem::createPrivateFolder(path);
    // Never through a link: a link in its place could be swapped for another under the holder.
    const int folder = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0) {
        const int error = errno;
        if (error == ELOOP || error == ENOTDIR) {
            LOG(ERROR) << "Cannot hold the refresh lock on the account's cache folder " << Obfuscator::filePath(path)
                       << ": it is a link or a file, not a folder";
            m_failed = true;
        } else {
            fail("Cannot open the account's cache folder", error);
        }
        return false;
    }
    m_state->folder = folder;
    return true;
}

bool AccountRefreshLock::heldInPlace()
{
    if (Corvane::FileSystemOS::isOpenEntryAt(m_state->folder, m_path.toStdString()))
        return true;
    // Moved away or removed between its opening and its locking: that folder is no longer the
    // account's, and the one now in its place may be free. The waiting thread is done with the
    // wake descriptor by now; it serves the next wait. The lock goes at once: the waiting
    // thread's share of the old state may close the folder only a while later.
    ::flock(m_state->folder, LOCK_UN);
    auto fresh = std::make_shared<State>();
    fresh->wake = m_state->wake;
    m_state->wake = -1;
    m_state = fresh;
    if (++m_moves > maxMoves) {
        LOG(ERROR) << "Cannot hold the refresh lock: the account's cache folder "
                   << Obfuscator::filePath(m_path.toStdString()) << " keeps being moved";
        m_failed = true;
    } else {
        LOG(WARNING) << "The account's cache folder " << Obfuscator::filePath(m_path.toStdString())
                     << " was moved while its refresh lock was taken: taking it again";
    }
    return false;
}

bool AccountRefreshLock::tryLock()
{
    if (m_locked)
        return true;
    while (!m_failed) {
        if (!open())
            return false;
        int result;
        do {
            result = ::flock(m_state->folder, LOCK_EX | LOCK_NB);
        } while (result != 0 && errno == EINTR);
        if (result != 0) {
            if (errno != EWOULDBLOCK)
                fail("Cannot lock the account's cache folder", errno);
            return false;
        }
        if (heldInPlace()) {
            m_locked = true;
            return true;
        }
    }
    return false;
}

bool AccountRefreshLock::waitForLock()
{
    if (m_locked || m_failed || m_notifier || !open())
        return false;
    return startWait();
}

bool AccountRefreshLock::startWait()
{
    if (m_state->wake < 0) {
        m_state->wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (m_state->wake < 0) {
            fail("Cannot wait for the refresh lock on", errno);
            return false;
        }
    }
    if (!m_notifier) {
        m_notifier = std::make_unique<QSocketNotifier>(m_state->wake, QSocketNotifier::Read);
        connect(m_notifier.get(), &QSocketNotifier::activated, this, &AccountRefreshLock::onWaitEnded);
    }
    m_notifier->setEnabled(true);
    // A blocking lock call cannot be broken off, so the thread is not joined: should the process
    // end first, it ends with it; should it get the lock after this object is gone, it lets go
    // of it with the shared state.
    std::thread([state = m_state] {
        int result;
        do {
            result = ::flock(state->folder, LOCK_EX);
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
    if (error != 0) {
        fail("Cannot lock the account's cache folder", error);
    } else if (heldInPlace()) {
        m_locked = true;
    } else if (!tryLock() && !m_failed && startWait()) {
        // The folder now in place is held by another refresh: waited for in turn.
        return;
    }
    emit waitEnded();
}
