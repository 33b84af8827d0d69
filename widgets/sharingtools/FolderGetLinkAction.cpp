/*
 * Supplies the folder half of a plain get-link action: a request that saves a permission-free link
 * on the server, then the store update that records its id.
 */
#include "widgets/sharingtools/FolderGetLinkAction.h"

#include "common/orvium/OVMediaRequestManager.h"
#include "core/coreUtils/CoreUtils.h"

PlainGetLinkAction::Request FolderGetLinkAction::makeRequest(const std::string &guid) const
{
    return [guid](Corvane::OVMediaRequestManager &manager, Answer &answer) {
        Corvane::LinkInfo link;
        // Until saveFolderLink fills it in, the id is -1, the value the make-private dialog stores
        // to clear a link.
        link.id = -1;
        const Corvane::LinkPermissions noPermissions;
        const Corvane::OVRequestStatus status = manager.saveFolderLink(link, guid, false, noPermissions);
        answer.url = link.url;
        answer.linkId = link.id;
        return status;
    };
}

void FolderGetLinkAction::requestSucceeded(KVX::CoreUtils &coreUtils, const std::string &path, const Answer &answer)
{
    // The link exists on the server whatever the store says afterwards.
    coreUtils.updateFolderLinkId(path, answer.linkId);
}
