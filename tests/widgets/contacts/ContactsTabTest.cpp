/*
 * Drives the contacts settings tab through its real widgets, with the permission faked by a file
 * in a temporary folder and the choice kept in the config. A test writes the permission and the
 * stored choice first, then builds the tab and calls setup(), which turns the two into the state
 * of the check box. The effect of a click is checked in the config, re-read from disk, and in the
 * count of refreshRequest signals. The last test goes one level up and checks that the settings
 * panel builds the tab for a brand that offers contact sync and leaves it out otherwise.
 */
#include "widgets/contacts/ContactsTab.h"

#include "components/contacts/ContactsPermissionLinux.h"
#include "components/utils/RefreshState.h"
#include "support/TestBrand.h"
#include "support/TestServerFixture.h"
#include "support/WindowAnswerer.h"
#include "widgets/dialogs/CancelRefreshWaitableDialog.h"
#include "components/selectiveSyncManager/SelectiveSyncManager.h"
#include "widgets/settings/SettingsPanel.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtConcurrent>

namespace {

class ContactsTabTest : public TestServerFixture
{
protected:
    ContactsTabTest()
        : TestServerFixture("secret")
    {
    }
    // The base SetUp() runs before anything here touches config. A failed ASSERT in this method
    // keeps the test body from running, so the tests can rely on a brand and a saved, logged-in
    // user.
    void SetUp() override
    {
        TestServerFixture::SetUp();
        ASSERT_NE(testBrand(), nullptr);
        // setPermission() writes its file into this same folder, so the two paths must stay in
        // step.
        ContactsPermissionLinux::setFolder(m_state.path().toStdString());
        // The contacts choice is saved with the user's settings.
        ASSERT_TRUE(config->setUpUser("alice"));
        ASSERT_TRUE(config->setRootFolderPath(m_state.path().toStdString() + "/root"));
        config->setLoggedInFlag(true);
        ASSERT_TRUE(config->save());
    }
    void TearDown() override
    {
        // The folder is a static setting that outlives the fixture, so it is reset before m_state
        // is destroyed and its directory deleted.
        ContactsPermissionLinux::setFolder(std::string());
        TestServerFixture::TearDown();
    }
    // Truncate makes a second call replace the earlier state, which the loops over several cases
    // need. A failed open is reported, but its ASSERT leaves just this helper, not the calling
    // test.
    void setPermission(const QByteArray &state)
    {
        QFile file(m_state.path() + "/contacts-permission");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(state);
        file.close();
        // The address book folder is made for "refused" as well, so a refusal comes from the
        // permission file alone and not from a folder that isn't there.
        QDir().mkpath(m_state.path() + "/addressbook");
    }
    QTemporaryDir m_state;
};

TEST_F(ContactsTabTest, SetupFollowsThePermissionAndTheStoredChoice)
{
    struct Case
    {
        QByteArray permission;
        bool stored;
        bool checked, enabled, noticeShown;
    };
    // The third row separates what is shown from what is stored: the choice is on but the
    // permission is refused, so the box is unchecked and disabled and the notice appears, while
    // the config must still say on afterwards.
    const Case cases[] = {{"granted", true, true, true, false},
                          {"granted", false, false, true, false},
                          {"refused", true, false, false, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.permission.toStdString() + (c.stored ? " on" : " off"));
        setPermission(c.permission);
        config->setIsContactsSyncEnabled(c.stored);
        RefreshState refresh;
        ContactsTab tab(testBrand(), refresh, *config);
        // isVisible() is false for a child of a hidden window, so without show() the notice could
        // not be seen as visible in the refused case.
        tab.show();
        tab.setup();
        auto *box = tab.findChild<QCheckBox *>("m_enableContactsCheckBox");
        EXPECT_EQ(box->isChecked(), c.checked);
        EXPECT_EQ(box->isEnabled(), c.enabled);
        EXPECT_EQ(tab.findChild<QLabel *>("m_contactAppUnavailableLabel")->isVisible(), c.noticeShown);
        EXPECT_EQ(config->isContactsSyncEnabled(), c.stored) << "setup changed the stored choice";
        const QString description = tab.findChild<QLabel *>("m_contactsDescriptionLabel")->text();
        EXPECT_EQ(description.count(testBrand()->getCloudServiceName()), 2);
        EXPECT_TRUE(description.startsWith("Your Mac address book"));
        EXPECT_FALSE(tab.findChild<QWidget *>("m_outlookSetupWidget")->isVisible());
    }
}

TEST_F(ContactsTabTest, TickingStoresTheChoiceAndOnlySwitchingOnAsksForARefresh)
{
    setPermission("granted");
    config->setIsContactsSyncEnabled(false);
    RefreshState refresh;
    ContactsTab tab(testBrand(), refresh, *config);
    tab.show();
    tab.setup();
    QSignalSpy refreshes(&tab, &ContactsTabInterface::refreshRequest);
    auto *box = tab.findChild<QCheckBox *>("m_enableContactsCheckBox");
    // Clicks near the left edge, on the indicator. The default position is the centre of the
    // widget, which in a wide box can lie beyond the label and toggle nothing.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(5, box->height() / 2));
    EXPECT_TRUE(config->isContactsSyncEnabled());
    // Puts the value in memory back to off without saving, so that the "on" seen after read() can
    // only come from what the click wrote to disk.
    config->setIsContactsSyncEnabled(false);
    ASSERT_TRUE(config->read());
    EXPECT_TRUE(config->isContactsSyncEnabled()) << "not saved at once";
    EXPECT_EQ(refreshes.count(), 1);
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(5, box->height() / 2));
    ASSERT_TRUE(config->read());
    EXPECT_FALSE(config->isContactsSyncEnabled());
    // The spy keeps adding up, so a count that is still 1 means that switching off sent no
    // request.
    EXPECT_EQ(refreshes.count(), 1);

