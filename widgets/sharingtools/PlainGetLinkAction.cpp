/*
 * Runs one link request from start to answer. execute() reads the guid, hands the subclass's
 * request to a ServerWait, and its answer goes to finish(), which lets the subclass update the
 * store before listeners are told. m_busy is set for the whole wait, so a second execute()
 * meanwhile does nothing.
 */
#include "widgets/sharingtools/PlainGetLinkAction.h"

#include "common/orvium/OVMediaRequestManager.h"
#include "core/coreUtils/CoreUtils.h"
#include "widgets/dialogs/ServerWait.h"

#include <utility>

PlainGetLinkAction::PlainGetLinkAction(const QString &itemPath, std::weak_ptr<KVX::CoreUtils> coreUtils,
                                       std::unique_ptr<Corvane::OVMediaRequestManager> requestManager)
    : m_coreUtils(std::move(coreUtils))
    , m_itemPath(itemPath)
    , m_requestManager(std::move(requestManager))
{
}

PlainGetLinkAction::~PlainGetLinkAction() = default;

void PlainGetLinkAction::execute()
{
    if (m_busy)
        return;
    std::string guid;
    // An item without a record is asked for too, with an empty guid: the server decides.
    if (const std::shared_ptr<KVX::CoreUtils> coreUtils = m_coreUtils.lock())
        guid = coreUtils->getItemGuid(m_itemPath.toUtf8().toStdString());
    const Request request = makeRequest(guid);
    const std::shared_ptr<Corvane::OVMediaRequestManager> manager = m_requestManager;
    using Result = std::pair<Corvane::OVRequestStatus, Answer>;
    // Starts as GenericError, so a status that was never written does not pass for success. The
    // pool task and the handler share it, so it lives until both let go.
    auto result = std::make_shared<Result>(Corvane::GenericError, Answer());
    auto *wait = new ServerWait(this);
    connect(wait, &ServerWait::answered, this, [this, wait, result] {
        // Not a plain delete: the wait is still emitting the signal that runs this handler.
        wait->deleteLater();
        // Cleared before finish(), so that listeners of the completion signal find the action
        // idle.
        m_busy = false;
        finish(result->first, result->second);
        waitEnded();
    });
    // A logout drops the answer: no link of the user who left reaches the clipboard.
    connect(wait, &ServerWait::ended, this, [this, wait] {
        wait->deleteLater();
        m_busy = false;
        waitEnded();
    });
    m_busy = true;
    wait->start([manager, request, result] { result->first = request(*manager, result->second); });
}

void PlainGetLinkAction::finish(Corvane::OVRequestStatus status, const Answer &answer)
{
    // A denied access ends in the logout request alone; getLinkRequestCompleted is not emitted.
    if (status == Corvane::AccessDenied) {
        emit logoutRequest();
        return;
    }
    if (status == Corvane::Success) {
        if (const std::shared_ptr<KVX::CoreUtils> coreUtils = m_coreUtils.lock())
            requestSucceeded(*coreUtils, m_itemPath.toUtf8().toStdString(), answer);
    }
    // An action replaced by a newer request tells nothing more.
    if (!disposeRequested())
        emit getLinkRequestCompleted(status, m_itemPath, QString::fromUtf8(answer.url.c_str()));
}
