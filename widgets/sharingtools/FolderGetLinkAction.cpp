#include "widgets/sharingtools/FolderGetLinkAction.h"

#include "common/orvium/OVMediaRequestManager.h"
#include "core/coreUtils/CoreUtils.h"

Corvane::OVRequestStatus FolderGetLinkAction::request(std::string &url)
{
    const std::string path = m_itemPath.toUtf8().toStdString();
    const std::string guid = m_coreUtils.getItemGuid(path);
    Corvane::LinkInfo link;
    link.id = -1;
    const Corvane::LinkPermissions noPermissions;
    const Corvane::OVRequestStatus status = m_requestManager->saveFolderLink(link, guid, false, noPermissions);
    url = link.url;
    // The link exists on the server whatever the store says afterwards.
    if (status == Corvane::Success)
        m_coreUtils.updateFolderLinkId(path, link.id);
    return status;
}
