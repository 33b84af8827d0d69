#pragma once

#include "common/orvium/OVRequestStatus.h"
#include "widgets/dialogs/RaiseDialog.h"

#include <functional>
#include <memory>
#include <optional>

class BrandingInterface;
class ClientConfig;
class QDialogButtonBox;
class QPushButton;

namespace Corvane {
class OVMediaRequestManager;
}

// The base of the windows that send one request to the server on the user's behalf. Its two
// buttons reach the subclass's accept and cancel handlers; a request refused for the credentials
// asks for a logout, other failures are shown in an error box. Escape does nothing.
class RequestDialog : public RaiseDialog
{
    Q_OBJECT

public:
    RequestDialog(const BrandingInterface *brand, ClientConfig *config,
                  std::unique_ptr<Corvane::OVMediaRequestManager> requestManager, QWidget *parent = nullptr);
    ~RequestDialog() override;

    QPushButton *addAcceptRoleButton(QDialogButtonBox *box, const QString &text);
    QPushButton *addRejectRoleButton(QDialogButtonBox *box, const QString &text);
    virtual void handleRequestErrorResult(Corvane::OVRequestStatus status);
    // A modal error box over the dialog; returns once the user closed it.
    void showErrorMessage(const QString &text);
    Corvane::OVRequestStatus getRequestResult() const { return m_requestResult; }

public slots:
    virtual void acceptButtonPressed() = 0;
    virtual void cancelButtonPressed() = 0;

signals:
    // The user cancelled the dialog.
    void requestRejected();
    // The request was refused for the credentials: the user must be logged out.
    void logoutRequest();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    // Runs the call on a pool thread with the request manager while a busy indicator with the
    // text stays painted over the dialog; returns the call's status once it has ended. Empty when
    // a logout ended the wait first (ServerWait): the caller then shows and changes nothing.
    std::optional<Corvane::OVRequestStatus>
    runRequest(const QString &waitText, std::function<Corvane::OVRequestStatus(Corvane::OVMediaRequestManager &)> call);

    const BrandingInterface *m_brand = nullptr;
    ClientConfig *m_config = nullptr;
    // Shared with the pool task of a request, which may outlive the dialog.
    std::shared_ptr<Corvane::OVMediaRequestManager> m_requestManager;
    Corvane::OVRequestStatus m_requestResult = Corvane::Success;
};
