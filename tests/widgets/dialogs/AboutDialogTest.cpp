/*
 * Checks the about dialog's text helpers on plain strings, then a whole dialog built from the
 * brand plug-in in the staged build. The dialog's labels are compared with what the brand returns,
 * so the plug-in must load before anything else can be checked.
 */
#include "app/common/BrandLoader.h"
#include "app/common/StaticBrand.h"
#include "widgets/dialogs/AboutDialog.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>

TEST(AboutDialogTest, TheLicensingDocumentLiesInTheApplicationsResources)
{
    // The last folder of the program's path is swapped for Resources, so /opt/testapp/bin leads to
    // /opt/testapp/Resources.
    EXPECT_EQ(AboutDialog::licensePathFor("/Applications/App.app/Contents/MacOS"),
              "/Applications/App.app/Contents/Resources/Licenses.html");
    EXPECT_EQ(AboutDialog::licensePathFor("/opt/testapp/bin"), "/opt/testapp/Resources/Licenses.html");
}

TEST(AboutDialogTest, BuildLineFromTheBrandsLabel)
{
    // The first two parts between dots are used: "2.0.17" gives 2 and (0), and the 17 is dropped.
    // A label without a dot is shown as it is, even an empty one.
    EXPECT_EQ(AboutDialog::buildLine("1234.5"), "Build nr. 1234 (5)");
    EXPECT_EQ(AboutDialog::buildLine("2.0.17"), "Build nr. 2 (0)");
    EXPECT_EQ(AboutDialog::buildLine("dev"), "Build nr. dev");
    EXPECT_EQ(AboutDialog::buildLine(""), "Build nr. ");
}

TEST(AboutDialogTest, ShowsTheBrandsIdentityAndIsOneWindowShownAgain)
{
    BrandingInterface *brand = loadBrand(QStringLiteral(SYNC_BUILD_DIR "/stage/PlugIns/brand"));
    ASSERT_NE(brand, nullptr);
    AboutDialog dialog(brand);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.windowTitle(), "About");
    EXPECT_EQ(dialog.findChild<QLabel *>("m_nameVersionLabel")->text(),
              "<b>Test App " + brand->getVersion() + "</b>");
    EXPECT_EQ(dialog.findChild<QLabel *>("m_linkWebSite")->text(),
              "<a href=\"https://testapp.example\">https://testapp.example</a>");
    EXPECT_EQ(dialog.findChild<QLabel *>("m_licenses")->text(),
              "<a href=\"file://" + dialog.getLicensePath() + "\">Licensing information</a>");
    const QPixmap logo = dialog.findChild<QLabel *>("m_logoIcon")->pixmap(Qt::ReturnByValue);
    EXPECT_FALSE(logo.isNull());
    // The limit applies to the longer side, whichever way the logo is shaped.
    EXPECT_LE(std::max(logo.width(), logo.height()), 128);
    EXPECT_EQ(dialog.findChild<QLabel *>("m_noticeLabel")->text(), brand->getNoticeText());

    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // The dialog lives on the stack, so closing must merely hide it; deleting it on close would
    // break the second show().
    dialog.close();
    dialog.show();
    EXPECT_TRUE(dialog.isVisible());
}
