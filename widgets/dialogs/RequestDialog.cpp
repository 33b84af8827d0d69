/*
 * Gives request windows their buttons, their error handling and a way to wait for a server call
 * while the windows stay painted. A subclass adds the buttons, which call its virtual handlers; a
 * handler can pass its call to runRequest() and give a failed status to
 * handleRequestErrorResult(), which records it and either asks for a logout or shows a box.
 */
#include "widgets/dialogs/RequestDialog.h"

#include "app/common/BrandingInterface.h"
#include "common/orvium/OVMediaRequestManager.h"
#include "components/utils/LocalizableStrings.h"
#include "components/utils/UiText.h"
#include "widgets/dialogs/ErrorMessageBox.h"
#include "widgets/dialogs/ServerWait.h"

#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QPushButton>

RequestDialog::RequestDialog(const BrandingInterface *brand, ClientConfig *config,
                             std::unique_ptr<Corvane::OVMediaRequestManager> requestManager, QWidget *parent)
    : RaiseDialog(parent)
    , m_brand(brand)
    , m_config(config)
    , m_requestManager(std::move(requestManager))
{
    setWindowFlags(windowFlags() & ~Qt::WindowCloseButtonHint);
    if (m_brand) {
        const QPixmap logo = brandPicture(m_brand->getLogoPicture());
        if (!logo.isNull())
            setWindowIcon(logo.scaled(64, 64, Qt::IgnoreAspectRatio, Qt::FastTransformation));
    }
}

RequestDialog::~RequestDialog() = default;

QPushButton *RequestDialog::addAcceptRoleButton(QDialogButtonBox *box, const QString &text)
{
    // A null box yields null, and no button is created.
    if (!box)
        return nullptr;
    auto *button = new QPushButton(this);
    button->setObjectName("m_defaultButton");
    button->setText(text);
    box->addButton(button, QDialogButtonBox::AcceptRole);
    // The handler is looked up at click time, so the subclass's override runs.
    connect(button, &QPushButton::clicked, this, [this] { acceptButtonPressed(); });
    return button;
}

QPushButton *RequestDialog::addRejectRoleButton(QDialogButtonBox *box, const QString &text)
{
    if (!box)
        return nullptr;
    auto *button = new QPushButton(this);
    button->setObjectName("m_noDefaultButton");
    button->setText(text);
    box->addButton(button, QDialogButtonBox::RejectRole);
    connect(button, &QPushButton::clicked, this, [this] { cancelButtonPressed(); });
    return button;
}

void RequestDialog::handleRequestErrorResult(Corvane::OVRequestStatus status)
{
    // Stored before anything is emitted or shown, so getRequestResult() already gives this status
    // to slots of logoutRequest and while the error box is open.
    m_requestResult = status;
    switch (status) {
    case Corvane::AccessDenied:
        // This case closes the dialog without an error box; the others leave it open after the
        // box.
        emit logoutRequest();
        reject();
        break;
    case Corvane::NetworkError:
        showErrorMessage(uiText(LocalizableStrings::LOGIN_DIALOG_NETWORK_ERR, m_brand));
        break;
    default:
        showErrorMessage(uiText(LocalizableStrings::LOGIN_DIALOG_GENERIC_ERR, m_brand));
        break;
    }
}

void RequestDialog::showErrorMessage(const QString &text)
{
    ErrorMessageBox box(m_brand, text, uiText(LocalizableStrings::OK_, m_brand), this);
    box.exec();
}

void RequestDialog::keyPressEvent(QKeyEvent *event)
{
    // Only the dialog's buttons close it.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    RaiseDialog::keyPressEvent(event);
}

std::optional<Corvane::OVRequestStatus>
RequestDialog::runRequest(const QString &waitText,
                          std::function<Corvane::OVRequestStatus(Corvane::OVMediaRequestManager &)> call)
{
    const std::shared_ptr<Corvane::OVMediaRequestManager> manager = m_requestManager;
    // Shared with the task, which may still write here after a logout has ended the wait and this
    // method has returned; a local variable would be gone by then.
    auto status = std::make_shared<Corvane::OVRequestStatus>(Corvane::GenericError);
    ServerWait wait;
    if (!wait.exec([manager, call, status] { *status = call(*manager); }, this, waitText))
        return std::nullopt;
    // Reached only after the task has finished, so nothing writes the status while it is read.
    return *status;
}
