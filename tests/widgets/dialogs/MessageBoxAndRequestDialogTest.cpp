/*
 * Checks the base request dialog and the branded message boxes by pressing their real buttons. A
 * small subclass counts the calls that reach its two virtual handlers, and the same subclass is
 * then given failed request results to see whether it logs out or shows an error box. Modal boxes
 * block their caller, so whatever answers them is set up before they open: a WindowAnswerer for
 * the error boxes, a zero timer for the question box.
 */
#include "app/common/BrandLoader.h"
#include "app/common/BrandingInterface.h"
#include "common/orvium/OVMediaRequestManager.h"
#include "components/utils/LocalizableStrings.h"
#include "support/TestBrand.h"
#include "support/WindowAnswerer.h"
#include "support/WaitFor.h"
#include "widgets/dialogs/ErrorMessageBox.h"
#include "widgets/dialogs/RequestDialog.h"

#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

namespace {

BrandingInterface *brand()
{
    return testBrand();
}

// A request dialog whose buttons only count.
class CountingDialog : public RequestDialog
{
public:
    CountingDialog()
        : RequestDialog(brand(), nullptr, nullptr)
    {
        auto *layout = new QVBoxLayout(this);
        box = new QDialogButtonBox(this);
        layout->addWidget(box);
        // The base class helpers create the button, add it to the box with its role and route its
        // click to the matching virtual method, which is why no connect() is needed here.
        accept = addAcceptRoleButton(box, "Go");
        cancel = addRejectRoleButton(box, "Stop");
    }
    void acceptButtonPressed() override { ++accepted; }
    void cancelButtonPressed() override { ++cancelled; }

