#include "core/engine/AccountRefreshLock.h"

#include "support/LogCapture.h"
#include "support/WaitFor.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <memory>

// Two refreshes of one account meet on the lock of its cache folder: the second waits for the
// first without polling, and whatever happened to the folder meanwhile, it ends up holding the
// folder that stands at the path, or nothing.

namespace {

// Whether somebody holds the lock of the folder now.
bool isHeld(const QString &folder)
{
    const int descriptor = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        return false;
    const bool free = ::flock(descriptor, LOCK_EX | LOCK_NB) == 0;
    ::close(descriptor);
    return !free;
}

bool makeFolder(const QString &path)
{
    return ::mkdir(QFile::encodeName(path).constData(), 0700) == 0;
}

TEST(AccountRefreshLock, AWaitingRefreshHoldsTheFolderThatStandsAtThePathOnceTheFirstEnds)
{
    struct Case
    {
        const char *name;
        // What happens to the folder while the first holds it and the second waits.
        std::function<bool(const QString &folder, const QString &aside)> meanwhile;
        // A third refresh takes the folder now in place before the first ends.
        bool thirdTakesTheNewOne;
        bool secondHoldsIt;
    };
    const Case cases[] = {
        {"nothing", [](const QString &, const QString &) { return true; }, false, true},
        {"moved away and a new one made",
         [](const QString &folder, const QString &aside) { return QFile::rename(folder, aside) && makeFolder(folder); },
         false, true},
        {"moved away and a new one made, which a third takes",
         [](const QString &folder, const QString &aside) { return QFile::rename(folder, aside) && makeFolder(folder); },
         true, true},
        {"removed", [](const QString &folder, const QString &) { return ::rmdir(QFile::encodeName(folder)) == 0; },
         false, true},
        {"moved away and a link to it put in its place",
         [](const QString &folder, const QString &aside) {
             return QFile::rename(folder, aside)
                    && ::symlink(QFile::encodeName(aside).constData(), QFile::encodeName(folder).constData()) == 0;
         },
         false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir home;
        const QString folder = home.path() + "/cache";
        const QString aside = home.path() + "/aside";
        ASSERT_TRUE(makeFolder(folder));
        LogCapture log;

        auto first = std::make_unique<AccountRefreshLock>(folder);
        ASSERT_TRUE(first->tryLock());
        AccountRefreshLock second(folder);
        EXPECT_FALSE(second.tryLock());
        EXPECT_FALSE(second.hasFailed());
        bool ended = false;
        QObject::connect(&second, &AccountRefreshLock::waitEnded, [&ended] { ended = true; });
        ASSERT_TRUE(second.waitForLock());

        ASSERT_TRUE(c.meanwhile(folder, aside));
        std::unique_ptr<AccountRefreshLock> third;
        if (c.thirdTakesTheNewOne) {
            third = std::make_unique<AccountRefreshLock>(folder);
            ASSERT_TRUE(third->tryLock());
        }
        first.reset();
        if (third) {
            // The second found the folder it got moved away, and waits for the third: the warning
            // and the new wait come in one go on this thread.
            ASSERT_TRUE(waitFor([&] { return log.contains(el::Level::Warning, "was moved while its refresh lock"); }));
            EXPECT_FALSE(ended);
            EXPECT_FALSE(second.isLocked());
            third.reset();
        }
        ASSERT_TRUE(waitFor([&] { return ended; }));
        EXPECT_EQ(second.isLocked(), c.secondHoldsIt);
        EXPECT_EQ(second.hasFailed(), !c.secondHoldsIt);
        EXPECT_EQ(isHeld(folder), c.secondHoldsIt);
        EXPECT_FALSE(isHeld(aside));
    }
}

} // namespace
