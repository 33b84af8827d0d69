#include "widgets/sharingtools/MediaGetLinkAction.h"

#include "common/orvium/OVMediaRequestManager.h"
#include "core/coreUtils/CoreUtils.h"

Corvane::OVRequestStatus MediaGetLinkAction::request(std::string &url)
{
    // An item without a record is asked for too, with an empty guid: the server decides.
    const std::string guid = m_coreUtils.getItemGuid(m_itemPath.toUtf8().toStdString());
    return m_requestManager->getMediaLink(url, {guid});
}
