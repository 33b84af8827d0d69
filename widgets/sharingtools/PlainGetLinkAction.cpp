#include "widgets/sharingtools/PlainGetLinkAction.h"

#include "common/orvium/OVMediaRequestManager.h"

#include <QtConcurrent>

PlainGetLinkAction::PlainGetLinkAction(const QString &itemPath, KVX::CoreUtils &coreUtils,
                                       std::unique_ptr<Corvane::OVMediaRequestManager> requestManager)
    : m_coreUtils(coreUtils)
    , m_itemPath(itemPath)
    , m_requestManager(std::move(requestManager))
{
}

PlainGetLinkAction::~PlainGetLinkAction() = default;

void PlainGetLinkAction::execute()
{
    std::string url;
    // The wait blocks without an event loop, so nothing can reach this action meanwhile.
    const Corvane::OVRequestStatus status = QtConcurrent::run([this, &url] { return request(url); }).result();
    if (status == Corvane::AccessDenied) {
        emit logoutRequest();
        return;
    }
    emit getLinkRequestCompleted(status, m_itemPath, QString::fromUtf8(url.c_str()));
}