    // The constructor fills these three, and the dialog deletes them as its children. In this
    // class the name accept means the button and hides QDialog::accept().
    QDialogButtonBox *box = nullptr;
    QPushButton *accept = nullptr;
    QPushButton *cancel = nullptr;
    int accepted = 0;
    int cancelled = 0;
};

TEST(MessageBoxAndRequestDialogTest, RequestDialogButtonsReachTheSubclassAndEscapeDoesNothing)
{
    ASSERT_NE(brand(), nullptr);
    CountingDialog dialog;
    EXPECT_FALSE(dialog.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(dialog.windowIcon().isNull());
    EXPECT_EQ(dialog.accept->objectName(), "m_defaultButton");
    EXPECT_EQ(dialog.cancel->objectName(), "m_noDefaultButton");
    EXPECT_EQ(dialog.box->buttonRole(dialog.accept), QDialogButtonBox::AcceptRole);
    EXPECT_EQ(dialog.box->buttonRole(dialog.cancel), QDialogButtonBox::RejectRole);
    // Without a button box the helpers return null and create nothing; the count of two buttons
    // below confirms that no stray one was left in the dialog.
    EXPECT_EQ(dialog.addAcceptRoleButton(nullptr, "x"), nullptr);
    EXPECT_EQ(dialog.addRejectRoleButton(nullptr, "x"), nullptr);
    EXPECT_EQ(dialog.findChildren<QPushButton *>().size(), 2);

    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // A plain QDialog rejects itself on Escape, so staying visible depends on the request dialog
    // holding that key back.
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_TRUE(dialog.isVisible());
    QTest::mouseClick(dialog.accept, Qt::LeftButton);
    QTest::mouseClick(dialog.cancel, Qt::LeftButton);
    EXPECT_EQ(dialog.accepted, 1);
    EXPECT_EQ(dialog.cancelled, 1);
    // The buttons' own box signals do not close it either.
    EXPECT_TRUE(dialog.isVisible());
}

TEST(MessageBoxAndRequestDialogTest, FailedRequestsLogOutOrShowTheirErrorBox)
{
    struct Case
    {
        Corvane::OVRequestStatus status;
        const char *text; // nullptr: no box, the dialog closes
    };
    // Denied access is the one status here that ends the session: it asks for a logout and closes
    // the dialog without a box. The others show a box and leave the dialog open, and
    // InvalidResponse and GenericError share one text.
    const Case cases[] = {
        {Corvane::AccessDenied, nullptr},
        {Corvane::NetworkError, "Network error\nPlease check your connection"},
        {Corvane::InvalidResponse, "An error occured\nPlease try again later"},
        {Corvane::GenericError, "An error occured\nPlease try again later"},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(int(row.status));
        CountingDialog dialog;
        QSignalSpy logout(&dialog, &RequestDialog::logoutRequest);
        dialog.show();
        QStringList boxes;
        Qt::WindowModality modality = Qt::NonModal;
        WindowAnswerer<ErrorMessageBox> answer([&](ErrorMessageBox &box) {
            boxes << box.text();
            // Recorded while the box is open, for use after it is gone. isModal() does not tell
            // window from application modality, so ApplicationModal here stands for either.
            modality = box.isModal() ? Qt::ApplicationModal : Qt::NonModal;
            EXPECT_EQ(box.icon(), QMessageBox::Critical);
            EXPECT_EQ(box.windowTitle(), brand()->getAppName());
            // Pressing the button ends the box, which lets handleRequestErrorResult() return to
            // the checks below.
            QTest::mouseClick(box.defaultButtonWidget(), Qt::LeftButton);
        });
        dialog.handleRequestErrorResult(row.status);
        EXPECT_EQ(dialog.getRequestResult(), row.status);
        if (!row.text) {
            EXPECT_EQ(logout.count(), 1);
            EXPECT_TRUE(boxes.isEmpty());
            EXPECT_FALSE(dialog.isVisible());
            EXPECT_EQ(dialog.result(), QDialog::Rejected);
        } else {
            EXPECT_EQ(logout.count(), 0);
            EXPECT_EQ(boxes, QStringList{row.text});
            EXPECT_NE(modality, Qt::NonModal);
            EXPECT_TRUE(dialog.isVisible());
        }
    }
}

TEST(MessageBoxAndRequestDialogTest, MessageBoxesCarryTheBrandAndTheirButtons)
{
    MsgBox logoBox(QMessageBox::NoIcon, brand(), "text", "Yes", "No");
    EXPECT_EQ(logoBox.windowTitle(), brand()->getAppName());
    const QPixmap logo = logoBox.iconPixmap();
    ASSERT_FALSE(logo.isNull());
    EXPECT_LE(logo.width(), 64);
    EXPECT_LE(logo.height(), 64);
    const QPixmap original(brand()->getLogoPicture());
    // Scaling has to keep the logo's proportions: one of 200 by 100 may become 64 by 32, with a
    // ratio of 2 both times. The tolerance allows for rounding to whole pixels.
    EXPECT_NEAR(double(logo.width()) / logo.height(), double(original.width()) / original.height(), 0.05);
    EXPECT_EQ(logoBox.defaultButtonWidget()->objectName(), "m_defaultButton");
    EXPECT_EQ(logoBox.noDefaultButtonWidget()->objectName(), "m_noDefaultButton");
    EXPECT_EQ(logoBox.buttonRole(logoBox.defaultButtonWidget()), QMessageBox::AcceptRole);
    EXPECT_EQ(logoBox.buttonRole(logoBox.noDefaultButtonWidget()), QMessageBox::RejectRole);

    ErrorMessageBox error(brand(), "broken", "OK");
    EXPECT_EQ(error.icon(), QMessageBox::Critical);
    // A box made with a single caption has no second button, so callers must expect null here.
    EXPECT_EQ(error.noDefaultButtonWidget(), nullptr);
    EXPECT_EQ(error.buttons().size(), 1);
    EXPECT_EQ(InfoMessageBox(brand(), "fyi", "OK").icon(), QMessageBox::Information);
    QuestionMessageBox question(brand(), "sure?", "Yes", "No");
    EXPECT_EQ(question.icon(), QMessageBox::Question);

    struct Case
    {
        bool pressDefault;
        bool expected;
    };
    for (const Case row : {Case{true, true}, Case{false, false}}) {
        QuestionMessageBox box(brand(), "sure?", "Yes", "No");
        Qt::WindowFlags flags;
        bool active = false;
        // exec() blocks in its own event loop, so the press is queued beforehand and runs once
        // that loop turns. The captured locals stay valid because exec() returns only after the
        // press.
        QTimer::singleShot(0, [&] {
            flags = box.windowFlags();
            // The window system may take a while to give the focus. If it never does, the wait
            // ends after five seconds and the button is still pressed, so the test fails instead
            // of hanging.
            active = waitFor([&] { return box.isActiveWindow(); }, 5000);
            QTest::mouseClick(row.pressDefault ? box.defaultButtonWidget() : box.noDefaultButtonWidget(),
                              Qt::LeftButton);
        });
        box.exec();
        EXPECT_EQ(box.defaultButtonClicked(), row.expected);
        // The flags are compared as one number, so an extra flag fails the check just as a lost
        // one does.
        EXPECT_EQ(int(flags), 0x2003103) << "a title bar without close, minimise or maximise buttons";
        EXPECT_TRUE(active) << "the box comes to the front with the focus";
    }
}

} // namespace
