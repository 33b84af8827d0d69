/*
 * Checks that writes in the address book folder reach the owner's changeDetected signal while the
 * watcher is started, and that a missing folder is only logged. The fixture points the permission
 * code at a temporary directory, and book() gives the path which the tests create and fill. Each
 * test counts the owner's signals, since the implementation reports through the owner it is given.
 */
#include "components/contactsWatcher/ContactsWatcherImplLinux.h"

#include "components/contacts/ContactsPermissionLinux.h"
#include "components/contactsWatcher/ContactsWatcher.h"
#include "support/LogCapture.h"
#include "support/TestFiles.h"
#include "support/WaitFor.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

namespace {

class ContactsWatcherImplLinuxTest : public ::testing::Test
{
protected:
    void SetUp() override { ContactsPermissionLinux::setFolder(m_state.path().toStdString()); }
    void TearDown() override { ContactsPermissionLinux::setFolder({}); }
    std::string book() const { return ContactsPermissionLinux::addressBookFolder(); }

    QTemporaryDir m_state;
    LogCapture log;
};

TEST_F(ContactsWatcherImplLinuxTest, ReportsChangesOfTheAddressBookWhileStarted)
{
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(book())));
    ContactsWatcher owner("");
    int changes = 0;
    QObject::connect(&owner, &ContactsWatcher::changeDetected, [&] { ++changes; });
    ContactsWatcherImplLinux impl("", &owner);
    impl.start();
    TestFiles::write(book() + "/alice.vcf", "BEGIN:VCARD");
    // At least one, not exactly one: a single write may raise several reports.
    ASSERT_TRUE(waitFor([&] { return changes >= 1; }, 5000));

    impl.stop();
    const int seen = changes;
    TestFiles::write(book() + "/bob.vcf", "BEGIN:VCARD");
    // The condition is never true, so this waits out the 300 ms in which a late report could
    // arrive.
    waitFor([] { return false; }, 300);
    EXPECT_EQ(changes, seen) << "a change after stop was reported";
}

TEST_F(ContactsWatcherImplLinuxTest, NoAddressBookLogsAndStaysSilent)
{
    ContactsWatcher owner("");
    int changes = 0;
    QObject::connect(&owner, &ContactsWatcher::changeDetected, [&] { ++changes; });
    ContactsWatcherImplLinux impl("", &owner);
    impl.start();
    EXPECT_TRUE(log.contains(el::Level::Info, "start: No address book folder: contact changes are not watched"));
    EXPECT_EQ(log.messages(el::Level::Error), std::vector<std::string>{});
    // The folder appears only after start() found none, so the write below must stay unreported.
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(book())));
    TestFiles::write(book() + "/alice.vcf", "BEGIN:VCARD");
    waitFor([] { return false; }, 300);
    EXPECT_EQ(changes, 0);
}

} // namespace