    // During a refresh, declining the question puts the box back and stores nothing.
    refresh.setRefreshRunning(true);
    // Has to exist before the click: the question is answered while mouseClick() is still running,
    // as the check of answered() right after it shows.
    WindowAnswerer<CancelRefreshWaitableDialog> no([](CancelRefreshWaitableDialog &dialog) {
        QTest::mouseClick(dialog.findChild<QPushButton *>("m_noButton"), Qt::LeftButton);
    });
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(5, box->height() / 2));
    EXPECT_EQ(no.answered(), 1);
    EXPECT_FALSE(box->isChecked());
    ASSERT_TRUE(config->read());
    EXPECT_FALSE(config->isContactsSyncEnabled());
    EXPECT_EQ(refreshes.count(), 1);
}

// The settings window has a contacts page only when the brand offers contact sync.
TEST_F(ContactsTabTest, SettingsPageFollowsTheBrandsSwitch)
{
    for (bool offered : {false, true}) {
        SCOPED_TRACE(offered);
        // The variable is set just while the brand is created, and removed before any ASSERT could
        // leave the test with it still in place.
        qputenv("TESTAPP_BRAND_CONTACTS_SYNC", offered ? "true" : "false");
        // Owns the brand; the pointer below merely borrows it. Being declared before the panel, it
        // is destroyed after it.
        std::unique_ptr<QObject> brandObject = freshTestBrand();
        qunsetenv("TESTAPP_BRAND_CONTACTS_SYNC");
        auto *brand = qobject_cast<BrandingInterface *>(brandObject.get());
        ASSERT_NE(brand, nullptr);
        setPermission("granted");
        config->setIsContactsSyncEnabled(true);
        RefreshState refresh;
        SettingsPanel panel(brand, &refresh, *config, [] { return QtConcurrent::run([] { return KVX::RequestSucceeded; }); });
        panel.setup(nullptr);
        panel.show();
        auto *button = panel.findChild<QAbstractButton *>("m_contactsButton");
        // The button exists for both brands and is hidden when contacts are not offered, whereas
        // the tab itself is then not created at all.
        EXPECT_EQ(button->isVisible(), offered);
        auto *tab = panel.findChild<ContactsTab *>();
        ASSERT_EQ(tab != nullptr, offered);
        if (offered) {
            QTest::mouseClick(button, Qt::LeftButton);
            EXPECT_TRUE(tab->isVisible());
            EXPECT_TRUE(tab->findChild<QCheckBox *>("m_enableContactsCheckBox")->isChecked());
        }
    }
}

} // namespace
