/*
 * Runs the question and then, in the same exec() call, the wait for the refresh to end. A yes with
 * the refresh still running emits refreshCancelRequest and stays in a ProgressDialog until
 * refreshCompleted closes it; a no, or a refresh already over, returns at once. The result is the
 * question's, and isAccepted() has a meaning only after exec().
 */
#include "widgets/dialogs/CancelRefreshWaitableDialog.h"

#include "app/common/BrandingInterface.h"
#include "components/utils/LocalizableStrings.h"
#include "components/utils/RefreshState.h"
#include "components/utils/UiText.h"
#include "widgets/dialogs/ProgressDialog.h"

#include <easylogging++.h>

#include <QPushButton>

// Both references are kept, so the brand and the refresh state must outlive the dialog.
CancelRefreshWaitableDialog::CancelRefreshWaitableDialog(const BrandingInterface &brand, const QString &question,
                                                         const RefreshState &refreshState, QWidget *parent)
    : QMessageBox(parent)
    , m_brand(brand)
    , m_refreshState(refreshState)
{
    setWindowModality(Qt::WindowModal);
    setWindowTitle(brand.getAppName());
    setIcon(QMessageBox::Question);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setWindowIcon(brandPicture(brand.getAppIconPicture()));
    setText(question);
    m_yesButton = new QPushButton(QObject::tr(LocalizableStrings::YES), this);
    m_yesButton->setObjectName("m_yesButton");
    addButton(m_yesButton, QMessageBox::AcceptRole);
    m_noButton = new QPushButton(QObject::tr(LocalizableStrings::NO), this);
    m_noButton->setObjectName("m_noButton");
    addButton(m_noButton, QMessageBox::RejectRole);
}

void CancelRefreshWaitableDialog::setAcceptBtnText(const QString &text)
{
    m_yesButton->setText(text);
}

void CancelRefreshWaitableDialog::setRejectBtnText(const QString &text)
{
    m_noButton->setText(text);
}

int CancelRefreshWaitableDialog::exec()
{
    const int result = QDialog::exec();
    // For buttons added as widgets the result code is not a standard button value, so the answer
    // is taken from the clicked button.
    m_accepted = clickedButton() == m_yesButton;
    LOG(INFO) << "User " << (m_accepted ? "accepted " : "refused ") << "to cancel refresh";
    if (m_accepted && m_refreshState.isRefreshRunning()) {
        ProgressDialog wait(parentWidget());
        wait.setLabelText(QObject::tr(LocalizableStrings::CANCEL_DIALOG_WAIT));
        wait.setWindowIcon(brandPicture(m_brand.getAppIconPicture()));
        // This close() comes from code, so its event is not spontaneous and
        // ProgressDialog::closeEvent lets it through.
        connect(&m_refreshState, &RefreshState::refreshCompleted, &wait, &QWidget::close);
        LOG(INFO) << "Waiting refresh to complete...";
        emit refreshCancelRequest();
        // The refresh may have ended on the cancel request itself.
        if (m_refreshState.isRefreshRunning())
            wait.exec();
        LOG(INFO) << "Refresh completed";
    }
    return result;
}
