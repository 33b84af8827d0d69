#include "widgets/sharingtools/MediaGetLinkAction.h"

#include "common/orvium/OVMediaRequestManager.h"
#include "core/coreUtils/CoreUtils.h"

#include <QtConcurrent>

MediaGetLinkAction::MediaGetLinkAction(const QString &itemPath, KVX::CoreUtils &coreUtils,
                                       std::unique_ptr<Corvane::OVMediaRequestManager> requestManager)
    : m_coreUtils(coreUtils)
    , m_itemPath(itemPath)
    , m_requestManager(std::move(requestManager))
{
}

MediaGetLinkAction::~MediaGetLinkAction() = default;

void MediaGetLinkAction::execute()
{
    std::string url;
    // The wait blocks without an event loop, so nothing can reach this action meanwhile.
    const Corvane::OVRequestStatus status =
        QtConcurrent::run([this, &url] { return request(url); }).result();
    if (status == Corvane::AccessDenied) {
        emit logoutRequest();
        return;
    }
    emit getLinkRequestCompleted(status, m_itemPath, QString::fromUtf8(url.c_str()));
}

Corvane::OVRequestStatus MediaGetLinkAction::request(std::string &url)
{
    // An item without a record is asked for too, with an empty guid: the server decides.
    const std::string guid = m_coreUtils.getItemGuid(m_itemPath.toUtf8().toStdString());
    return m_requestManager->getMediaLink(url, {guid});
}
